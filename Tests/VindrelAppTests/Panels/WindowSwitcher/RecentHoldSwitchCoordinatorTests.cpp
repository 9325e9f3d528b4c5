#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HoldReleaseWatch.hpp"
#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

using namespace vindrel;
using vindrel::test_support::ScriptedWindowListRegistry;
namespace Flags = KeyboardModifierFlags;

namespace {

using Phase = RecentHoldSwitchCoordinator::Phase;
using Calls = std::vector<std::string>;

constexpr std::int32_t activatedProcess = 10;

CoordinatedWindowActivation confirmedActivation(WindowActivationResolution resolution) {
    CoordinatedWindowActivation activation;
    activation.result.targetWindowFocused = true;
    activation.result.item.identity.processIdentifier = activatedProcess;
    activation.resolution = resolution;
    return activation;
}

// A panel that records what the hold asks of it, stamped with the manual clock in milliseconds.
class FakeHoldController final : public RecentHoldControlling, public RecentHoldSwitcherView {
public:
    FakeHoldController(ManualExecutor& executor, std::shared_ptr<ScriptedWindowListRegistry> registry)
        : executor_(executor), registry_(std::move(registry)) {}

    void moveSelection(std::int64_t delta) override { record("move(" + std::to_string(delta) + ")"); }
    bool isRecentHoldMode(const RecentPanelScope& scope) const override {
        return visible && prepared_ && *prepared_ == scope;
    }
    void appendInlineSearchText(const std::string& text) override { record("append(" + text + ")"); }
    void setDismissSearchCapture(std::function<void()> callback) override { dismissSearchCapture = std::move(callback); }
    std::optional<DiagnosticInteraction> diagnosticInteraction() const override { return interaction; }
    std::optional<WindowIdentity> selectedWindowIdentity() const override { return selected; }

    std::uint64_t presentationGeneration() const override { return generation; }
    const std::optional<RecentPanelScope>& preparedRecentHoldScope() const override { return prepared_; }
    RecentHoldSwitcherView& switcherView() override { return *this; }
    bool isPanelVisible() const override { return visible; }
    std::shared_ptr<WindowListRegistry> windowRegistryService() const override { return registry_; }

    // As the panel does: the prepared scope goes, then the owner hears of the cancel, then the panel hides.
    void cancelSwitcherSession() override {
        record("cancel");
        prepared_.reset();
        if (didCancel) didCancel();
        hide();
    }
    void beginDiagnosticHold(const RecentPanelScope&, double) override {
        if (capture) interaction = capture->begin(DiagnosticInteractionKind::recent);
    }
    Task<std::optional<WindowSwitcherPreparationResult>> prepareRecentFocus(
        WindowListRegistry::PreparationProgress) override {
        return answerAfter(prepareSeconds);
    }
    void prepareRecentHold(const RecentPanelScope& scope) override {
        record("prepare");
        prepared_ = scope;
    }
    void presentPreparedRecentHold() override {
        record("present");
        visible = true;
    }
    void rebasePreparedRecentHold(const RecentPanelScope&) override { record("rebase"); }
    void completeRecentHold(HoldCompletion completion) override {
        record("commit");
        prepared_.reset();
        completion(activation);
    }
    void beginInlineSearch(const std::vector<HotkeyModifier>&, const std::string& typedText) override {
        record("search(" + typedText + ")");
        ++generation;
        prepared_.reset();
        visible = true;
    }
    void showSourceChangedFeedback(WindowSwitcherPreparationPhase, double) override { record("sourceChanged"); }
    void showSourceVerificationTimeout(WindowSwitcherPreparationPhase, double) override { record("timeout"); }
    bool panelHoldsInputFocus() const override { return holdsFocus; }

    // Someone else hides the panel (search, another shortcut, a close); a search's dismissal ends its capture.
    void hide() {
        ++generation;
        visible = false;
        prepared_.reset();
        if (const auto dismiss = dismissSearchCapture) dismiss();
    }
    // The panel taken for something else (the search shortcut), with no dismissal on the way.
    void useElsewhere() {
        ++generation;
        prepared_.reset();
        visible = true;
    }

    TimeInterval prepareSeconds = 0.05;
    std::uint64_t generation = 7;
    bool visible = false;
    bool holdsFocus = false;
    std::optional<WindowIdentity> selected;
    std::optional<CoordinatedWindowActivation> activation = confirmedActivation(WindowActivationResolution::exactWindow);
    std::function<void()> dismissSearchCapture;
    // The owner's session-cancelled callback; the application stops the hold there.
    std::function<void()> didCancel;
    std::shared_ptr<DiagnosticCaptureController> capture;
    std::optional<DiagnosticInteraction> interaction;
    Calls calls;

private:
    static Task<std::optional<WindowSwitcherPreparationResult>> answerAfter(TimeInterval seconds) {
        co_await sleepFor(seconds);
        co_return WindowSwitcherPreparationResult{Uuid{}, WindowSwitcherPreparationOutcome::verifiedSource};
    }

