/*
 * Drives the activation handler against a scripted registry and checks what the user, the
 * diagnostics, the log and the search history get to see. A test begins a request at the registry,
 * marks its id as pending in the handler, then runs the activation on an executor whose time moves
 * only when the test advances it. The completion receives an outcome if the activation ran to an
 * end, even a failed one, and nullopt if it was interrupted. A confirmed choice goes into the live
 * search memory at once, and into the file later through a worker.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VindrelAppTests/Panels/WindowSwitcher/SwitcherActivationHarness.hpp"
#include "VindrelCore/Persistence/SearchMemoryStore.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using test_support::activationWindow;
using test_support::closedResult;
using test_support::focusedResult;
using test_support::SwitcherActivationHarness;
using Interaction = WindowActivationInteraction;
using Resolution = WindowActivationResolution;

namespace {

// The tests fill this by position, so the order of the fields matters. The two flags stand next to
// each other, and swapping them would still compile.
struct Activation {
    std::optional<DiagnosticInteraction> interaction;
    bool presented = false;
    bool logsPerformance = false;
    std::vector<WindowItem> candidates;
    Interaction kind = Interaction::singleTarget;
    std::string query;
};

// Runs the request through the handler to its end; the completions it received come back.
std::vector<std::optional<CoordinatedWindowActivation>> activate(SwitcherActivationHarness& h,
                                                                  const std::shared_ptr<WindowActivationRequest>& request,
                                                                  Activation a = {}) {
    // Collecting every completion, instead of keeping the last, lets the tests prove that the
    // callback ran exactly once.
    std::vector<std::optional<CoordinatedWindowActivation>> completions;
    // The mark must be set before the task starts, because the handler uses this id to tell the
    // current request from one that a newer choice has replaced.
    h.handler->pendingActivationID = request->id();
    auto handle = spawn(*h.executor, h.handler->activate(request, a.query, a.logsPerformance, a.interaction, a.presented,
                                                         a.candidates, a.kind,
                                                         [&](std::optional<CoordinatedWindowActivation> outcome) {
                                                             completions.push_back(std::move(outcome));
                                                         }));
    // The loop gives the activation at most 300 steps of 0.01, three seconds of executor time, so
    // a task that hangs fails the next check instead of blocking the test run.
    for (int step = 0; step < 300 && !handle.isFinished(); ++step) h.executor->advance(0.01);
    EXPECT_EQ(handle.outcome(), TaskOutcome::completed);
    return completions;
}

// Returns the outcome of the first finished interaction, or nullopt if none was recorded, which no
// expected outcome equals.
std::optional<DiagnosticOutcome> finishedOutcome(SwitcherActivationHarness& h) {
    for (const auto& event : h.recordedEvents())
        if (event.name == DiagnosticEventName::interactionFinished) return event.outcome;
    return std::nullopt;
}

// Loads the file through a store of its own, so the answer shows what was really written and not
// what the model holds in memory.
std::vector<std::string> queriesInFile(const SwitcherActivationHarness& h) {
    std::vector<std::string> queries;
    for (const auto& entry : SearchMemoryStore(ApplicationPaths(h.folder.path())).load().entries)
        queries.push_back(entry.query);
    return queries;
}

}  // namespace

TEST(WindowSwitcherActivationHandlerTests, ARequestStoppedBeforeTheStartEndsInterruptedUnlessOnlyItsWindowClosed) {
    struct Case {
        const char* name;
        std::optional<WindowActivationCancellationReason> reason;
        bool interrupted;
    };
    const Case cases[] = {
        {"superseded", WindowActivationCancellationReason::superseded, true},
        {"unavailable", WindowActivationCancellationReason::targetUnavailable, true},
        {"closed", WindowActivationCancellationReason::targetClosed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitcherActivationHarness h;
        const auto interaction = h.recordInteraction();
        const WindowItem target = activationWindow(1, "Target");
        const WindowItem fallback = activationWindow(2, "Fallback");
        // A closed target has to be announced before the request begins, because the registry
        // applies it on begin. The other reasons cancel a request that already exists, so they
        // come after it.
        if (c.reason == WindowActivationCancellationReason::targetClosed) h.registry->closedOnBegin.insert("Target");
        const auto request = h.registry->beginActivationRequest(target);
        if (c.reason != WindowActivationCancellationReason::targetClosed) h.registry->book.cancelCurrent(*c.reason);
        h.registry->activations = {focusedResult()};

        // The fallback is offered in all three cases, which shows that it is the reason, not a
        // lack of candidates, that stops the first two.
        const auto completions =
            activate(h, request, {interaction, true, false, {fallback}, Interaction::closedWindowRecovery, "tar"});

        ASSERT_EQ(completions.size(), 1u);
        EXPECT_FALSE(h.handler->isActivationPending());
        if (c.interrupted) {
            EXPECT_FALSE(completions[0].has_value());
            EXPECT_EQ(finishedOutcome(h), DiagnosticOutcome::interrupted);
            // An interrupted request must not reach the registry's activation at all, even though
            // a successful result is waiting there.
            EXPECT_EQ(h.registry->count("activate"), 0u);
        } else {
            // The coordinator moved on to the fallback and reached it.
            ASSERT_TRUE(completions[0].has_value());
            EXPECT_EQ(completions[0]->resolution, Resolution::exactWindow);
            EXPECT_EQ(completions[0]->result.item.title, "Fallback");
            EXPECT_EQ(finishedOutcome(h), DiagnosticOutcome::completed);
        }
        EXPECT_TRUE(h.shown.empty());
    }
}

TEST(WindowSwitcherActivationHandlerTests, ANewerRequestKeepsItsPendingMarkWhenTheOlderActivationEnds) {
    SwitcherActivationHarness h;
    const auto interaction = h.recordInteraction();
    h.registry->activations = {focusedResult()};
    const auto older = h.registry->beginActivationRequest(activationWindow(1, "Older"));
    std::shared_ptr<WindowActivationRequest> newer;
    // The user chooses again while the first activation waits for the registry.
    h.registry->onCall = [&](const std::string& call, const auto&) {
        // The check on newer makes the hook act once; otherwise a further activate call would
        // begin yet another request.
        if (call != "activate" || newer) return;
        newer = h.registry->beginActivationRequest(activationWindow(2, "Newer"));
        // Moving the mark by hand does what a second choice by the user would do while the older
        // task is still suspended.
        h.handler->pendingActivationID = newer->id();
    };
    std::vector<std::optional<CoordinatedWindowActivation>> completions;
    h.handler->pendingActivationID = older->id();
    auto handle = spawn(*h.executor, h.handler->activate(older, "", false, interaction, true, {}, Interaction::singleTarget,
                                                         [&](auto outcome) { completions.push_back(outcome); }));
    h.settle();

    ASSERT_TRUE(handle.isFinished());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0].has_value());
    EXPECT_EQ(finishedOutcome(h), DiagnosticOutcome::interrupted);
    ASSERT_TRUE(newer);
    // The older task may clear the pending mark only if it still carries its own id. Clearing it
    // regardless would make the newer activation look finished while it is still running.
    EXPECT_EQ(h.handler->pendingActivationID, newer->id());
    EXPECT_TRUE(h.shown.empty());
}

TEST(WindowSwitcherActivationHandlerTests, OutcomesFeedbackAndTallyFollowHowTheWindowWasChosen) {
    // Starts from a successful result and turns off each sign of success, so the handler has no
    // partial success to report.
    auto failed = focusedResult();
    failed.success = false;
    failed.targetWindowFocused = false;
    failed.usedApplicationFallback = false;
    failed.usedAccessibility = false;
    failed.message = "Could not activate Editor.";
    struct Case {
        const char* name;
        WindowActivationResult result;
        Interaction kind;
        bool presented;
        DiagnosticOutcome outcome;
        std::vector<std::string> shown;
        std::optional<WindowSwitchFeedbackKind> tallied;
    };
    // For a success, presented separates a completed interaction from a quick switch. For a closed
    // window, the kind decides: while cycling nothing is shown and a no-op is tallied, but a
    // window chosen directly gets a message.
    const Case cases[] = {
        {"presented success", focusedResult(), Interaction::singleTarget, true, DiagnosticOutcome::completed, {}, {}},
        {"quick release", focusedResult(), Interaction::closedWindowRecovery, false, DiagnosticOutcome::quickSwitch, {}, {}},
        {"failure", failed, Interaction::singleTarget, true, DiagnosticOutcome::failed,
         {"Could Not Switch Window: Could not activate Editor."}, WindowSwitchFeedbackKind::couldNotSwitch},
        {"closed while cycling", closedResult(), Interaction::closedWindowRecovery, false, DiagnosticOutcome::failed, {},
         WindowSwitchFeedbackKind::cyclingClosedNoOp},
        {"closed, chosen directly", closedResult(), Interaction::singleTarget, true, DiagnosticOutcome::failed,
         {"Window Closed: This window has closed."}, WindowSwitchFeedbackKind::windowClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitcherActivationHarness h;
        const auto interaction = h.recordInteraction();
        h.registry->activations = {c.result};
        // The one scripted verification names a different window, so it cannot turn a failed
        // activation into a confirmed one.
        h.registry->verifications = {{WindowFocusVerificationStatus::differentWindow, WindowFocusVerificationEvidence::none}};
        const auto request = h.registry->beginActivationRequest(activationWindow(1, "Target"));

        const auto completions = activate(h, request, {interaction, c.presented, false, {}, c.kind, ""});

        ASSERT_EQ(completions.size(), 1u);
        // Failures also deliver an outcome; nullopt is kept for interrupted requests.
        EXPECT_TRUE(completions[0].has_value());
        EXPECT_EQ(finishedOutcome(h), c.outcome);
        EXPECT_EQ(h.shown, c.shown);
        // A success adds nothing to the tally, and a failure adds exactly one entry, also when no
        // message was shown.
        EXPECT_EQ(h.feedback.tally().total(), c.tallied ? 1 : 0);
        if (c.tallied) {
            EXPECT_EQ(h.feedback.tally().counts.at(*c.tallied), 1);
        }
        // Started, finished with its metrics, then the end of the interaction.
        const auto events = h.recordedEvents();
        const auto finished = std::find_if(events.begin(), events.end(), [](const DiagnosticEvent& event) {
            return event.name == DiagnosticEventName::activationFinished;
        });
        // This has to stop the test, because the lines below read through the iterator.
        ASSERT_NE(finished, events.end());
        EXPECT_EQ(finished->metrics.value(DiagnosticMetric::targetFocused), c.result.targetWindowFocused ? 1.0 : 0.0);
        EXPECT_TRUE(finished->metrics.contains(DiagnosticMetric::retryCount));
    }
}

TEST(WindowSwitcherActivationHandlerTests, TheTerminalLineIsWrittenOnlyWhenAskedAndNamesTheBundleNotTheApplication) {
    // Both settings use the same successful activation, so the flag alone explains whether the
    // line is there.
    for (const bool logs : {false, true}) {
        SCOPED_TRACE(logs);
        ScopedLogCapture log;
        SwitcherActivationHarness h;
        h.registry->activations = {focusedResult()};
        const auto request = h.registry->beginActivationRequest(activationWindow(7, "Target"));
        activate(h, request, {std::nullopt, false, logs, {}, Interaction::singleTarget, ""});

        const auto messages = log.sink().messages();
        const std::string terminal =
            "Activation terminal app=org.example.app100 window=7 resolution=exactWindow attempts=1 appActivated=true "
            "targetFocused=true evidence=accessibilityFocusedWindow modalFocused=false";
        EXPECT_EQ(std::count(messages.begin(), messages.end(), terminal), logs ? 1 : 0);
        // The application's display name must be absent from all captured messages, not just from
        // the terminal line.
        for (const auto& message : messages) EXPECT_EQ(message.find("App 100"), std::string::npos);
    }
}

TEST(WindowSwitcherActivationHandlerTests, ConfirmedChoicesAreSavedInOrderAndAnnouncedOnceAfterTheLastSave) {
    SwitcherActivationHarness h;
    h.observeHistory();
    const WindowItem window = activationWindow(1, "Report");
    // The first and third choices share a window but have different queries, so they stay separate
    // entries and the count is three.
    h.handler->recordConfirmedActivation(window, "rep");
    h.handler->recordConfirmedActivation(activationWindow(2, "Notes"), "not");
    h.handler->recordConfirmedActivation(window, "repo");
    // Recorded in the live memory at once; nothing written yet, and nothing blocks the main executor.
    EXPECT_EQ(h.model->searchMemory().entries.size(), 3u);
    // Running the executor brings the saves as far as the worker, which holds them until the test
    // releases it. That makes the state between recording and writing visible.
    h.executor->runUntilIdle();
    EXPECT_EQ(h.worker->pendingCount(), 3u);
    EXPECT_TRUE(queriesInFile(h).empty());

    h.worker->runPending();
    EXPECT_EQ(queriesInFile(h).size(), 3u);
    // The delay is measured from here, the moment the last save is done. After 0.29 nothing has
    // been posted; a further 0.02 passes the 0.3 mark.
    const TimeInterval savedAt = h.executor->clock().now();
    h.executor->advance(0.29);
    EXPECT_TRUE(h.historyPosts.empty());
    h.executor->advance(0.02);
    ASSERT_EQ(h.historyPosts.size(), 1u);
    // The time noted with the post is the timer's own, 0.3 after the save, and not the 0.31 at
    // which the test looks.
    EXPECT_NEAR(h.historyPosts[0].first - savedAt, 0.3, 1e-9);
    EXPECT_TRUE(h.historyPosts[0].second);
    EXPECT_FALSE(h.handler->isPublishingHistoryChange());
    // Letting everything run on shows that the three saves share one announcement and that no
    // later one follows.
    h.settle();
    EXPECT_EQ(h.historyPosts.size(), 1u);
    EXPECT_EQ(h.handler->pendingSaveCount(), 0u);
}

TEST(WindowSwitcherActivationHandlerTests, ABlankQueryIsRememberedOnlyInMemory) {
    SwitcherActivationHarness h;
    h.observeHistory();
    h.handler->recordConfirmedActivation(activationWindow(1, "Report"), " \n\t");
    h.settle();
    EXPECT_EQ(h.worker->pendingCount(), 0u);
    // Settling could already have emptied the worker's queue, so it is the absent file that proves
    // no save ran.
    EXPECT_FALSE(std::filesystem::exists(h.folder / "search-memory.json"));
    EXPECT_TRUE(h.historyPosts.empty());
    EXPECT_TRUE(h.shown.empty());
}

TEST(WindowSwitcherActivationHandlerTests, AFailedSaveKeepsTheChoiceInMemorySaysSoAndAnnouncesNothing) {
    SwitcherActivationHarness h;
    h.observeHistory();
    // A file that cannot be read is never replaced, so the save fails.
    { std::ofstream(h.folder / "search-memory.json") << "{ not json"; }
    h.handler->recordConfirmedActivation(activationWindow(1, "Report"), "rep");
    h.settle();
    EXPECT_EQ(h.model->searchMemory().entries.size(), 1u);
    EXPECT_EQ(h.shown, std::vector<std::string>{
                           "Could Not Save Search History: Window activated, but its search history could not be saved."});
    EXPECT_TRUE(h.historyPosts.empty());
    std::ifstream file(h.folder / "search-memory.json");
    // The unreadable content must survive byte for byte, since overwriting it would destroy a
    // history that might still be recovered.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "{ not json");
}

TEST(WindowSwitcherActivationHandlerTests, AConfirmedActivationRecordsTheQueryThatFoundTheWindow) {
    SwitcherActivationHarness h;
    h.registry->activations = {focusedResult()};
    const auto request = h.registry->beginActivationRequest(activationWindow(1, "Report"));
    // The query is handed over with the activation and no test code records it, so the entry below
    // must come from the handler's own confirmation.
    activate(h, request, {std::nullopt, true, false, {}, Interaction::singleTarget, "rep"});
    // The activation can end before its save is written, so the file is read only after the
    // remaining work has run.
    h.settle();
    ASSERT_EQ(h.model->searchMemory().entries.size(), 1u);
    EXPECT_EQ(h.model->searchMemory().entries[0].query, "rep");
    EXPECT_EQ(queriesInFile(h), std::vector<std::string>{"rep"});
}
