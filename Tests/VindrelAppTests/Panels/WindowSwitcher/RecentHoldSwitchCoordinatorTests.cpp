#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"

using namespace vindrel;
using vindrel::test_support::ScriptedWindowListRegistry;

namespace {

using Phase = RecentHoldSwitchCoordinator::Phase;
using Calls = std::vector<std::string>;

// A panel that records what the hold asks of it, stamped with the manual clock in milliseconds.
class FakeHoldController final : public RecentHoldControlling, public RecentHoldSwitcherView {
public:
    FakeHoldController(ManualExecutor& executor, std::shared_ptr<ScriptedWindowListRegistry> registry)
        : executor_(executor), registry_(std::move(registry)) {}

    void moveSelection(std::int64_t delta) override { record("move(" + std::to_string(delta) + ")"); }
    bool isRecentHoldMode(const RecentPanelScope& scope) const override {
        return visible && prepared_ && *prepared_ == scope;
    }
    void appendInlineSearchText(const std::string&) override {}
    void setDismissSearchCapture(std::function<void()>) override {}
    std::optional<DiagnosticInteraction> diagnosticInteraction() const override { return std::nullopt; }
    std::optional<WindowIdentity> selectedWindowIdentity() const override { return selected; }

    std::uint64_t presentationGeneration() const override { return generation; }
    const std::optional<RecentPanelScope>& preparedRecentHoldScope() const override { return prepared_; }
    RecentHoldSwitcherView& switcherView() override { return *this; }
    bool isPanelVisible() const override { return visible; }
    std::shared_ptr<WindowListRegistry> windowRegistryService() const override { return registry_; }

    void cancelSwitcherSession() override {
        record("cancel");
        hide();
    }
    void beginDiagnosticHold(const RecentPanelScope&, double) override {}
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
        completion(std::nullopt);
    }
    void beginInlineSearch(const std::vector<HotkeyModifier>&) override {}
    void showSourceChangedFeedback(WindowSwitcherPreparationPhase, double) override { record("sourceChanged"); }
    void showSourceVerificationTimeout(WindowSwitcherPreparationPhase, double) override { record("timeout"); }
    bool panelHoldsInputFocus() const override { return false; }

    // Someone else hides the panel (search, another shortcut, a close).
    void hide() {
        ++generation;
        visible = false;
        prepared_.reset();
    }

    TimeInterval prepareSeconds = 0.05;
    std::uint64_t generation = 7;
    bool visible = false;
    std::optional<WindowIdentity> selected;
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

// One coordinator over a fake panel, the scripted registry and the real preparation, all on one manual clock
// read from the harness's start.
struct Harness {
    explicit Harness(TimeInterval prepareSeconds = 0.05) {
        registry = std::make_shared<ScriptedWindowListRegistry>(executor.manualClock());
        controller = std::make_shared<FakeHoldController>(executor, registry);
        controller->prepareSeconds = prepareSeconds;
        coordinator = RecentHoldSwitchCoordinator::make(
            executor, [this] { return executor.manualClock().now() + uptimeLag; }, RecentHoldPreparation::make(executor),
            [](const RecentPanelScope&) { return std::vector<HotkeyModifier>{HotkeyModifier::command}; });
    }

    // A press after `commandReleases` releases of Command.
    void press(std::int64_t delta = 1, std::uint64_t commandReleases = 0) {
        const GlobalHotkeyEventContext context{ModifierReleaseSnapshot{commandReleases, 0, 0, 0},
                                               executor.manualClock().now(), true};
        coordinator->beginOrAdvance(controller, delta, RecentPanelScope::allWindows(1), context, 1);
    }
    // Runs everything due up to `seconds` after the start.
    void runTo(TimeInterval seconds) { executor.advance(start + seconds - executor.manualClock().now()); }

    ManualExecutor executor;
    const TimeInterval start = executor.manualClock().now();
    // How far the source's uptime reads ahead of the executor's clock.
    TimeInterval uptimeLag = 0;
    std::shared_ptr<ScriptedWindowListRegistry> registry;
    std::shared_ptr<FakeHoldController> controller;
    std::shared_ptr<RecentHoldSwitchCoordinator> coordinator;
};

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
        h.runTo(c.releaseAt);
        h.coordinator->modifiersReleased();
        h.runTo(2);
        EXPECT_EQ(h.controller->calls, c.expected) << c.name;
        EXPECT_EQ(h.coordinator->phase(), Phase::idle) << c.name;
        EXPECT_TRUE(h.coordinator->gestures().gestures().empty()) << c.name;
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
    h.coordinator->modifiersReleased();
    EXPECT_EQ(h.controller->calls.back(), "commit@200");
    EXPECT_EQ(h.coordinator->phase(), Phase::idle);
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
        h.coordinator->modifiersReleased();
        EXPECT_EQ(h.controller->calls.size(), 4u);
    }
    {
        // Shown: the user saw the list, so no hidden validation.
        Harness h(0.05);
        h.press();
        h.runTo(0.2);
        h.registry->preparationIsCurrent = false;
        h.coordinator->modifiersReleased();
        EXPECT_EQ(h.controller->calls.back(), "commit@200");
    }
}

TEST(RecentHoldSwitchCoordinatorTests, APreparationStillRunningAtTheCommitDeadlineTimesOutOnlyWhenHidden) {
    {
        Harness h(0.8);
        h.press();
        h.runTo(0.1);
        h.coordinator->modifiersReleased();
        h.runTo(2);
        EXPECT_EQ(h.controller->calls, (Calls{"prepare@180", "move(1)@180", "cancel@500", "timeout@500"}));
    }
    {
        // Shown at 0.18 (content ready, delay passed) and released later: the shown list commits.
        Harness h(0.8);
        h.press();
        h.runTo(0.3);
        h.coordinator->modifiersReleased();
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
        h.coordinator->modifiersReleased();
        h.runTo(1);
        EXPECT_EQ(h.controller->calls.back(), "cancel@200") << "a late release commits nothing";
    }
}

TEST(RecentHoldSwitchCoordinatorTests, APressAfterTheReleaseQueuesAGestureThatRunsAfterTheCommit) {
    Harness h(0.05);
    h.press();
    h.runTo(0.03);
    h.coordinator->modifiersReleased();
    h.runTo(0.04);
    h.press(1, 1);
    ASSERT_EQ(h.coordinator->gestures().gestures().size(), 2u);
    h.runTo(0.12);
    // The first commits when its content is ready; the queued one then prepares from there.
    EXPECT_EQ(h.controller->calls, (Calls{"prepare@50", "move(1)@50", "commit@50", "prepare@100", "move(1)@100"}));
    EXPECT_EQ(h.coordinator->phase(), Phase::ready);
    h.coordinator->modifiersReleased();
    h.runTo(1);
    EXPECT_EQ(h.controller->calls.back(), "commit@120");
    EXPECT_EQ(h.coordinator->phase(), Phase::idle);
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
        h.coordinator->modifiersReleased();
        h.runTo(2);
        EXPECT_EQ(h.controller->calls, c.expected) << c.name;
        EXPECT_EQ(h.registry->count("revalidate"), c.uptimeLag > 0 ? 0u : 1u) << c.name;
        EXPECT_EQ(h.coordinator->phase(), Phase::idle) << c.name;
    }
}