    void record(const std::string& call) {
        const auto ms = std::lround((executor_.manualClock().now() - start_) * 1000);
        calls.push_back(call + "@" + std::to_string(ms));
    }

    ManualExecutor& executor_;
    const TimeInterval start_ = executor_.manualClock().now();
    std::shared_ptr<ScriptedWindowListRegistry> registry_;
    std::optional<RecentPanelScope> prepared_;
};

// Stands for the release monitor when a test must decide when the release reaches the main thread.
class HeldBackReleaseMonitor final : public RecentHoldReleaseMonitoring {
public:
    void start() override {}
    void stop() override {}
    void checkCurrentState() override {}
    std::function<void()> release;
};

// One coordinator over a fake panel, the scripted registry, the real preparation, the real hand-off and
// release monitor over a router without a tap (the test plays the tap), all on one manual clock.
struct Harness {
    explicit Harness(TimeInterval prepareSeconds = 0.05, bool holdBackReleases = false) {
        timeline->resetPreviousFlags(Flags::command);
        registry = std::make_shared<ScriptedWindowListRegistry>(executor.manualClock());
        controller = std::make_shared<FakeHoldController>(executor, registry);
        controller->prepareSeconds = prepareSeconds;
        inputMonitor = RecentHoldPreparationInputMonitor::make(
            [this] { return frontmost; }, ownProcess,
            [this](RecentHoldPreparationInputMonitor::InputHandler handler) {
                input = std::move(handler);
                return [this] { input = nullptr; };
            });
        RecentHoldSwitchCoordinator::Dependencies dependencies;
        dependencies.router = router;
        dependencies.delivery = delivery;
        dependencies.sourceUptime = [this] { return executor.manualClock().now() + uptimeLag; };
        dependencies.preparation = RecentHoldPreparation::make(executor);
        dependencies.preparationInputMonitor = inputMonitor;
        dependencies.frontmostProcessIdentifier = [this] { return frontmost; };
        dependencies.capture = capture;
        controller->capture = capture;
        const auto releaseWatch = test_support::releaseWatchWithoutTap(executor, delivery);
        dependencies.makeReleaseMonitor = [this, holdBackReleases, releaseWatch](
                                              const std::string& description, const std::string& fallback,
                                              std::shared_ptr<GlobalKeyboardEventRouter> watchedRouter,
                                              const GlobalHotkeyEventContext& context,
                                              std::function<void()> release) -> std::shared_ptr<RecentHoldReleaseMonitoring> {
            if (!holdBackReleases) return releaseWatch(description, fallback, std::move(watchedRouter), context, std::move(release));
            heldBack = std::make_shared<HeldBackReleaseMonitor>();
            heldBack->release = std::move(release);
            return heldBack;
        };
        coordinator = RecentHoldSwitchCoordinator::make(executor, std::move(dependencies));
    }

    TimeInterval now() { return executor.manualClock().now(); }
    // A shortcut press now, with the release counts the timeline has for this moment.
    void press(std::int64_t delta = 1, RecentPanelScope scope = RecentPanelScope::allWindows(1)) {
        coordinator->beginOrAdvance(controller, delta, scope, timeline->context(now()), 1);
    }
    // Super let go (and, for `release`, the hand-off drained as the main thread would).
    void letGo() { router->handle({KeyboardTapEventType::flagsChanged, 0, 0, now()}); }
    void release() {
        letGo();
        executor.runUntilIdle();
    }
    void holdAgain() { router->handle({KeyboardTapEventType::flagsChanged, 0, Flags::command, now()}); }
    // A key on the tap thread, then the hand-off drained; answers whether the key was swallowed.
    bool key(std::uint32_t keyCode, std::uint64_t flags = Flags::command) {
        const bool swallowed = router->handle({KeyboardTapEventType::keyDown, keyCode, flags, now()});
        executor.runUntilIdle();
        return swallowed;
    }
    // What the system's observers report (a copy: superseding removes the observers while they report).
    void observe(const RecentHoldPreparationInputMonitor::Input& event) {
        auto handler = input;
        if (handler) handler(event);
    }
    // Runs everything due up to `seconds` after the start.
    void runTo(TimeInterval seconds) { executor.advance(start + seconds - now()); }

