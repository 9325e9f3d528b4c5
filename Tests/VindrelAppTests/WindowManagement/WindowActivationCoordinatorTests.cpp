/*
 * Runs activations through the coordinator against a registry whose answers are scripted and a
 * clock moved by hand, then checks the waits asked for, the registry calls counted, the
 * confirmations given and the final resolution and message. A test sets the frontmost process and
 * queues activation and verification results on the harness, and must do so before the run,
 * because the run pumps the clock until the task ends. Hooks on registry calls and on sleeps let a
 * test change that state partway, for instance bringing the target forward or superseding the
 * request. Tables of cases build a fresh harness per row, so no call count or clock reading
 * carries over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"
#include "VindrelApp/WindowManagement/WindowActivationFeedback.hpp"
#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using namespace std::chrono_literals;
using test_support::ScriptedWindowListRegistry;
using test_support::closedResult;
using test_support::focusedResult;
using test_support::SimulatedWorld;
using test_support::unconfirmedResult;

namespace {

using Duration = WindowActivationCoordinator::Duration;
using Status = WindowFocusVerificationStatus;
using Evidence = WindowFocusVerificationEvidence;
using Resolution = WindowActivationResolution;
using Reason = WindowActivationFailureReason;

// Items built here carry this process, so a frontmost process equal to it means the target
// application is in front. The other number stands for an application that owns none of the test
// windows.
constexpr std::int32_t targetPid = 100;
constexpr std::int32_t otherPid = 200;

// Both the title and the fallback title come from the number, so 11 gives "Window 11", and the
// tests tell targets apart by that text. The default application name is one that the log test
// searches for and must not find; the default bundle is the one its expected log lines contain.
WindowItem windowItem(std::int64_t number, std::string bundle = "org.example.editor", std::string application = "Secret Editor") {
    WindowItem item;
    item.identity.bundleIdentifier = std::move(bundle);
    item.identity.processIdentifier = targetPid;
    item.identity.windowNumber = number;
    item.identity.fallbackTitle = "Window " + std::to_string(number);
    item.applicationName = std::move(application);
    item.title = "Window " + std::to_string(number);
    return item;
}

// Keeps the same process as the other items and changes just the bundle and name, so a different
// outcome for the same script comes from what the window belongs to.
WindowItem previewItem(std::int64_t number) { return windowItem(number, "com.apple.Preview", "Preview"); }

WindowFocusVerificationResult check(Status status, Evidence evidence = Evidence::none) { return {status, evidence}; }

// The duration is a by-value parameter of a free coroutine, so it lives in the coroutine's own
// frame. A coroutine lambda would instead depend on its closure object still existing when the
// wait resumes.
Task<void> sleepOnTestClock(Duration duration) {
    co_await sleepFor(WindowActivationRetryPolicy::seconds(duration));
}

// One coordinator over the scripted registry, on the world's manual clock, with the frontmost process held
// in a variable the test moves.
struct Harness {
    // Has to stay ahead of the registry: members are initialised in declaration order, and the
    // registry's initialiser takes this world's clock.
    SimulatedWorld world;
    std::shared_ptr<ScriptedWindowListRegistry> registry = std::make_shared<ScriptedWindowListRegistry>(world.clock());
    // Read anew at each query, so a change made from a hook is seen by the next question the
    // coordinator asks. An empty value means no application is in front.
    std::optional<std::int32_t> frontmost = targetPid;
    // The durations as requested, in order, noted before the wait begins. A wait of 0 ms is listed
    // too.
    std::vector<Duration> sleeps;
    std::vector<std::string> confirmed;
    // How many waits had begun when each confirmation came.
    std::vector<std::size_t> sleepsBeforeConfirmation;
    // Runs as each sleep begins.
    std::function<void()> onSleep;
    // While this is empty, the matching operation answers with no result, and the activation goes
    // on to the registry.
    std::function<std::optional<WindowActivationResult>(const WindowItem&)> ownWindow;
    // A test that needs a particular request, such as one already superseded, sets this before
    // starting; otherwise starting creates it. It stays readable after the run.
    std::shared_ptr<WindowActivationRequest> request;
    TaskHandle<CoordinatedWindowActivation> handle;

    // The callbacks hold a pointer to this harness, so it must neither move nor be destroyed while
    // a task may still call them.
    WindowActivationCoordinator::Operations operations() {
        WindowActivationCoordinator::Operations operations;
        operations.frontmostProcessIdentifier = [this] { return frontmost; };
        // A plain function rather than a coroutine: the duration is noted and the hook has run by
        // the time the wait's task is returned. A frontmost process changed in the hook is
        // therefore in place before the check that follows the wait.
        operations.sleep = [this](Duration duration) {
            sleeps.push_back(duration);
            if (onSleep) onSleep();
            return sleepOnTestClock(duration);
        };
        operations.uptime = [this] { return world.clock().now(); };
        operations.date = [this] { return world.clock().date(); };
        operations.activateOwnWindow = [this](const WindowItem& item) -> std::optional<WindowActivationResult> {
            if (!ownWindow) return std::nullopt;
            return ownWindow(item);
        };
        return operations;
    }

    void start(const WindowItem& item, std::vector<WindowItem> candidates = {}) {
        // An existing request is kept, since beginning another would supersede it.
        if (!request) request = registry->beginActivationRequest(item);
        // The task keeps what it needs: the coordinator may go as soon as the activation has started.
        const WindowActivationCoordinator coordinator(registry, operations());
        // The callback stores the number of sleeps begun so far beside the title, so a 0 there
        // shows a confirmation that came before any wait.
        handle = spawn(world.executor(), coordinator.activate(request, std::move(candidates), [this](const WindowItem& reached) {
            confirmed.push_back(reached.title);
            sleepsBeforeConfirmation.push_back(sleeps.size());
        }));
    }

    CoordinatedWindowActivation run(const WindowItem& item, std::vector<WindowItem> candidates = {}) {
        start(item, std::move(candidates));
        return finish();
    }

    CoordinatedWindowActivation finish() {
        // At most 1000 steps of 0.01 s, which is 10 s of simulated time. A task that never ends
        // then fails the expectation below instead of hanging the test run.
        for (int step = 0; step < 1000 && !handle.isFinished(); ++step) world.advance(0.01);
        EXPECT_EQ(handle.outcome(), TaskOutcome::completed);
        // The expectation above does not stop the test, so a task without a value gives a default
        // outcome here and the caller's own checks still run.
        return handle.value().value_or(CoordinatedWindowActivation{});
    }
};

// Compares whole messages, not parts of them, so an expected line has to spell out every field in
// its exact order.
bool logged(ScopedLogCapture& capture, const std::string& line) {
    const auto messages = capture.sink().messages();
    return std::find(messages.begin(), messages.end(), line) != messages.end();
}

}  // namespace

TEST(WindowActivationCoordinatorTests, ChecksWaitThePolicysDelaysAndEndByTheEvidence) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> frontmostBefore;
        // Seconds before the first check at which the application activation was asked for.
        std::optional<TimeInterval> settleStartedAgo;
        std::deque<WindowFocusVerificationResult> checks;
        // The first wait is 60 ms when the target was already in front and otherwise 120 ms less
        // the time since the application activation was requested: 50 ms ago leaves 70 ms, and 0.5
        // s ago leaves 0 ms, not a negative wait. Later waits follow the verdict just received: 60
        // ms after a different window, 180 ms and then 250 ms while the checks stay undecided.
        std::vector<Duration> sleeps;
        Resolution resolution;
        std::size_t activationCalls;
    };
    // The frontmost process keeps its starting value throughout a row. Undecided checks therefore
    // end in the application fallback after one activation in the first row, where the target is
    // in front, while the same kind of verdict in the last two rows leads to three activations and
    // a failure. Three checks are expected even where a row lists a single verdict.
    const std::vector<Case> cases{
        {"frontmost, undecided", targetPid, std::nullopt,
         {check(Status::indeterminate), check(Status::focusedWindowUnavailable), check(Status::indeterminate)},
         {60ms, 180ms, 250ms}, Resolution::applicationFallback, 1},
        {"newly activated 50 ms ago, another window", otherPid, 0.05,
         {check(Status::differentWindow, Evidence::accessibilityFocusedWindow)},
         {70ms, 60ms, 60ms}, Resolution::failed, 3},
        {"newly activated long ago", otherPid, 0.5, {check(Status::differentWindow)}, {0ms, 60ms, 60ms}, Resolution::failed, 3},
        {"newly activated, never asked", otherPid, std::nullopt,
         {check(Status::targetUnavailable), check(Status::indeterminate), check(Status::indeterminate)},
         {120ms, 180ms, 250ms}, Resolution::failed, 3},
        {"no application in front", std::nullopt, std::nullopt, {check(Status::focusedWindowUnavailable)},
         {120ms, 180ms, 250ms}, Resolution::failed, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.frontmost = c.frontmostBefore;
        h.registry->activations = {unconfirmedResult()};
        h.registry->verifications = c.checks;
        h.registry->onCall = [&](const std::string& call, const std::shared_ptr<WindowActivationRequest>& request) {
            // The time is written on the first activation alone. Without the last condition, each
            // re-activation would move the start of the settling period to 50 ms before itself.
            if (call == "activate" && c.settleStartedAgo && !request->applicationActivationRequestedAt())
                request->recordApplicationActivationRequest(h.world.clock().now() - *c.settleStartedAgo);
        };
        const auto outcome = h.run(windowItem(11));
        EXPECT_EQ(h.sleeps, c.sleeps);
        EXPECT_EQ(outcome.resolution, c.resolution);
        EXPECT_EQ(h.registry->count("activate"), c.activationCalls);
        EXPECT_EQ(outcome.activationAttempts, static_cast<std::int64_t>(c.activationCalls));
        EXPECT_EQ(h.registry->count("verify"), 3u);
        EXPECT_EQ(h.registry->count("finish"), 1u);
    }
}

// The first two checks each lead to another activation, and the third leads to finalising, which
// gives three activations for three checks.
TEST(WindowActivationCoordinatorTests, AnotherWindowAtEveryCheckReactivatesTwiceThenFails) {
    ScopedLogCapture capture;
    Harness h;
    h.registry->activations = {unconfirmedResult()};
    h.registry->verifications = {check(Status::differentWindow, Evidence::accessibilityFocusedWindow)};
    const auto outcome = h.run(windowItem(11));

    EXPECT_EQ(h.registry->count("activate"), 3u);
    EXPECT_EQ(outcome.activationAttempts, 3);
    EXPECT_EQ(outcome.resolution, Resolution::failed);
    EXPECT_EQ(h.registry->count("finalize"), 1u);
    // The application is in front, on another of its windows: the result keeps its own message.
    EXPECT_EQ(outcome.result.message, "Activated app; exact window was not available.");
    // The attempt number counts re-activations from 1, so the log stops at attempt 2 although the
    // outcome reports three activations in all.
    EXPECT_TRUE(logged(capture, "Retrying target activation attempt=1 app=org.example.editor window=11 "
                                "status=differentWindow evidence=accessibilityFocusedWindow frontmostPID=100"));
    EXPECT_TRUE(logged(capture, "Retrying target activation attempt=2 app=org.example.editor window=11 "
                                "status=differentWindow evidence=accessibilityFocusedWindow frontmostPID=100"));
    EXPECT_TRUE(logged(capture, "Waiting for focus evidence check=2 app=org.example.editor window=11 "
                                "status=differentWindow evidence=accessibilityFocusedWindow frontmostPID=100"));
    EXPECT_TRUE(logged(capture, "Activation verification failed app=org.example.editor window=11 "
                                "status=differentWindow evidence=accessibilityFocusedWindow frontmostPID=100"));
    // The identifier belongs to this run's request, so the expected line is put together from it.
    EXPECT_TRUE(logged(capture, "Activation request=" + h.request->id().uuidString() + " pid=100 window=11"));
    // Other programs' names never reach the log.
    for (const auto& message : capture.sink().messages()) EXPECT_EQ(message.find("Secret Editor"), std::string::npos);
}

// Differs from the previous test in the verdict alone: an undecided check is no sign of a wrong
// window, so the coordinator waits on without activating again and ends in success without
// finalising.
TEST(WindowActivationCoordinatorTests, UndecidedChecksWithTheApplicationInFrontEndWithTheApplicationFallback) {
    ScopedLogCapture capture;
    Harness h;
    h.registry->activations = {unconfirmedResult()};
    h.registry->verifications = {check(Status::indeterminate)};
    const auto outcome = h.run(windowItem(11));

    EXPECT_EQ(outcome.resolution, Resolution::applicationFallback);
    EXPECT_TRUE(outcome.result.success);
    EXPECT_EQ(outcome.result.message, "Activated app; exact window was not available.");
    EXPECT_EQ(h.registry->count("activate"), 1u);
    EXPECT_EQ(h.registry->count("finalize"), 0u);
    EXPECT_TRUE(logged(capture, "Activation completed with application fallback app=org.example.editor window=11 "
                                "status=indeterminate attempts=1"));
}

TEST(WindowActivationCoordinatorTests, TheFirstResultDecidesAtOnceWhenItSettlesTheMatter) {
    auto modal = unconfirmedResult();
    modal.success = true;
    modal.focusedModalWindow = true;
    auto untrustedSuccess = unconfirmedResult();
    untrustedSuccess.accessibilityTrusted = false;
    untrustedSuccess.success = true;
    // Copied from the untrusted success, so it also lacks Accessibility trust; what changes is
    // that the activation failed and the application fallback was not used.
    auto untrustedFailure = untrustedSuccess;
    untrustedFailure.success = false;
    untrustedFailure.usedApplicationFallback = false;
    // With both flags cleared, neither way of reaching the window was taken, and the activation is
    // expected to fail without waiting for a check.
    auto unaccepted = unconfirmedResult();
    unaccepted.usedAccessibility = false;
    unaccepted.usedApplicationFallback = false;
    auto unconfirmedSelection = unconfirmedResult();
    unconfirmedSelection.failureReason = Reason::windowSelectionUnconfirmed;

    struct Case {
        const char* name;
        WindowActivationResult first;
        std::optional<std::int32_t> frontmostBefore;
        Resolution resolution;
        // Confirmations and focus records are counted apart because they can differ: the untrusted
        // success confirms once but records no focus.
        std::size_t confirmations;
        std::size_t records;
    };
    // The two focused rows need the target in front beforehand. With another application in front,
    // the same focused result still goes through a check, as the next test shows.
    const std::vector<Case> cases{
        {"modal", modal, otherPid, Resolution::modalWindow, 0, 0},
        {"untrusted success", untrustedSuccess, otherPid, Resolution::applicationFallback, 1, 0},
        {"untrusted failure", untrustedFailure, targetPid, Resolution::failed, 0, 0},
        {"not accepted", unaccepted, targetPid, Resolution::failed, 0, 0},
        {"selection unconfirmed", unconfirmedSelection, targetPid, Resolution::failed, 0, 0},
        {"focused, in front before", focusedResult(), targetPid, Resolution::exactWindow, 1, 1},
        {"focused as the sole window, in front before", focusedResult(Evidence::solePrimaryWindow), targetPid,
         Resolution::inferredWindow, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.frontmost = c.frontmostBefore;
        h.registry->activations = {c.first};
        const auto outcome = h.run(windowItem(11));
        EXPECT_EQ(outcome.resolution, c.resolution);
        EXPECT_EQ(outcome.activationAttempts, 1);
        EXPECT_EQ(h.registry->count("activate"), 1u);
        EXPECT_EQ(h.registry->count("verify"), 0u);
        EXPECT_TRUE(h.sleeps.empty());
        EXPECT_EQ(h.confirmed.size(), c.confirmations);
        EXPECT_EQ(h.registry->recordedFocus.size(), c.records);
        EXPECT_EQ(h.registry->count("finish"), 1u);
    }
}

// The first result already claims focus, so it is confirmed and recorded at once. The matching
// check afterwards settles the resolution but must not confirm or record a second time.
TEST(WindowActivationCoordinatorTests, AResultThatCanBeRecordedConfirmsBeforeAnyCheckAndOnlyOnce) {
    Harness h;
    h.frontmost = otherPid;
    h.registry->activations = {focusedResult()};
    h.registry->verifications = {check(Status::matched, Evidence::accessibilityFocusedWindow)};
    h.onSleep = [&] { h.frontmost = targetPid; };
    const auto outcome = h.run(windowItem(11));

    EXPECT_EQ(h.confirmed, std::vector<std::string>{"Window 11"});
    // One confirmation, made when no wait had begun. The braces give a list with the single
    // element 0, not an empty one.
    EXPECT_EQ(h.sleepsBeforeConfirmation, std::vector<std::size_t>{0});
    ASSERT_EQ(h.registry->recordedFocus.size(), 1u);
    EXPECT_EQ(outcome.resolution, Resolution::exactWindow);
    EXPECT_EQ(outcome.result.message, "Activated window.");
    EXPECT_EQ(h.registry->count("verify"), 1u);
}

// The first result is unconfirmed, so the record, the evidence and the confirmation can come from
// the check alone.
TEST(WindowActivationCoordinatorTests, ASettledCheckRecordsFocusWithTheDateAndUptimeOfThatMoment) {
    Harness h;
    h.frontmost = otherPid;
    h.registry->activations = {unconfirmedResult()};
    h.registry->verifications = {check(Status::matched, Evidence::accessibilityMainWindow)};
    h.onSleep = [&] { h.frontmost = targetPid; };
    const TimeInterval startedAt = h.world.clock().now();
    const Date startedOn = h.world.clock().date();
    const auto outcome = h.run(windowItem(11));

    EXPECT_EQ(outcome.resolution, Resolution::exactWindow);
    EXPECT_TRUE(outcome.result.success);
    EXPECT_EQ(outcome.result.focusVerificationEvidence, Evidence::accessibilityMainWindow);
    EXPECT_EQ(outcome.result.message, "Activated window.");
    ASSERT_EQ(h.registry->recordedFocus.size(), 1u);
    // Recorded after the first wait (0.12 s): both time lines moved together.
    EXPECT_NEAR(h.registry->recordedFocus[0].uptime - startedAt, 0.12, 1e-9);
    EXPECT_NEAR(h.registry->recordedFocus[0].at.timeIntervalSince(startedOn), 0.12, 1e-6);
    EXPECT_EQ(h.confirmed.size(), 1u);
}

TEST(WindowActivationCoordinatorTests, ABlockingModalAtACheckSettlesOnTheDialogWithoutConfirmation) {
    Harness h;
    h.registry->activations = {unconfirmedResult()};
    h.registry->verifications = {check(Status::blockedByModalWindow)};
    const auto outcome = h.run(windowItem(11));
    EXPECT_EQ(outcome.resolution, Resolution::modalWindow);
    EXPECT_EQ(outcome.result.message, "Activated app with its active dialog.");
    EXPECT_TRUE(outcome.result.focusedModalWindow);
    EXPECT_TRUE(h.confirmed.empty());
}

// The request for window 11 is stored in the harness before the one for window 12 begins. Starting
// would otherwise create a newer request for window 11, which would be the current one and not a
// superseded one.
TEST(WindowActivationCoordinatorTests, ARequestSupersededBeforeTheStartMakesNoCall) {
    Harness h;
    h.request = h.registry->beginActivationRequest(windowItem(11));
    h.registry->beginActivationRequest(windowItem(12));
    const auto outcome = h.run(windowItem(11));
    EXPECT_EQ(outcome.resolution, Resolution::superseded);
    EXPECT_EQ(outcome.activationAttempts, 0);
    EXPECT_EQ(outcome.result.message, "Window activation was superseded.");
    EXPECT_EQ(h.registry->count("activate"), 0u);
    // A request that never reached an activation must still be finished.
    EXPECT_EQ(h.registry->finishedTitles, std::vector<std::string>{"Window 11"});
}

TEST(WindowActivationCoordinatorTests, SupersessionOrCancellationAtEverySuspensionEndsSuperseded) {
    // Two scenarios: one re-activating through every check and a failure, one that would settle on the window.
    struct Scenario {
        const char* name;
        std::optional<std::int32_t> frontmostBefore;
        WindowFocusVerificationResult verification;
        // The number of hook points to interrupt. Re-activating has three activations, three
        // waits, three checks and one finalising, 10 in all; settling has one activation, one wait
        // and one check, so 3.
        std::size_t suspensions;
    };
    const std::vector<Scenario> scenarios{
        {"re-activating", otherPid, check(Status::differentWindow), 10},
        {"settling", otherPid, check(Status::matched, Evidence::accessibilityFocusedWindow), 3},
    };
    for (const auto& scenario : scenarios) {
        for (const bool byTask : {false, true}) {
            for (std::size_t at = 0; at < scenario.suspensions; ++at) {
                SCOPED_TRACE(std::string(scenario.name) + (byTask ? " cancelled" : " superseded") + " at suspension " +
                             std::to_string(at));
                Harness h;
                h.frontmost = scenario.frontmostBefore;
                h.registry->activations = {unconfirmedResult()};
                h.registry->verifications = {scenario.verification};
                std::size_t seen = 0;
                const auto interrupt = [&] {
                    // Counts each hook and acts at exactly one. In the settling scenario, position
                    // 0 is the activation, 1 the wait and 2 the check, so the last case interrupts
                    // just as a matching verdict is about to arrive, and that verdict must then be
                    // neither recorded nor confirmed.
                    if (seen++ != at) return;
                    if (byTask) h.handle.cancel();
                    else h.registry->beginActivationRequest(windowItem(99));
                };
                h.registry->onCall = [&](const std::string&, const auto&) { interrupt(); };
                h.onSleep = [&] {
                    // In the settling scenario the application is in front once the first wait began.
                    if (scenario.verification.status == Status::matched) h.frontmost = targetPid;
                    interrupt();
                };
                const auto outcome = h.run(windowItem(11));
                EXPECT_EQ(outcome.resolution, Resolution::superseded);
                EXPECT_EQ(outcome.result.failureReason, Reason::superseded);
                EXPECT_TRUE(h.confirmed.empty());
                EXPECT_TRUE(h.registry->recordedFocus.empty());
                EXPECT_EQ(h.registry->finishedTitles, std::vector<std::string>{"Window 11"});
                // Shows that the chosen hook was reached, so a case cannot pass without its
                // interruption having happened.
                EXPECT_GE(seen, at + 1);
            }
        }
    }
}

TEST(WindowActivationCoordinatorTests, ClosedTargetsMoveOnToAtMostFourUntriedCandidates) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> candidates;
        std::vector<std::string> tried;
    };
    // Five candidates give five titles, the first target and four more, so window 16 is never
    // tried. In the second row the repeated 11 and 12 are skipped by identity, leaving 11, 12 and
    // 13.
    const std::vector<Case> cases{
        {"five candidates", {12, 13, 14, 15, 16}, {"Window 11", "Window 12", "Window 13", "Window 14", "Window 15"}},
        {"identities already tried", {11, 12, 11, 12, 13}, {"Window 11", "Window 12", "Window 13"}},
        {"no candidates", {}, {"Window 11"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.registry->activations = {closedResult()};
        std::vector<WindowItem> candidates;
        for (auto number : c.candidates) candidates.push_back(windowItem(number));
        const auto outcome = h.run(windowItem(11), candidates);

        EXPECT_EQ(h.registry->finishedTitles, c.tried);
        EXPECT_EQ(outcome.resolution, Resolution::targetClosed);
        EXPECT_EQ(outcome.result.message, "This window has closed.");
        // A closed target is not activated again, so each title accounts for exactly one call.
        EXPECT_EQ(outcome.activationAttempts, static_cast<std::int64_t>(c.tried.size()));
        EXPECT_EQ(outcome.initialResult.item.title, "Window 11");
    }
}

// With 0.2 s per activation, the starts fall at 0, 0.2, 0.4 and 0.6 s and the first closed result
// at 0.2 s. The fourth start is 0.4 s after that and is allowed; a fifth would be 0.6 s after it,
// beyond the 0.5 s limit, so window 15 is not tried.
TEST(WindowActivationCoordinatorTests, NoCandidateStartsLaterThanTheRecoveryBudgetAfterTheFirstClosedOutcome) {
    Harness h;
    h.registry->activations = {closedResult()};
    std::vector<TimeInterval> startedAt;
    // Every activation takes 0.2 s before it finds the window closed.
    h.registry->onCall = [&](const std::string& call, const auto&) {
        if (call != "activate") return;
        startedAt.push_back(h.world.clock().now());
        h.world.clock().advance(0.2);
    };
    const auto outcome = h.run(windowItem(11), {windowItem(12), windowItem(13), windowItem(14), windowItem(15)});

    // Stops the test on a wrong count, because the next line reads the first element.
    ASSERT_EQ(startedAt.size(), 4u);
    const TimeInterval firstClosed = startedAt[0] + 0.2;
    for (std::size_t index = 1; index < startedAt.size(); ++index) EXPECT_LE(startedAt[index] - firstClosed, 0.5);
    EXPECT_EQ(outcome.resolution, Resolution::targetClosed);
    EXPECT_EQ(outcome.activationAttempts, 4);
}

// An untried candidate is left, but the registry declines to carry the request over to it. The
// ending is then superseded, not closed, and window 12 is not activated.
TEST(WindowActivationCoordinatorTests, ARefusedContinuationEndsSuperseded) {
    Harness h;
    h.registry->activations = {closedResult()};
    h.registry->refusesContinuation = true;
    const auto outcome = h.run(windowItem(11), {windowItem(12)});
    EXPECT_EQ(outcome.resolution, Resolution::superseded);
    EXPECT_EQ(outcome.result.failureReason, Reason::superseded);
    EXPECT_EQ(outcome.result.message, "Window activation was superseded.");
    EXPECT_EQ(h.registry->count("activate"), 1u);
}

TEST(WindowActivationCoordinatorTests, TheOutcomeKeepsTheFirstCandidatesInitialResultAndSumsTheCalls) {
    Harness h;
    h.registry->activations = {closedResult(), unconfirmedResult()};
    h.registry->verifications = {check(Status::differentWindow)};
    const auto outcome = h.run(windowItem(11), {windowItem(12)});

    EXPECT_EQ(outcome.initialResult.item.title, "Window 11");
    EXPECT_EQ(outcome.initialResult.failureReason, Reason::targetClosed);
    EXPECT_EQ(outcome.result.item.title, "Window 12");
    // One call for the closed window 11 and three for window 12, which is re-activated after two
    // different-window verdicts.
    EXPECT_EQ(outcome.activationAttempts, 4);
    EXPECT_EQ(outcome.resolution, Resolution::failed);
    EXPECT_EQ(h.registry->finishedTitles, (std::vector<std::string>{"Window 11", "Window 12"}));
}

// The activation is an untrusted failure in every row, and the finalising hook swaps in another
// result. The resolution, confirmations and records must follow the swapped result, not the first
// one.
TEST(WindowActivationCoordinatorTests, TheFinalisedResultDecidesTheEnding) {
    auto lateSuccess = focusedResult();
    auto modal = unconfirmedResult();
    modal.success = true;
    modal.focusedModalWindow = true;
    // Settling found the application only: without trust that still counts as reaching the window.
    auto untrustedFallback = unconfirmedResult();
    untrustedFallback.accessibilityTrusted = false;
    untrustedFallback.usedAccessibility = false;
    untrustedFallback.success = true;
    untrustedFallback.message = "Activated app. Enable Accessibility for more precise window switching.";
    auto closed = closedResult();

    struct Case {
        const char* name;
        WindowActivationResult finalised;
        Resolution resolution;
        std::size_t confirmations;
        std::size_t records;
    };
    const std::vector<Case> cases{
        {"late success", lateSuccess, Resolution::exactWindow, 1, 1},
        {"modal", modal, Resolution::modalWindow, 0, 0},
        {"untrusted application fallback", untrustedFallback, Resolution::failed, 1, 0},
        {"closed", closed, Resolution::targetClosed, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto untrustedFailure = unconfirmedResult();
        untrustedFailure.accessibilityTrusted = false;
        untrustedFailure.usedAccessibility = false;
        untrustedFailure.usedApplicationFallback = false;
        untrustedFailure.message = "Could not activate the app.";
        h.registry->activations = {untrustedFailure};
        h.registry->finalize = [&](WindowActivationResult result) {
            WindowActivationResult finalised = c.finalised;
            // Keeps the item of the activation that ran, since the prepared results were built
            // without it.
            finalised.item = result.item;
            return finalised;
        };
        const auto outcome = h.run(windowItem(11));
        EXPECT_EQ(outcome.resolution, c.resolution);
        EXPECT_EQ(h.confirmed.size(), c.confirmations);
        EXPECT_EQ(h.registry->count("record"), c.records);
        EXPECT_EQ(h.registry->count("finish"), 1u);
    }
}

// Another application stays in front to the end, so the activated-app wording would be untrue and
// the message has to change. The feedback shown to the user takes over that same message.
TEST(WindowActivationCoordinatorTests, AnApplicationThatNeverCameForwardSaysSo) {
    Harness h;
    h.frontmost = otherPid;
    h.registry->activations = {unconfirmedResult()};
    h.registry->verifications = {check(Status::indeterminate)};
    const auto outcome = h.run(windowItem(11));

    EXPECT_EQ(outcome.resolution, Resolution::failed);
    EXPECT_EQ(h.registry->count("activate"), 3u);
    EXPECT_EQ(outcome.result.message, "Could not activate the app.");
    EXPECT_FALSE(outcome.result.failureReason.has_value());
    // Only the words change; the flags still tell what was tried.
    EXPECT_TRUE(outcome.result.usedApplicationFallback);
    EXPECT_TRUE(outcome.result.usedAccessibility);
    const auto feedback = WindowActivationFeedback::make(outcome, WindowActivationInteraction::singleTarget, *h.request);
    ASSERT_TRUE(feedback.has_value());
    EXPECT_EQ(feedback->title, "Could Not Switch Window");
    EXPECT_EQ(feedback->message, "Could not activate the app.");
}

// For these windows a focus claim counts only with focused-window evidence from a trusted
// Accessibility result; main-window evidence or an untrusted claim leads on to checks. Those are
// undecided here, so nothing later can supply the proof. An ordinary window in front would end in
// the application fallback with the same verdicts, which is ruled out here.
TEST(WindowActivationCoordinatorTests, WindowsThatNeedKeyboardFocusEvidenceAreNeverTakenOnAClaim) {
    auto claimedByMainWindow = focusedResult(Evidence::accessibilityMainWindow);
    auto untrustedClaim = focusedResult(Evidence::none);
    untrustedClaim.accessibilityTrusted = false;

    struct Case {
        const char* name;
        WindowActivationResult first;
        std::optional<std::int32_t> frontmost;
        Resolution resolution;
        // The wording depends on the frontmost process: with the target in front it says the
        // application is active but focus is unconfirmed, otherwise that the window could not be
        // focused.
        std::string message;
    };
    const std::vector<Case> cases{
        {"main-window claim, in front", claimedByMainWindow, targetPid, Resolution::failed,
         "Preview is active, but the selected window's keyboard focus could not be confirmed."},
        {"main-window claim, elsewhere", claimedByMainWindow, otherPid, Resolution::failed,
         "Could not focus the selected window in Preview."},
        {"untrusted claim", untrustedClaim, targetPid, Resolution::failed,
         "Preview is active, but the selected window's keyboard focus could not be confirmed."},
        {"focused-window evidence, in front", focusedResult(), targetPid, Resolution::exactWindow, "Activated window."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.frontmost = c.frontmost;
        h.registry->activations = {c.first};
        h.registry->verifications = {check(Status::indeterminate)};
        const auto outcome = h.run(previewItem(11));
        EXPECT_EQ(outcome.resolution, c.resolution);
        EXPECT_EQ(outcome.result.message, c.message);
        EXPECT_NE(outcome.resolution, Resolution::applicationFallback);
        if (c.resolution == Resolution::failed) {
            // The scripted result claimed focus, so the coordinator must have withdrawn the claim
            // from the initial result as well.
            EXPECT_FALSE(outcome.initialResult.targetWindowFocused);
            EXPECT_TRUE(h.confirmed.empty());
        }
    }
}

TEST(WindowActivationCoordinatorTests, AWaitThatIsNeverResumedStillFinishesTheRequest) {
    Harness h;
    h.frontmost = otherPid;
    h.registry->activations = {unconfirmedResult()};
    h.request = h.registry->beginActivationRequest(windowItem(11));
    // A separate executor on the same clock, so it can be destroyed during a wait while the world
    // and the registry live on.
    auto executor = std::make_unique<ManualExecutor>(h.world.executor().sharedClock());
    TaskHandle<CoordinatedWindowActivation> handle;
    {
        // The coordinator is gone before the executor runs anything further, so the task has to
        // own all it uses.
        const WindowActivationCoordinator coordinator(h.registry, h.operations());
        handle = spawn(*executor, coordinator.activate(h.request, {}, {}));
    }
    executor->runUntilIdle();
    // Makes sure the task is suspended in its first wait; otherwise destroying the executor would
    // prove nothing.
    ASSERT_EQ(h.sleeps.size(), 1u);
    // The executor goes with the first wait still scheduled: the task ends abandoned, its frames destroyed.
    executor.reset();

    EXPECT_EQ(handle.outcome(), TaskOutcome::abandoned);
    // No code resumes after the wait, so finishing the request has to happen as the coroutine's
    // frame is destroyed.
    EXPECT_EQ(h.registry->finishedTitles, std::vector<std::string>{"Window 11"});
    EXPECT_TRUE(h.request->isFinished());
}