    ManualExecutor executor;
    const TimeInterval start = executor.manualClock().now();
    std::shared_ptr<ModifierReleaseTimeline> timeline = std::make_shared<ModifierReleaseTimeline>();
    std::shared_ptr<GlobalKeyboardEventRouter> router = GlobalKeyboardEventRouter::create({nullptr, timeline});
    std::shared_ptr<GlobalHotkeyInputDelivery> delivery = GlobalHotkeyInputDelivery::create(executor);
    // How far the source's uptime reads ahead of the executor's clock.
    TimeInterval uptimeLag = 0;
    std::optional<std::int32_t> frontmost = activatedProcess;
    const std::int32_t ownProcess = 99;
    RecentHoldPreparationInputMonitor::InputHandler input;
    std::shared_ptr<HeldBackReleaseMonitor> heldBack;
    std::shared_ptr<RecentHoldPreparationInputMonitor> inputMonitor;
    std::shared_ptr<DiagnosticCaptureController> capture = DiagnosticCaptureController::create(
        {std::shared_ptr<MainExecutor>(&executor, [](MainExecutor*) {}), nullptr, NotificationCenter::create(), nullptr});
    std::shared_ptr<ScriptedWindowListRegistry> registry;
    std::shared_ptr<FakeHoldController> controller;
    std::shared_ptr<RecentHoldSwitchCoordinator> coordinator;
};

constexpr std::uint32_t keyA = 0, keyB = 11, keyC = 8, keyD = 2;

}  // namespace

TEST(RecentHoldSwitchCoordinatorTests, TheReleaseDecidesWhetherThePanelEverShows) {
    struct Case {
        const char* name;
        TimeInterval prepareSeconds;
        TimeInterval releaseAt;
        Calls expected;
    };
    const Case cases[] = {
        // A quick tap commits the replayed step hidden, during the delay or before the content is ready.
        {"tap", 0.05, 0.08, {"prepare@50", "move(1)@50", "commit@80"}},
        {"tap before ready", 0.1, 0.03, {"prepare@100", "move(1)@100", "commit@100"}},
        {"tap at the last moment", 0.05, 0.119, {"prepare@50", "move(1)@50", "commit@119"}},
        // The delay counts from the preparation start, whenever the content got ready.
        {"hold", 0.05, 0.3, {"prepare@50", "move(1)@50", "present@120", "commit@300"}},
        {"slow preparation", 0.15, 0.3, {"prepare@150", "move(1)@150", "present@150", "commit@300"}},
    };
    for (const auto& c : cases) {
        Harness h(c.prepareSeconds);
        h.press();
        EXPECT_EQ(h.coordinator->phase(), Phase::preparing) << c.name;
        EXPECT_TRUE(h.input) << c.name << ": clicks and application switches are watched while hidden";
        h.runTo(c.releaseAt);
        // Typing is captured for the whole hold; once shown, clicks no longer count.
        EXPECT_TRUE(h.coordinator->isCapturingTyping()) << c.name;
        EXPECT_EQ(static_cast<bool>(h.input), !h.controller->visible) << c.name;
        h.release();
        h.runTo(2);
        EXPECT_EQ(h.controller->calls, c.expected) << c.name;
        EXPECT_EQ(h.coordinator->phase(), Phase::idle) << c.name;
        EXPECT_TRUE(h.coordinator->gestures().gestures().empty()) << c.name;
        EXPECT_FALSE(h.router->hasRegistrations()) << c.name << ": the session keys and the release watch are gone";
        EXPECT_FALSE(h.input) << c.name;
        EXPECT_EQ(h.executor.pendingCount(), 0u) << c.name;
    }
}

TEST(RecentHoldSwitchCoordinatorTests, RepeatedTapsWaitForTheContentThenMoveAndShowAtOnce) {
    Harness h(0.05);
    h.press();
    h.runTo(0.02);
    h.press();
    h.runTo(0.04);
    h.press(-1);
    EXPECT_EQ(h.controller->calls, Calls{}) << "no step before the hidden refresh";
    h.runTo(0.08);
    EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "move(1)@50", "move(-1)@50"}));
    // Ready and hidden: the press moves the selection at once; the panel still waits for its delay.
    h.press();
    EXPECT_EQ(h.controller->calls.back(), "move(1)@80");
    h.runTo(0.2);
    EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "move(1)@50", "move(-1)@50", "move(1)@80",
                                          "present@120"}));
    h.release();
    EXPECT_EQ(h.controller->calls.back(), "commit@200");
    EXPECT_EQ(h.coordinator->phase(), Phase::idle);
}

TEST(RecentHoldSwitchCoordinatorTests, ACurrentApplicationPressDuringAnAllWindowsHoldStartsAnew) {
    Harness h(0.05);
    h.press();
    h.runTo(0.06);
    // The current application's shortcut, for another process: the session ends and a new gesture starts.
    h.press(1, RecentPanelScope::frontmostApplication(42, "Other", 1));
    EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "cancel@60"}));
    EXPECT_EQ(h.coordinator->phase(), Phase::preparing);
    ASSERT_EQ(h.coordinator->gestures().gestures().size(), 1u);
    EXPECT_EQ(h.coordinator->gestures().gestures().front()->scope, RecentPanelScope::frontmostApplication(42, "Other", 1));
}

TEST(RecentHoldSwitchCoordinatorTests, AnAcceptedRevalidationWhileHeldShowsThePanelNoEarlierThanTheDelay) {
    struct Case {
        TimeInterval prepareSeconds;
        Calls expected;
    };
    // The presentation the ready callback scheduled is cancelled by the revalidation; only the one after it shows.
    const Case cases[] = {
        {0.05, {"prepare@50", "move(1)@50", "present@120"}},
        {0.15, {"prepare@150", "move(1)@150", "present@150"}},
    };
    for (const auto& c : cases) {
        WindowIdentity selected;
        selected.processIdentifier = activatedProcess;
        Harness h(c.prepareSeconds);
        h.controller->selected = selected;
        h.registry->preparationIsCurrent = false;
        h.registry->revalidations = {WindowSwitcherPreparationResult{}};
        h.registry->onCall = [&](const std::string& call, const auto&) {
            if (call == "revalidate") h.registry->preparationIsCurrent = true;
        };
        h.press();
        h.runTo(0.3);
        EXPECT_EQ(h.controller->calls, c.expected) << c.prepareSeconds;
        EXPECT_EQ(h.registry->count("revalidate"), 1u) << c.prepareSeconds;
    }
}

TEST(RecentHoldSwitchCoordinatorTests, AHiddenCommitNeedsTheRegistryToVouchForTheSource) {
    {
        Harness h(0.05);
        // Rejected once the source settles, before any release: the hold ends with feedback.
        h.registry->preparationIsCurrent = false;
        h.press();
        h.runTo(0.08);
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "cancel@50", "sourceChanged@50"}));
        EXPECT_EQ(h.coordinator->phase(), Phase::idle);
        h.release();
        EXPECT_EQ(h.controller->calls.size(), 4u);
    }
    {
        // Shown: the user saw the list, so no hidden validation.
        Harness h(0.05);
        h.press();
        h.runTo(0.2);
        h.registry->preparationIsCurrent = false;
        h.release();
        EXPECT_EQ(h.controller->calls.back(), "commit@200");
    }
}

TEST(RecentHoldSwitchCoordinatorTests, APreparationStillRunningAtTheCommitDeadlineTimesOutOnlyWhenHidden) {
    {
        Harness h(0.8);
        h.press();
        h.runTo(0.1);
        h.release();
        h.runTo(2);
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@180", "move(1)@180", "cancel@500", "timeout@500"}));
    }
    {
        // Shown at 0.18 (content ready, delay passed) and released later: the shown list commits.
        Harness h(0.8);
        h.press();
        h.runTo(0.3);
        h.release();
        h.runTo(2);
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@180", "move(1)@180", "present@180", "commit@300"}));
    }
}

TEST(RecentHoldSwitchCoordinatorTests, APanelUsedElsewhereOrAnOutsideStopEndsTheHold) {
    {
        // Hidden by someone else while preparing: the hold stops when the content gets ready.
        Harness h(0.05);
        h.press();
        h.runTo(0.02);
        h.controller->hide();
        h.runTo(1);
        EXPECT_EQ(h.controller->calls, Calls{});
        EXPECT_EQ(h.coordinator->phase(), Phase::idle);
    }
    {
        // A stop from outside hides a panel the hold showed, so it never stays with no key to dismiss it.
        Harness h(0.05);
        h.press();
        h.runTo(0.2);
        ASSERT_TRUE(h.controller->visible);
        h.coordinator->stop(false);
        EXPECT_FALSE(h.controller->visible);
        EXPECT_EQ(h.controller->calls.back(), "cancel@200");
        EXPECT_FALSE(h.router->hasRegistrations());
        h.release();
        h.runTo(1);
        EXPECT_EQ(h.controller->calls.back(), "cancel@200") << "a late release commits nothing";
    }
    {
        // While idle a stop still moves both generations on.
        Harness h;
        const auto input = h.coordinator->inputGeneration();
        const auto presentation = h.coordinator->presentationGeneration();
        h.coordinator->stop(false);
        EXPECT_EQ(h.coordinator->inputGeneration(), input + 1);
        EXPECT_EQ(h.coordinator->presentationGeneration(), presentation + 1);
        EXPECT_EQ(h.controller->calls, Calls{});
    }
}

TEST(RecentHoldSwitchCoordinatorTests, AReleasedHoldNeverFlashesItsPanel) {
    {
        // A second press handled late by a busy main thread, after the release was already on the timeline
        // and the delayed presentation saw it: no panel, and the release commits hidden.
        Harness h(0.05, true);
        h.press();
        h.runTo(0.09);
        const auto secondPress = h.timeline->context(h.now());
        h.letGo();
        h.runTo(0.13);
        h.coordinator->beginOrAdvance(h.controller, 1, RecentPanelScope::allWindows(1), secondPress, 1);
        h.heldBack->release();
        h.runTo(1);
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "move(1)@130", "commit@130"}));
    }
    {
        // An accepted revalidation after a release the main thread has not handled yet: no panel either.
        WindowIdentity selected;
        selected.processIdentifier = activatedProcess;
        Harness h(0.05, true);
        h.controller->selected = selected;
        h.registry->preparationIsCurrent = false;
        h.registry->revalidations = {WindowSwitcherPreparationResult{}};
        h.registry->onCall = [&](const std::string& call, const auto&) {
            if (call != "revalidate") return;
            h.registry->preparationIsCurrent = true;
            h.letGo();
        };
        h.press();
        h.runTo(0.3);
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50"}));
        h.heldBack->release();
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "commit@300"}));
    }
}

TEST(RecentHoldSwitchCoordinatorTests, QueuedGesturesChainOnlyAfterAConfirmedActivationInFront) {
    struct Case {
        const char* name;
        std::optional<CoordinatedWindowActivation> activation;
        std::optional<std::int32_t> frontmost;
        bool secondCommits;
    };
    const Case cases[] = {
        {"exact window in front", confirmedActivation(WindowActivationResolution::exactWindow), activatedProcess, true},
        {"inferred window in front", confirmedActivation(WindowActivationResolution::inferredWindow), activatedProcess,
         true},
        {"another application in front", confirmedActivation(WindowActivationResolution::exactWindow), 77, false},
        {"application fallback", confirmedActivation(WindowActivationResolution::applicationFallback),
         activatedProcess, false},
        {"no activation", std::nullopt, activatedProcess, false},
    };
    for (const auto& c : cases) {
        Harness h(0.05);
        h.controller->activation = c.activation;
        h.frontmost = c.frontmost;
        // Press, release, press, press, release, all before the first content is ready.
        h.press();
        h.runTo(0.01);
        h.release();
        h.runTo(0.02);
        h.holdAgain();
        h.press();
        ASSERT_EQ(h.coordinator->gestures().gestures().size(), 2u) << c.name;
        h.runTo(0.03);
        h.press();
        h.runTo(0.04);
        h.release();
        h.runTo(1);
        const Calls chained{"prepare@50", "move(1)@50", "commit@50", "prepare@100", "move(1)@100", "move(1)@100",
                            "commit@100"};
        const Calls dropped{"prepare@50", "move(1)@50", "commit@50"};
        EXPECT_EQ(h.controller->calls, c.secondCommits ? chained : dropped) << c.name;
        EXPECT_EQ(h.coordinator->phase(), Phase::idle) << c.name;
        EXPECT_FALSE(h.router->hasRegistrations()) << c.name;
    }
}

TEST(RecentHoldSwitchCoordinatorTests, ArrowsStepReplayOrQueueAndEscapeCancels) {
    {
        Harness h(0.05);
        h.press();
        h.runTo(0.02);
        EXPECT_TRUE(h.key(RecentHoldSwitchCoordinator::downArrowKeyCode)) << "the arrow is the switcher's";
        EXPECT_FALSE(h.key(RecentHoldSwitchCoordinator::downArrowKeyCode, 0)) << "without the hold modifier it is not";
        h.runTo(0.06);
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "move(1)@50"})) << "stored, then replayed";
        h.key(RecentHoldSwitchCoordinator::upArrowKeyCode);
        EXPECT_EQ(h.controller->calls.back(), "move(-1)@60") << "ready: at once";
        h.key(RecentHoldSwitchCoordinator::escapeKeyCode, 0);
        EXPECT_EQ(h.controller->calls.back(), "cancel@60");
        h.release();
        h.runTo(1);
        EXPECT_EQ(h.controller->calls.back(), "cancel@60") << "a cancelled hold commits nothing";
        EXPECT_EQ(h.coordinator->phase(), Phase::idle);
    }
    {
        // Behind a released gesture the step goes to the queued one.
        Harness h(0.05);
        h.press();
        h.runTo(0.01);
        h.release();
        h.holdAgain();
        h.press();
        h.key(RecentHoldSwitchCoordinator::downArrowKeyCode);
        ASSERT_EQ(h.coordinator->gestures().gestures().size(), 2u);
        EXPECT_EQ(h.coordinator->gestures().gestures().front()->deltas, std::vector<std::int64_t>{1});
        EXPECT_EQ(h.coordinator->gestures().gestures().back()->deltas, (std::vector<std::int64_t>{1, 1}));
    }
    {
        // An Escape already handed over before a stop does nothing once it runs.
        Harness h(0.05);
        h.press();
        h.runTo(0.06);
        h.router->handle({KeyboardTapEventType::keyDown, RecentHoldSwitchCoordinator::escapeKeyCode, 0, h.now()});
        h.coordinator->stop(false);
        h.executor.runUntilIdle();
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50"}));
    }
}

TEST(RecentHoldSwitchCoordinatorTests, TypingIntoAShownHoldBecomesASearchUntilThePanelHasTheFocus) {
    Harness h(0.05);
    h.press();
    h.runTo(0.2);
    ASSERT_TRUE(h.controller->visible);
    EXPECT_TRUE(h.key(keyA));
    EXPECT_EQ(h.coordinator->phase(), Phase::idle);
    // The hold modifier is still down; X has not given the panel the focus yet.
    EXPECT_TRUE(h.key(keyB));
    EXPECT_TRUE(h.key(keyC, 0)) << "once typing began, keys count without the modifier";
    EXPECT_FALSE(h.key(keyD, Flags::command | Flags::control)) << "another shortcut is never captured";
    h.controller->holdsFocus = true;
    h.coordinator->panelInputFocusDidChange(true);
    EXPECT_FALSE(h.coordinator->isCapturingTyping());
    EXPECT_FALSE(h.key(keyD, 0)) << "the focused panel takes its keys itself";
    EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "present@120", "search(a)@200", "append(b)@200",
                                          "append(c)@200"}));
    h.release();
    h.runTo(1);
    EXPECT_EQ(h.controller->calls.back(), "append(c)@200") << "the search outlives the hold";
    EXPECT_FALSE(h.router->hasRegistrations());
}

// The press arms the capture on the keyboard thread, before the main thread has heard of it: keys typed meanwhile
// are the search's, in order, and none reaches the window in front. A press the main thread drops leaves no
// capture behind.
TEST(RecentHoldSwitchCoordinatorTests, KeysTypedBeforeTheMainThreadTakesThePressAreTheSearchsInOrder) {
    constexpr auto tab = static_cast<std::uint32_t>(VirtualKeyCode::tab);
    for (const bool taken : {true, false}) {
        Harness h(0.05);
        h.router->registerHotkey(tab, Flags::commandKey, [&h, taken](const GlobalHotkeyEventContext&) {
            h.delivery->enqueue([&h, taken] {
                if (taken) h.press();
            });
        }, true);
        EXPECT_FALSE(h.router->handle({KeyboardTapEventType::keyDown, keyA, Flags::command, h.now()}))
            << "no capture before the press";
        EXPECT_TRUE(h.router->handle({KeyboardTapEventType::keyDown, tab, Flags::command, h.now()}));
        for (const auto key : {keyB, keyA, keyC})
            EXPECT_TRUE(h.router->handle({KeyboardTapEventType::keyDown, key, Flags::command, h.now()})) << taken;
        h.executor.runUntilIdle();
        if (taken) {
            EXPECT_EQ(h.controller->calls, (Calls{"search(bac)@0"}));
            EXPECT_TRUE(h.coordinator->isCapturingTyping());
            EXPECT_TRUE(h.key(keyD));
            EXPECT_EQ(h.controller->calls.back(), "append(d)@0");
            h.controller->holdsFocus = true;
            h.coordinator->panelInputFocusDidChange(true);
        } else {
            EXPECT_TRUE(h.controller->calls.empty());
        }
        EXPECT_FALSE(h.coordinator->isCapturingTyping()) << taken;
        EXPECT_FALSE(h.key(keyD)) << taken << ": keys reach the window in front again";
        // The next press arms a capture again.
        EXPECT_TRUE(h.router->handle({KeyboardTapEventType::keyDown, tab, Flags::command, h.now()}));
        EXPECT_TRUE(h.router->handle({KeyboardTapEventType::keyDown, keyD, Flags::command, h.now()})) << taken;
    }
}

TEST(RecentHoldSwitchCoordinatorTests, TypingCaptureEndsWithTheSearchAndSkipsTheCurrentApplication) {
    {
        // The search is dismissed before the panel ever had the focus: the capture ends with it.
        Harness h(0.05);
        h.press();
        h.runTo(0.2);
        h.key(keyA);
        ASSERT_TRUE(h.coordinator->isCapturingTyping());
        h.controller->hide();
        EXPECT_FALSE(h.coordinator->isCapturingTyping());
        EXPECT_FALSE(h.key(keyB));
    }
    {
        Harness h(0.05);
        h.press(1, RecentPanelScope::frontmostApplication(activatedProcess, "Editor", 1));
        h.runTo(0.2);
        ASSERT_TRUE(h.controller->visible);
        EXPECT_FALSE(h.coordinator->isCapturingTyping());
        EXPECT_FALSE(h.key(keyA));
    }
}

TEST(RecentHoldSwitchCoordinatorTests, ClicksAndApplicationSwitchesEndOnlyAHiddenHold) {
    using Input = RecentHoldPreparationInputMonitor;
    {
        Harness h(0.05);
        h.press();
        const TimeInterval pressedAt = h.now();
        h.runTo(0.06);
        h.observe(Input::PointerDown{pressedAt - 0.001});
        EXPECT_EQ(h.coordinator->phase(), Phase::ready) << "a click from before the press does not count";
        h.observe(Input::PointerDown{pressedAt});
        EXPECT_EQ(h.coordinator->phase(), Phase::idle);
        EXPECT_EQ(h.controller->calls.back(), "cancel@60");
        h.release();
        h.runTo(1);
        EXPECT_EQ(h.controller->calls.back(), "cancel@60");
    }
    {
        Harness h(0.05);
        h.press();
        h.runTo(0.03);
        h.frontmost = 55;
        h.observe(Input::ApplicationActivated{55});
        EXPECT_EQ(h.coordinator->phase(), Phase::idle);
    }
}

TEST(RecentHoldSwitchCoordinatorTests, ARejectedHiddenSourceIsRevalidatedOnceWithinItsWindow) {
    struct Case {
        const char* name;
        // What happens while the registry revalidates.
        std::function<void(Harness&)> meanwhile;
        TimeInterval uptimeLag;
        Calls expected;
    };
    WindowIdentity first;
    first.processIdentifier = 10;
    first.windowNumber = 1;
    WindowIdentity second = first;
    second.windowNumber = 2;
    const Case cases[] = {
        {"accepted", [](Harness& h) { h.registry->preparationIsCurrent = true; }, 0,
         {"prepare@150", "move(1)@150", "commit@150"}},
        {"selection changed",
         [&](Harness& h) {
             h.registry->preparationIsCurrent = true;
             h.controller->selected = second;
         },
         0, {"prepare@150", "move(1)@150", "cancel@150", "sourceChanged@150"}},
        {"renewal rejected too", [](Harness&) {}, 0, {"prepare@150", "move(1)@150", "cancel@150", "sourceChanged@150"}},
        // Rejected when the window has already closed: feedback at once, nothing asked of the registry.
        {"too late", [](Harness&) {}, 0.4, {"prepare@150", "move(1)@150", "cancel@150", "sourceChanged@150"}},
    };
    for (const auto& c : cases) {
        ScopedLogCapture log;
        Harness h(0.15);
        h.controller->selected = first;
        h.registry->preparationIsCurrent = false;
        h.registry->revalidations = {WindowSwitcherPreparationResult{}};
        h.registry->onCall = [&](const std::string& call, const auto&) {
            if (call == "revalidate") c.meanwhile(h);
        };
        h.press();
        // The source's own clock reads the rejection this much later after the preparation started.
        h.uptimeLag = c.uptimeLag;
        h.runTo(0.1);
        h.release();
        h.runTo(2);
        EXPECT_EQ(h.controller->calls, c.expected) << c.name;
        EXPECT_EQ(h.registry->count("revalidate"), c.uptimeLag > 0 ? 0u : 1u) << c.name;
        EXPECT_EQ(h.coordinator->phase(), Phase::idle) << c.name;
        bool discarded = false;
        for (const auto& line : log.sink().messages())
            discarded = discarded || line.find("rejectReason=registryRejected") != std::string::npos;
        EXPECT_EQ(discarded, c.uptimeLag > 0) << c.name;
    }
}

TEST(RecentHoldSwitchCoordinatorTests, ARejectedRevalidationRacesItsDeadline) {
    // The registry never answers: the deadline 0.5 s after the preparation start ends the hold.
    WindowIdentity selected;
    selected.processIdentifier = activatedProcess;
    Harness h(0.15);
    h.controller->selected = selected;
    h.registry->preparationIsCurrent = false;
    h.registry->revalidations = {WindowSwitcherPreparationResult{}};
    h.registry->revalidationDelay = 1;
    h.press();
    // The source's clock reads the rejection 0.3 s after the preparation started: 0.2 s are left.
    h.uptimeLag = 0.15;
    h.runTo(0.1);
    h.release();
    h.runTo(2);
    // The answer that comes at last changes nothing.
    EXPECT_EQ(h.controller->calls, (Calls{"prepare@150", "move(1)@150", "cancel@350", "timeout@350"}));
    EXPECT_EQ(h.coordinator->phase(), Phase::idle);
}

TEST(RecentHoldSwitchCoordinatorTests, AHoldReportsItsTimingsAndDiagnostics) {
    ScopedLogCapture log;
    SwitcherPerformanceTelemetry::channel().setVerboseForTesting(true);
    {
        Harness h(0.05);
        h.capture->start(DiagnosticRecordingLimits{60, 10000, 4194304});
        h.runTo(0.01);
        h.press();
        h.runTo(0.2);
        h.release();
        h.capture->stop(DiagnosticStopReason::userStopped);
        std::vector<std::string> events;
        const auto snapshot = h.capture->recording()->snapshot();
        EXPECT_TRUE(snapshot);
        for (const auto& event : snapshot ? snapshot->events : std::vector<DiagnosticEvent>{})
            if (event.interactionID) events.emplace_back(toString(event.name));
        EXPECT_EQ(events, (std::vector<std::string>{"interactionStarted", "preparationStarted", "preparationFinished",
                                                    "delayScheduled", "delayStarted", "delayFinished"}));
        // Hidden past the commit deadline: the deadline line too.
        Harness slow(0.8);
        slow.press();
        slow.runTo(0.1);
        slow.release();
        slow.runTo(1);
    }
    SwitcherPerformanceTelemetry::channel().setVerboseForTesting(std::nullopt);
    std::vector<std::string> lines;
    for (const auto& line : log.sink().messages())
        if (line.rfind("event=hold-", 0) == 0) lines.push_back(line.substr(0, line.find_first_of("=", 6) + 1));
    EXPECT_EQ(lines, (std::vector<std::string>{"event=hold-main eventAge=", "event=hold-prepared duration=",
                                               "event=hold-delay actual=", "event=hold-release-main source=",
                                               "event=hold-main eventAge=", "event=hold-release-main source=",
                                               "event=hold-prepared duration=", "event=hold-source-deadline duration="}));
}

TEST(RecentHoldSwitchCoordinatorTests, TypingFromTheFirstPressIsTheSearchsOnlyWhileTheHoldModifiersAreDown) {
    {
        // 15 ms after the press, long before the panel would show: the keys are the search's, never the window's.
        Harness h(0.05);
        h.press();
        h.runTo(0.015);
        EXPECT_FALSE(h.key(keyB, 0)) << "without the hold modifier a key goes on to the window";
        EXPECT_TRUE(h.key(keyB));
        h.runTo(0.03);
        EXPECT_TRUE(h.key(keyA));
        EXPECT_EQ(h.controller->calls, (Calls{"search(b)@15", "append(a)@30"}));
        EXPECT_EQ(h.coordinator->phase(), Phase::idle) << "the hold became the search";
        h.release();
        h.runTo(1);
        EXPECT_EQ(h.controller->calls.size(), 2u) << "nothing is committed";
    }
    {
        // A quick tap: once Super is up nothing typed is taken, and the tap still switches.
        Harness h(0.05);
        h.press();
        h.runTo(0.03);
        h.release();
        EXPECT_FALSE(h.key(keyA, 0));
        EXPECT_FALSE(h.key(keyA));
        h.runTo(1);
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "commit@50"}));
        EXPECT_FALSE(h.router->hasRegistrations());
    }
    {
        // The current application's windows are never searched.
        Harness h(0.05);
        h.press(1, RecentPanelScope::frontmostApplication(activatedProcess, "Editor", 1));
        h.runTo(0.015);
        EXPECT_FALSE(h.coordinator->isCapturingTyping());
        EXPECT_FALSE(h.key(keyA));
    }
}

TEST(RecentHoldSwitchCoordinatorTests, ASecondPressShowsOnlyAPanelTheHoldStillOwns) {
    Harness h(0.05);
    h.press();
    h.runTo(0.06);
    // The panel is taken for the search before the delay ran out: the delayed presentation shows nothing.
    h.controller->useElsewhere();
    h.runTo(0.2);
    h.press();
    EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "move(1)@200"}));
    EXPECT_EQ(h.coordinator->phase(), Phase::idle) << "the hold no longer owns the panel";
    EXPECT_FALSE(h.coordinator->isCapturingTyping());
    EXPECT_FALSE(h.router->hasRegistrations());
}

TEST(RecentHoldSwitchCoordinatorTests, EscapeOrAnotherScopeCancelsAShownHoldOnce) {
    for (const bool escape : {true, false}) {
        Harness h(0.05);
        // As in the application: the panel's session-cancelled callback stops the hold.
        h.controller->didCancel = [&h] { h.coordinator->stop(false); };
        h.press();
        h.runTo(0.2);
        ASSERT_TRUE(h.controller->visible);
        if (escape) {
            h.key(RecentHoldSwitchCoordinator::escapeKeyCode, 0);
        } else {
            h.press(1, RecentPanelScope::frontmostApplication(42, "Other", 1));
        }
        EXPECT_EQ(std::count(h.controller->calls.begin(), h.controller->calls.end(), "cancel@200"), 1) << escape;
        EXPECT_FALSE(h.controller->visible) << escape;
        EXPECT_EQ(h.coordinator->phase(), escape ? Phase::idle : Phase::preparing) << escape;
    }
}
