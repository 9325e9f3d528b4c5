/*
 * Drives a sidebar panel controller against a fake window, animator and view, a scripted registry
 * and simulated screens, with time moved by hand. An animated show or hide stays open until the
 * test finishes it; its completion then settles the phase, ends the query deferral and applies
 * whatever was put off meanwhile. Tests watch the presentation phase, the window's call log and
 * frame, and the view's flags. Settings are saved straight to the repository, so the controller
 * has to be told through settingsDidChange when a test wants it to react at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "SimulatedSystem/SimulatedScreens.hpp"
#include "TemporaryDirectory.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPanelController.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPerformanceTelemetry.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using test_support::ScriptedWindowListRegistry;
using test_support::SimulatedScreens;

namespace {

using Mode = SidebarPresentationStateMachine::Mode;
using Source = SidebarPresentationStateMachine::Source;
using Phase = SidebarPresentationStateMachine::Phase;
using Settled = SidebarPresentationStateMachine::Settled;
using Transitioning = SidebarPresentationStateMachine::Transitioning;

// Logs calls in the order they arrive, so tests can check both what the controller did and that it
// did nothing. The getters are not logged.
class FakeWindow final : public SidebarPanelWindow {
public:
    WindowFrame frame() const override { return frame_; }
    void setFrame(const WindowFrame& frame, bool display) override {
        frame_ = frame;
        // Moves and orderOut raise the revision, while ordering the window front or changing key
        // state leaves it alone.
        ++revision_;
        calls.push_back(display ? "setFrame+display" : "setFrame");
    }
    void orderFrontRegardless() override {
        visible_ = true;
        calls.push_back("orderFront");
    }
    void makeKeyAndOrderFront() override {
        visible_ = true;
        key_ = true;
        calls.push_back("makeKey");
    }
    void orderOut() override {
        visible_ = false;
        key_ = false;
        ++revision_;
        calls.push_back("orderOut");
    }
    void resignKey() override {
        key_ = false;
        calls.push_back("resignKey");
    }
    bool isVisible() const override { return visible_; }
    bool isKey() const override { return key_; }
    // The frame is left alone, so the test without screens can expect the window to keep the one
    // it had.
    void center() override { calls.push_back("center"); }
    void layoutIfNeeded() override { calls.push_back("layout"); }
    void displayIfNeeded() override { calls.push_back("display"); }
    std::uint64_t frameRevision() const override { return revision_; }

    std::vector<std::string> calls;

private:
    // Differs from the frames the tests expect, so a match proves that the window was placed.
    WindowFrame frame_{0, 0, 340, 720};
    bool visible_ = false;
    bool key_ = false;
    std::uint64_t revision_ = 0;
};

// Keeps every animation until the test ends it; ending one moves the window and queues the completion, as the
// real animator does.
class FakeAnimator final : public SidebarWindowAnimating {
public:
    struct Animation {
        std::shared_ptr<SidebarPanelWindow> window;
        WindowFrame frame;
        double duration;
        SidebarTimingFunction timing;
        std::function<void()> completion;
    };
    explicit FakeAnimator(ManualExecutor& executor) : executor_(executor) {}

    // Stores the request and moves nothing, which holds the controller in its transitioning phase
    // for as long as a test needs.
    void animate(const std::shared_ptr<SidebarPanelWindow>& window, const WindowFrame& frame, double duration,
                 SidebarTimingFunction timing, std::function<void()> completion) override {
        animations.push_back({window, frame, duration, timing, std::move(completion)});
    }
    // Lets the animation's time pass, moves the window and runs the queued completion.
    void finish(std::size_t index) {
        // The reference must not be used after runUntilIdle: the completion may start another
        // animation, and growing the vector can move its elements. An index past the end throws.
        Animation& animation = animations.at(index);
        executor_.advance(animation.duration);
        // The window reaches its final frame before the completion runs, so the completion can
        // still correct that frame, as after a screen or list change.
        animation.window->setFrame(animation.frame, true);
        executor_.post(animation.completion);
        executor_.runUntilIdle();
    }
    // Picks the newest animation at the time of the call. With none stored the index wraps to a
    // huge value and at() throws instead of reading stray memory.
    void finishLast() { finish(animations.size() - 1); }

    std::vector<Animation> animations;

private:
    ManualExecutor& executor_;
};

// Stands in for the list view and records what it is told. The controller's callbacks, such as
// requestCollapseSidebar, come from the base class and are fired by the tests as user input would.
class FakeView final : public SidebarViewControlling {
public:
    const std::vector<SidebarListRow>& rows() const override { return rowList; }
    bool isIconOnly() const override { return iconOnly; }
    void setIconOnly(bool value) override {
        // Runs before the unchanged check, so the hook also sees calls that repeat the current
        // mode.
        if (onIconOnly) onIconOnly(value);
        if (value == iconOnly) return;
        iconOnly = value;
        // Entering the strip disarms the exit collapse, so a test that finds it armed later knows
        // it was set again.
        if (value) pointerExitCollapseArmed = false;
        calls.push_back(value ? "iconOnly" : "expandedList");
        // When the controller itself switches the mode, this calls back into it before its own
        // call has returned, so it must cope with that re-entry.
        raise(contentSizeDidChange);
    }
    void refreshRows(bool preserveSelection, bool requestsSnapshotRefresh) override {
        calls.push_back(std::string("refresh(") + (preserveSelection ? "keep" : "reset") +
                        (requestsSnapshotRefresh ? ",request)" : ")"));
        // The row list stays as it is and no size change is raised; tests bring new rows through
        // replaceRows.
        hasLoadedRows = true;
    }
    void loadViewIfNeeded() override { calls.push_back("loadView"); }
    void deselectAll() override { calls.push_back("deselect"); }
    void makeTableFirstResponder() override { calls.push_back("firstResponder"); }
    void beginReveal(double width, SidebarScreenEdge, bool keepsLeading) override {
        reveal = width;
        revealKeepsLeading = keepsLeading;
    }
    void endReveal() override {
        // Counted because the reveal field alone cannot show that a reveal which began and ended
        // inside one call was closed.
        reveal.reset();
        ++endReveals;
    }

    // Rows a snapshot brings; changing them raises the size change as a refresh would.
    void replaceRows(std::vector<SidebarListRow> rows) {
        rowList = std::move(rows);
        raise(contentSizeDidChange);
    }

    std::vector<SidebarListRow> rowList;
    bool iconOnly = false;
    std::function<void(bool)> onIconOnly;
    std::optional<double> reveal;
    bool revealKeepsLeading = false;
    int endReveals = 0;
    std::vector<std::string> calls;
};

std::vector<SidebarListRow> headerAndWindows(int count) {
    std::vector<SidebarListRow> rows{SidebarListRow::header("Terminal")};
    for (int index = 0; index < count; ++index) rows.push_back(SidebarListRow::window(WindowItem{}));
    return rows;
}

bool contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The animator keeps a reference to the executor, so the executor is declared first. The
// controller comes last and is destroyed first, while the objects it was given still exist.
struct SidebarPanelControllerTests : ::testing::Test {
    test_support::TemporaryDirectory folder;
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::shared_ptr<AppSettingsRepository> settings =
        std::make_shared<AppSettingsRepository>(SettingsStore(ApplicationPaths(folder / "support")), center);
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedWindowListRegistry> registry = std::make_shared<ScriptedWindowListRegistry>(executor->clock());
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::shared_ptr<FakeAnimator> animator = std::make_shared<FakeAnimator>(*executor);
    std::shared_ptr<FakeView> view = std::make_shared<FakeView>();
    std::shared_ptr<SimulatedScreens> screens = std::make_shared<SimulatedScreens>(*executor);
    // Reached through a lambda on the fixture, so the controller gets the value at the time it
    // asks.
    bool reducesMotion = false;
    std::optional<std::string> widthVariable;
    std::unique_ptr<SidebarPanelController> controller;

    // One 1440 x 900 screen (display 1), the pointer in its middle, at 100 s of uptime.
    SidebarPanelControllerTests() {
        screens->setScreens({SimulatedScreens::screen({0, 0, 1440, 900}, 1, true)});
        screens->movePointer(700, 450);
        executor->advance(100);
    }

    // Calling it again builds the new controller before the old one is destroyed, and the window,
    // view and animator carry over with their state. Tests that need a hidden window replace or
    // hide it first.
    SidebarPanelController& make(std::shared_ptr<DiagnosticCaptureController> capture = nullptr) {
        SidebarPanelController::Dependencies dependencies;
        dependencies.capture = std::move(capture);
        dependencies.window = window;
        dependencies.view = view;
        dependencies.animator = animator;
        dependencies.screens = screens;
        dependencies.executor = executor;
        dependencies.reducesMotion = [this] { return reducesMotion; };
        dependencies.widthVariable = [this] { return widthVariable; };
        controller = std::make_unique<SidebarPanelController>(settings, registry, [] {}, [] {}, [] {},
                                                              std::move(dependencies));
        return *controller;
    }
    // Saves without calling settingsDidChange, so the new mode takes effect the next time the
    // controller consults it, for example at the next collapse.
    void setInactiveMode(SidebarInactiveMode mode) {
        AppSettings changed = settings->current();
        changed.sidebarInactiveMode = mode;
        settings->save(changed, false);
    }
    Phase phase() const { return controller->presentation().phase(); }
    // Leaves the sidebar settled and expanded with its exit collapse armed. It needs motion
    // enabled, since reduced motion stores no animation to finish.
    void revealFromEdge() {
        controller->showSidebarFromEdgeReveal();
        animator->finishLast();
    }
};

// The expanded empty list on the 1440-point screen: 202 wide, 166 tall, centred at the right edge.
constexpr WindowFrame expandedFrame{1238, 367, 202, 166};
// The strip is 44 points wide and 52 high when empty: x is 1440 - 44 = 1396 and y is (900 - 52) /
// 2 = 424.
constexpr WindowFrame iconStripFrame{1396, 424, 44, 52};

}  // namespace

// Stops halfway through the reveal to look at the state that belongs to the animation, then
// finishes it and checks that the same state is gone.
TEST_F(SidebarPanelControllerTests, EdgeRevealAnimatesFromAStripWithoutActivatingAndArmsTheExitCollapse) {
    make();
    controller->showSidebarFromEdgeReveal();

    EXPECT_EQ(phase(), Phase(Transitioning{Mode::hidden, Mode::expanded}));
    // The frame, layout and drawing come before orderFront, so the window appears with its content
    // ready; makeKey is absent because an edge reveal must not take the keyboard.
    const std::vector<std::string> expectedCalls{"setFrame", "layout", "display", "orderFront"};
    EXPECT_EQ(window->calls, expectedCalls);
    EXPECT_FALSE(window->isKey());
    ASSERT_EQ(animator->animations.size(), 1u);
    EXPECT_EQ(animator->animations[0].frame, expandedFrame);
    EXPECT_EQ(animator->animations[0].duration, 0.07);
    EXPECT_EQ(animator->animations[0].timing, SidebarTimingFunction::sidebarExpand);
    // The view is told the final width, 202 points, while the window itself is still a narrow
    // strip.
    EXPECT_EQ(view->reveal, 202);
    EXPECT_EQ(registry->activeDeferralLeases, 1);
    EXPECT_FALSE(view->pointerExitCollapseArmed);
    EXPECT_EQ(controller->presentation().source(), Source::edgeReveal);
    // Rows not loaded yet: refreshed once, from scratch.
    EXPECT_TRUE(contains(view->calls, "refresh(reset)"));

    animator->finishLast();
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    EXPECT_EQ(window->frame(), expandedFrame);
    EXPECT_TRUE(view->pointerExitCollapseArmed);
    EXPECT_FALSE(view->reveal);
    EXPECT_EQ(registry->activeDeferralLeases, 0);
    EXPECT_FALSE(controller->holdsQueryDeferral());
}

TEST_F(SidebarPanelControllerTests, EdgeRevealOverPreloadedRowsSkipsTheRefreshAndStartsFromTheRightEdgeStrip) {
    make();
    controller->prepareForEdgeReveal();
    const std::vector<std::string> preload{"loadView", "refresh(reset)"};
    EXPECT_EQ(view->calls, preload);
    // Rows already loaded for this display make the second call a no-op.
    controller->prepareForEdgeReveal();
    EXPECT_EQ(view->calls, preload);

    // Rows loaded for the pointer's display are reused by the next reveal there.
    controller->showSidebarIcons(false);
    controller->hidePanel(false);
    controller->prepareForEdgeReveal();
    view->calls.clear();
    controller->showSidebarFromEdgeReveal();
    EXPECT_FALSE(contains(view->calls, "refresh(reset)"));
    // The starting strip is the expanded frame cut to one point at the right edge, x = 1440 - 1.
    EXPECT_EQ(window->frame(), (WindowFrame{1439, 367, 1, 166}));
}

// A deliberate show makes the window key, focuses the list and skips the animation, in contrast to
// the edge reveal.
TEST_F(SidebarPanelControllerTests, DirectShowSettlesAtOnceActivatesAndSuppressesCollapse) {
    make();
    controller->showSidebar(true, false, false, Source::direct, true);

    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    EXPECT_EQ(window->frame(), expandedFrame);
    EXPECT_TRUE(window->isKey());
    EXPECT_TRUE(contains(view->calls, "firstResponder"));
    EXPECT_TRUE(animator->animations.empty());
    EXPECT_TRUE(controller->presentation().suppressesAutomaticCollapse());
    EXPECT_FALSE(view->pointerExitCollapseArmed);

    // Suppressed: pointer exits and collapses are refused until another window comes forward.
    setInactiveMode(SidebarInactiveMode::icons);
    screens->movePointer(10, 10);
    view->requestCollapseSidebar();
    controller->collapseSidebar();
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    // Lifts the suppression, and with the pointer still at (10, 10), outside the panel, the
    // collapse refused before now starts.
    controller->settleTransientPresentation();
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::icons}));
}

TEST_F(SidebarPanelControllerTests, IconStripIsSetDirectlyAndHoverExpandsItKeepingTheIconsInView) {
    make();
    controller->showSidebarIcons(false);
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    EXPECT_EQ(window->frame(), iconStripFrame);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isKey());
    EXPECT_TRUE(view->iconOnly);
    EXPECT_TRUE(animator->animations.empty());

    // No expansion while a button is held.
    screens->setButtonPressed(true);
    view->requestExpandSidebar();
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    screens->setButtonPressed(false);

    view->requestExpandSidebar();
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::icons, Mode::expanded}));
    EXPECT_FALSE(view->iconOnly);
    ASSERT_EQ(animator->animations.size(), 1u);
    EXPECT_EQ(animator->animations[0].frame, expandedFrame);
    EXPECT_TRUE(view->revealKeepsLeading);
    EXPECT_EQ(controller->presentation().source(), Source::direct);
    animator->finishLast();
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));

    // Hover only expands the strip.
    view->requestExpandSidebar();
    // The count stays at one: a second request on an expanded sidebar starts nothing.
    EXPECT_EQ(animator->animations.size(), 1u);
}

TEST_F(SidebarPanelControllerTests, CollapseReturnsToTheIconStripOrHidesByTheInactiveMode) {
    setInactiveMode(SidebarInactiveMode::icons);
    make();
    revealFromEdge();
    controller->collapseSidebar();
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::icons}));
    ASSERT_EQ(animator->animations.size(), 2u);
    EXPECT_EQ(animator->animations[1].frame, iconStripFrame);
    EXPECT_EQ(animator->animations[1].duration, 0.06);
    EXPECT_EQ(animator->animations[1].timing, SidebarTimingFunction::linear);
    // The list stays laid out until the strip has its final width.
    EXPECT_FALSE(view->iconOnly);
    animator->finishLast();
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    EXPECT_TRUE(view->iconOnly);
    // The clock moved 0.06 s during the collapse, so equality with the present time shows that the
    // dismissal is stamped at the end of the animation.
    EXPECT_EQ(controller->lastDismissedAt(), executor->clock().now());

    setInactiveMode(SidebarInactiveMode::hidden);
    view->requestExpandSidebar();
    animator->finishLast();
    controller->collapseSidebar();
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::hidden}));
    // Hiding shrinks to a one-point strip at the edge but keeps the expanded height, while
    // collapsing to icons takes the strip's own frame.
    EXPECT_EQ(animator->animations.back().frame, (WindowFrame{1439, 367, 1, 166}));
    animator->finishLast();
    EXPECT_EQ(phase(), Phase(Settled{Mode::hidden}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SidebarPanelControllerTests, ReturningToTheInactiveModeKeepsOrBringsBackTheStripElseHides) {
    setInactiveMode(SidebarInactiveMode::icons);
    make();
    // A strip on screen stays as it is.
    controller->showSidebarIcons(false);
    window->calls.clear();
    controller->returnToInactiveMode();
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    EXPECT_TRUE(window->calls.empty());

    // Expanding under the pointer: the strip at once, and the expansion's end changes nothing.
    view->requestExpandSidebar();
    ASSERT_EQ(phase(), Phase(Transitioning{Mode::icons, Mode::expanded}));
    // A copy of the pending completion, to be run after the expansion has been overtaken.
    const std::function<void()> expansionEnd = animator->animations.back().completion;
    controller->returnToInactiveMode();
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    EXPECT_EQ(window->frame(), iconStripFrame);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(view->iconOnly);
    EXPECT_FALSE(controller->holdsQueryDeferral());
    // Posted by hand instead of through finish, which would also move the window and hide whether
    // the completion did.
    executor->post(expansionEnd);
    executor->runUntilIdle();
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    EXPECT_EQ(window->frame(), iconStripFrame);

    // Hidden, or dismissed with its own keys while expanded: the strip comes back.
    controller->hidePanel(false);
    controller->returnToInactiveMode();
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    EXPECT_TRUE(window->isVisible());
    controller->showSidebar(true, false, false, Source::direct, true);
    view->requestHideSidebar();
    // The show above asked for automatic collapse to be suppressed, yet the user's own dismissal
    // goes through and leads to the strip.
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    EXPECT_EQ(window->frame(), iconStripFrame);

    // With no strip in the settings the sidebar hides, animated.
    setInactiveMode(SidebarInactiveMode::hidden);
    controller->showSidebar(true, false, false, Source::direct, false);
    controller->returnToInactiveMode();
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::hidden}));
    animator->finishLast();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SidebarPanelControllerTests, AScreenChangeMovesTheShownPanelAtOnceOrWhenItsAnimationEnds) {
    setInactiveMode(SidebarInactiveMode::icons);
    make();
    controller->showSidebarIcons(false);
    // A panel starts reserving 24 points at the right edge.
    ScreenInfo reserved = SimulatedScreens::screen({0, 0, 1440, 900}, 1, true);
    reserved.visibleFrame = {0, 0, 1416, 900};
    screens->setScreens({reserved});
    controller->screenParametersDidChange();
    // x follows the visible frame: 1416 - 44 = 1372.
    EXPECT_EQ(window->frame(), (WindowFrame{1372, 424, 44, 52}));

    // It goes again while the sidebar expands: the expanded frame is for the screen as it is at the end.
    view->requestExpandSidebar();
    screens->setScreens({SimulatedScreens::screen({0, 0, 1440, 900}, 1, true)});
    // The running animation still aims at the 1416-point area: 0.14 x 1416 = 198.24, rounded
    // outward to x 1217 and width 199. The completion has to place the window again for 1440
    // points to reach the expected frame.
    controller->screenParametersDidChange();
    animator->finishLast();
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    EXPECT_EQ(window->frame(), expandedFrame);

    // Hidden, nothing moves.
    controller->hidePanel(false);
    window->calls.clear();
    controller->screenParametersDidChange();
    EXPECT_TRUE(window->calls.empty());
}

TEST_F(SidebarPanelControllerTests, HidingAnInvisibleOrWindowlessPanelSettlesAtOnce) {
    make();
    controller->hidePanel(true);
    EXPECT_EQ(phase(), Phase(Settled{Mode::hidden}));
    EXPECT_TRUE(animator->animations.empty());
    // The window is ordered out even though it was not visible; what is skipped is the animation.
    EXPECT_TRUE(contains(window->calls, "orderOut"));

    // From here the controller gets a null window and must still keep its phase in step, without
    // an animation to wait for.
    window.reset();
    make();
    controller->showSidebar(true, false, false, Source::direct, false);
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    controller->hidePanel(true);
    EXPECT_EQ(phase(), Phase(Settled{Mode::hidden}));
    // With no window there is no frame to report, so the optional is empty.
    EXPECT_FALSE(controller->targetWindowFrame());
}

TEST_F(SidebarPanelControllerTests, ANewerAnimationMakesTheFirstCompletionInertAndTheLeaseEndsOnce) {
    make();
    controller->showSidebarFromEdgeReveal();
    controller->hidePanel(true);
    ASSERT_EQ(animator->animations.size(), 2u);
    // The hide takes over the lease the reveal opened, so a second one is not requested and the
    // first completion must not release it.
    EXPECT_EQ(registry->count("deferQueries"), 1u);
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::hidden}));

    // The reveal's completion arrives late: it must not arm the exit collapse or end the lease.
    animator->finish(0);
    EXPECT_FALSE(view->pointerExitCollapseArmed);
    EXPECT_EQ(registry->activeDeferralLeases, 1);
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::hidden}));

    animator->finish(1);
    EXPECT_EQ(registry->activeDeferralLeases, 0);
    EXPECT_EQ(phase(), Phase(Settled{Mode::hidden}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SidebarPanelControllerTests, ImmediateHideDuringAnAnimationOrdersOutAndDisarmsItsCompletion) {
    make();
    controller->showSidebarFromEdgeReveal();
    const std::uint64_t generation = controller->animationGeneration();
    controller->hidePanel(false);
    // An immediate hide starts no animation but still raises the generation, which sets the
    // pending completion apart from the current state.
    EXPECT_EQ(controller->animationGeneration(), generation + 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(phase(), Phase(Settled{Mode::hidden}));
    EXPECT_EQ(registry->activeDeferralLeases, 0);
    EXPECT_FALSE(view->reveal);

    // Cleared so that the log below holds just what finishing the overtaken animation causes.
    window->calls.clear();
    animator->finish(0);
    // The fake animator itself moved the window; the controller adds nothing.
    const std::vector<std::string> onlyTheAnimatorsMove{"setFrame+display"};
    EXPECT_EQ(window->calls, onlyTheAnimatorsMove);
    EXPECT_FALSE(view->pointerExitCollapseArmed);
    EXPECT_EQ(registry->activeDeferralLeases, 0);
    EXPECT_EQ(phase(), Phase(Settled{Mode::hidden}));
}

TEST_F(SidebarPanelControllerTests, ReducedMotionCompletesEveryStepBeforeReturning) {
    reducesMotion = true;
    setInactiveMode(SidebarInactiveMode::icons);
    make();
    controller->showSidebarFromEdgeReveal();
    EXPECT_TRUE(animator->animations.empty());
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    EXPECT_EQ(window->frame(), expandedFrame);
    EXPECT_TRUE(view->pointerExitCollapseArmed);
    // No animation runs, so there is nothing to hold queries back for; the reveal is still ended
    // once, to restore the view.
    EXPECT_EQ(registry->count("deferQueries"), 0u);
    EXPECT_EQ(view->endReveals, 1);

    // A pointer exit collapses within the same call; the collapse's completion (icon-only mode) runs after the
    // frame is set, the reveal ended and the mode settled.
    std::optional<Phase> phaseAtCompletion;
    std::optional<WindowFrame> frameAtCompletion;
    int endRevealsAtCompletion = 0;
    view->onIconOnly = [&](bool on) {
        // The hook fires for both values; leaving icon-only mode is skipped so that the captured
        // state is that of the collapse.
        if (!on) return;
        phaseAtCompletion = phase();
        frameAtCompletion = window->frame();
        endRevealsAtCompletion = view->endReveals;
    };
    screens->movePointer(10, 10);
    view->requestCollapseSidebar();
    EXPECT_EQ(phaseAtCompletion, Phase(Settled{Mode::icons}));
    EXPECT_EQ(frameAtCompletion, iconStripFrame);
    // One for the show and one for the collapse, so the reveal was already closed when the
    // completion ran.
    EXPECT_EQ(endRevealsAtCompletion, 2);
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    EXPECT_TRUE(view->iconOnly);
    EXPECT_EQ(window->frame(), iconStripFrame);

    controller->hidePanel(true);
    EXPECT_EQ(phase(), Phase(Settled{Mode::hidden}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SidebarPanelControllerTests, SizeChangesAndPointerExitsDuringAnAnimationAreAppliedAtItsEnd) {
    setInactiveMode(SidebarInactiveMode::icons);
    make();
    controller->showSidebarFromEdgeReveal();
    view->replaceRows(headerAndWindows(3));
    // The running animation keeps its 166-point target; the new rows are noted now and measured at
    // the end.
    EXPECT_TRUE(controller->presentation().hasDeferredContentSizeUpdate());
    animator->finishLast();
    // 22 for the header, 3 x 28 for the windows and 16 around them make 122; y is (900 - 122) / 2
    // = 389.
    EXPECT_EQ(window->frame(), (WindowFrame{1238, 389, 202, 122}));

    controller->collapseSidebar();
    animator->finishLast();
    view->requestExpandSidebar();
    ASSERT_EQ(phase(), Phase(Transitioning{Mode::icons, Mode::expanded}));
    // The pointer leaves while the strip widens: the collapse waits for the animation.
    screens->movePointer(10, 10);
    view->requestCollapseSidebar();
    EXPECT_TRUE(controller->presentation().hasDeferredPointerExitCollapse());
    // Finishing the expansion starts the deferred collapse from within its completion, so the next
    // finishLast acts on a new animation.
    animator->finishLast();
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::icons}));

    // With the pointer back inside when the animation ends, the exit is ignored and re-armed.
    animator->finishLast();
    view->requestExpandSidebar();
    view->requestCollapseSidebar();
    // Inside the frame, which spans x 1238 to 1440 and y 389 to 511.
    screens->movePointer(1300, 450);
    animator->finishLast();
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    EXPECT_TRUE(view->pointerExitCollapseArmed);

    // A size change while hidden does nothing.
    controller->hidePanel(false);
    window->calls.clear();
    view->replaceRows(headerAndWindows(1));
    EXPECT_TRUE(window->calls.empty());
}

TEST_F(SidebarPanelControllerTests, PointerLeavingTheEdgeWithoutEnteringCollapsesAfterTheDelay) {
    setInactiveMode(SidebarInactiveMode::icons);
    make();
    revealFromEdge();
    // x 1200 is left of the panel's edge at 1238, and the pointer has not been inside since the
    // reveal, so the collapse is delayed rather than started at once.
    controller->sidebarPointerDidMove(false, {1200, 450});
    EXPECT_TRUE(controller->hasEdgeExitCollapseTask());
    // Together the two steps of 0.4 and 0.1 s place the delay above 0.4 and at or below 0.5 s.
    executor->advance(0.4);
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    executor->advance(0.1);
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::icons}));
    // The finished task stays stored until something clears it, and no second one is scheduled meanwhile.
    EXPECT_TRUE(controller->hasEdgeExitCollapseTask());
    animator->finishLast();
    view->requestExpandSidebar();
    animator->finishLast();
    controller->sidebarPointerDidMove(false, {1200, 450});
    EXPECT_EQ(executor->pendingCount(), 0u);
    // Hiding clears it.
    controller->hidePanel(false);
    EXPECT_FALSE(controller->hasEdgeExitCollapseTask());
}

TEST_F(SidebarPanelControllerTests, EachCancellerOfTheDelayedEdgeCollapseKeepsThePanel) {
    const struct {
        const char* name;
        // Receives the fixture so that it reaches the controller of the current round, which does
        // not exist yet when the table is built.
        std::function<void(SidebarPanelControllerTests&)> act;
        Mode expected;
    } cases[] = {
        {"pointer enters", [](auto& t) { t.view->pointerDidEnterSidebar(); }, Mode::expanded},
        {"back at the edge", [](auto& t) { t.controller->sidebarPointerDidMove(true, {1439, 100}); }, Mode::expanded},
        {"context menu", [](auto& t) { t.view->contextMenuWillOpen(); }, Mode::expanded},
        {"hidden", [](auto& t) { t.controller->hidePanel(false); }, Mode::hidden},
        {"pointer inside when the time is up", [](auto& t) { t.screens->movePointer(1300, 450); }, Mode::expanded},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Destroying a controller does not take its window off the screen, so a new hidden window
        // is used for each round.
        window = std::make_shared<FakeWindow>();
        make();
        revealFromEdge();
        // The pointer has to be outside when the delay ends, otherwise its position alone would
        // keep the panel and mask what the canceller did; the last case relies on just that.
        screens->movePointer(1200, 450);
        controller->sidebarPointerDidMove(false, {1200, 450});
        // A second report schedules nothing more.
        controller->sidebarPointerDidMove(false, {1100, 450});
        EXPECT_EQ(executor->pendingCount(), 1u);
        testCase.act(*this);
        // Long enough for an uncancelled collapse to start, which would show as a transition
        // below.
        executor->advance(0.5);
        EXPECT_EQ(controller->presentation().mode(), testCase.expected);
        EXPECT_FALSE(controller->presentation().isTransitioning());
        controller.reset();
    }
}

TEST_F(SidebarPanelControllerTests, EdgeReportsCollapseAfterTheyEnteredAndAreIgnoredForADirectShow) {
    make();
    revealFromEdge();
    controller->sidebarPointerDidMove(false, {1300, 450});  // inside
    EXPECT_TRUE(controller->presentation().pointerHasEnteredPanel());
    // Leaving while touching the edge keeps it.
    controller->sidebarPointerDidMove(true, {1439, 100});
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    // Having entered, the pointer collapses the panel at once on leaving, without the delay used
    // when it never came in.
    controller->sidebarPointerDidMove(false, {1200, 450});
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::hidden}));
    animator->finishLast();

    // A direct show ignores edge reports, so the same point that collapsed the panel above now
    // changes nothing.
    controller->showSidebar(false, true, false, Source::direct, false);
    controller->sidebarPointerDidMove(false, {1200, 450});
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    EXPECT_FALSE(controller->hasEdgeExitCollapseTask());

    // While hidden a report only updates the edge flag.
    controller->hidePanel(false);
    controller->sidebarPointerDidMove(true, {1439, 100});
    EXPECT_TRUE(controller->presentation().pointerIsAtRevealEdge());
    EXPECT_EQ(phase(), Phase(Settled{Mode::hidden}));
}

TEST_F(SidebarPanelControllerTests, OpenContextMenusHoldTheCollapseUntilTheLastOneCloses) {
    make();
    revealFromEdge();
    view->contextMenuWillOpen();
    view->contextMenuWillOpen();
    // The view, an edge report and a direct call each ask for a collapse while two menus are open;
    // one close still leaves a depth of 1.
    screens->movePointer(10, 10);
    view->requestCollapseSidebar();
    controller->sidebarPointerDidMove(false, {10, 10});
    controller->collapseSidebar();
    view->contextMenuDidClose();
    EXPECT_EQ(controller->presentation().transientInteractionDepth(), 1);
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));

    // Closing the last one with the pointer inside re-arms the exit collapse.
    screens->movePointer(1300, 450);
    // Cleared by hand so that finding it set proves the close re-armed it.
    view->pointerExitCollapseArmed = false;
    view->contextMenuDidClose();
    EXPECT_TRUE(view->pointerExitCollapseArmed);
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));

    // An unmatched close is harmless; closing with the pointer outside collapses at once.
    view->contextMenuDidClose();
    // The depth stops at 0. At -1 the next opening would bring it to 0 and the open menu would no
    // longer hold the collapse.
    EXPECT_EQ(controller->presentation().transientInteractionDepth(), 0);
    view->contextMenuWillOpen();
    screens->movePointer(10, 10);
    view->contextMenuDidClose();
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::hidden}));
}

TEST_F(SidebarPanelControllerTests, InactiveModeChangesReconcileThePanel) {
    make();
    // Hidden to icons while hidden: the strip appears.
    setInactiveMode(SidebarInactiveMode::icons);
    controller->settingsDidChange(true);
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));
    EXPECT_EQ(window->frame(), iconStripFrame);

    // Icons to hidden hides even an expanded sidebar at once.
    view->requestExpandSidebar();
    animator->finishLast();
    setInactiveMode(SidebarInactiveMode::hidden);
    controller->settingsDidChange(true);
    // Checked without finishing an animation, as the switch to hidden takes effect within the
    // call.
    EXPECT_EQ(phase(), Phase(Settled{Mode::hidden}));
    EXPECT_FALSE(window->isVisible());

    // Hidden to icons while expanded: nothing changes but the list.
    controller->showSidebar(false, false, false, Source::direct, false);
    setInactiveMode(SidebarInactiveMode::icons);
    view->calls.clear();
    controller->settingsDidChange(true);
    EXPECT_EQ(phase(), Phase(Settled{Mode::expanded}));
    // One refresh that keeps the selection, and no further call that would switch the list's form.
    EXPECT_EQ(view->calls, std::vector<std::string>{"refresh(keep)"});
}

TEST_F(SidebarPanelControllerTests, AnEdgeChangeMovesTheVisiblePanelWithoutAnimation) {
    make();
    controller->showSidebar(false, false, false, Source::direct, false);
    AppSettings changed = settings->current();
    changed.sidebarScreenEdge = SidebarScreenEdge::left;
    settings->save(changed, false);
    controller->settingsDidChange(true);
    EXPECT_EQ(window->frame(), (WindowFrame{0, 367, 202, 166}));
    EXPECT_TRUE(animator->animations.empty());
    EXPECT_EQ(view->currentSettings.sidebarScreenEdge, SidebarScreenEdge::left);
}

TEST_F(SidebarPanelControllerTests, FramesFollowTheWidthVariableTheScreenAndTheList) {
    // Without a usable variable the width is 0.14 of the screen's, held between 180 and 220: 1000
    // gives 140 and so 180, 2000 gives 280 and so 220. The 60 windows need 22 + 1680 + 16 = 1718
    // points and are cut to 900 - 24 = 876.
    const struct {
        const char* name;
        std::optional<std::string> variable;
        double screenWidth;
        std::vector<SidebarListRow> rows;
        Mode mode;
        WindowFrame expected;
    } cases[] = {
        {"300 clamps to 220", "300", 1440, {}, Mode::expanded, {1220, 367, 220, 166}},
        {"150 clamps to 180", "150", 1440, {}, Mode::expanded, {1260, 367, 180, 166}},
        {"leading space ignored", " 200", 1440, {}, Mode::expanded, expandedFrame},
        {"word ignored", "wide", 1440, {}, Mode::expanded, expandedFrame},
        {"nan ignored", "nan", 1440, {}, Mode::expanded, expandedFrame},
        {"inf ignored", "inf", 1440, {}, Mode::expanded, expandedFrame},
        {"overflow ignored", "1e400", 1440, {}, Mode::expanded, expandedFrame},
        {"never the strip", "300", 1440, {}, Mode::icons, iconStripFrame},
        {"1000 wide gives 180", {}, 1000, {}, Mode::expanded, {820, 367, 180, 166}},
        {"2000 wide gives 220", {}, 2000, {}, Mode::expanded, {1780, 367, 220, 166}},
        {"header and three windows", {}, 1440, headerAndWindows(3), Mode::expanded, {1238, 389, 202, 122}},
        {"tall list capped and centred", {}, 1440, headerAndWindows(60), Mode::expanded, {1238, 12, 202, 876}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        widthVariable = testCase.variable;
        screens->setScreens({SimulatedScreens::screen({0, 0, testCase.screenWidth, 900}, 1, true)});
        // Set directly rather than through replaceRows, so the controller of the previous round is
        // not sent a size change.
        view->rowList = testCase.rows;
        make();
        if (testCase.mode == Mode::icons) {
            controller->showSidebarIcons(false);
        } else {
            controller->showSidebar(false, false, false, Source::direct, false);
        }
        EXPECT_EQ(window->frame(), testCase.expected);
    }
}

TEST_F(SidebarPanelControllerTests, ADisconnectedDisplayGivesWayToThePointersScreenThenTheMainOne) {
    screens->setScreens({SimulatedScreens::screen({0, 0, 1440, 900}, 1, true),
                         SimulatedScreens::screen({1440, 0, 1000, 800}, 2, false)});
    screens->movePointer(1900, 400);
    make();
    controller->showSidebar(false, false, false, Source::direct, false);
    EXPECT_EQ(controller->targetDisplayID(), 2u);
    EXPECT_EQ(view->targetDisplayID, 2u);
    // The second screen ends at 2440 and is 800 high: 0.14 x 1000 is raised to 180, x is 2440 -
    // 180 = 2260 and y is (800 - 166) / 2 = 317.
    EXPECT_EQ(window->frame(), (WindowFrame{2260, 317, 180, 166}));

    screens->setScreens({SimulatedScreens::screen({0, 0, 1440, 900}, 1, true),
                         SimulatedScreens::screen({-1000, 0, 1000, 800}, 3, false)});
    screens->movePointer(-500, 400);
    // Display 2 is gone, so the pointer's screen is used; it ends at x 0, which puts the panel at
    // -180.
    EXPECT_EQ(controller->targetWindowFrame(), (WindowFrame{-180, 317, 180, 166}));
    screens->movePointer(5000, 5000);
    // (5000, 5000) is on neither screen, which leaves the main one.
    EXPECT_EQ(controller->targetWindowFrame(), expandedFrame);

    // No screen at all: the window is centred and keeps its frame.
    screens->setScreens({});
    window->calls.clear();
    // Asking for the target frame is itself what centres the window here, so the getter has a side
    // effect when no screen exists.
    EXPECT_EQ(controller->targetWindowFrame(), window->frame());
    EXPECT_EQ(window->calls, std::vector<std::string>{"center"});
}

TEST_F(SidebarPanelControllerTests, EdgeRevealWhileVisibleOnlyLogsAndPresentationsLogTheirTiming) {
    auto sink = std::make_shared<CapturingLogSink>();
    Logger::setSink(sink);
    SidebarPerformanceTelemetry::channel().setVerboseForTesting(true);
    make();
    controller->showSidebarIcons(false);
    sink->clear();
    controller->showSidebarFromEdgeReveal();
    EXPECT_EQ(sink->messages(), std::vector<std::string>{"Ignored edge reveal while sidebar is already visible"});
    EXPECT_TRUE(animator->animations.empty());
    EXPECT_EQ(phase(), Phase(Settled{Mode::icons}));

    controller->hidePanel(false);
    make();
    sink->clear();
    controller->showSidebarFromEdgeReveal();
    const std::vector<std::string> messages = sink->messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Showing sidebar from edge reveal: frame={{1238, 367}, {202, 166}}");
    // Idle is -1.0 because this new controller has not dismissed anything yet, and the stages take
    // 0.0 as the manual clock stands still during the call.
    EXPECT_EQ(messages[1],
              "event=present-return idle=-1.0 total=0.0 data=0.0 placement=0.0 frame=0.0 layout=0.0 display=0.0 "
              "order=0.0");
    animator->finishLast();
    // The elapsed figure is compared by its first digits alone, since subtracting clock values
    // need not give exactly 0.07.
    EXPECT_TRUE(sink->messages().back().starts_with("event=animation-completed expanding=true elapsed=0.0"));
    EXPECT_TRUE(sink->messages().back().ends_with(" expected=0.07 overrun=0.0"));

    controller->hidePanel(false);
    executor->advance(2.5);
    sink->clear();
    controller->showSidebar(false, false, false, Source::direct, false);
    const std::string line = sink->messages().back();
    ASSERT_TRUE(line.starts_with("event=present-return idle="));
    // The search starts at 21 to pass the first equals sign, the one after "event", and finds the
    // one after "idle"; std::stod stops at the next space.
    EXPECT_NEAR(std::stod(line.substr(line.find('=', 21) + 1)), 2.5, 1e-9);

    // The sink and the verbosity outlive this test, so both are put back for those that follow.
    SidebarPerformanceTelemetry::channel().setVerboseForTesting(std::nullopt);
    Logger::setSink(nullptr);
}

TEST_F(SidebarPanelControllerTests, ViewCallbacksReachTheControllerOnlyWhileItLives) {
    int settingsOpened = 0;
    // Built here rather than by make, because the test needs a callback that counts openings; the
    // options it leaves out keep their defaults.
    SidebarPanelController::Dependencies dependencies;
    dependencies.window = window;
    dependencies.view = view;
    dependencies.animator = animator;
    dependencies.screens = screens;
    dependencies.executor = executor;
    controller = std::make_unique<SidebarPanelController>(settings, registry, [&] { ++settingsOpened; }, [] {}, [] {},
                                                          std::move(dependencies));
    controller->showSidebar(true, false, false, Source::direct, false);
    view->prepareForItemActivation();
    EXPECT_FALSE(window->isKey());
    view->requestOpenSettings();
    EXPECT_EQ(settingsOpened, 1);
    view->requestHideSidebar();
    EXPECT_EQ(phase(), Phase(Transitioning{Mode::expanded, Mode::hidden}));

    controller.reset();
    // The view outlives the controller, so its callbacks must stay callable and do nothing.
    view->requestHideSidebar();
    view->requestCollapseSidebar();
    view->contentSizeDidChange();
    animator->finishLast();
    // The hide was under way when the controller went, so its completion does nothing and the
    // window is left on screen.
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SidebarPanelControllerTests, ARecordingFollowsEachPresentationAndItsAnimation) {
    WindowQueryDiagnostics hub{executor->clock()};
    const std::shared_ptr<DiagnosticCaptureController> capture =
        DiagnosticCaptureController::create({executor, nullptr, center, nullptr, &hub});
    capture->start({60, 10000, 4194304});
    make(capture);
    controller->showSidebarFromEdgeReveal();
    // Superseded before it ends: its interaction is interrupted, the hide's completes.
    controller->hidePanel(true);
    // The overtaken completion runs first and must add no event, so the first interaction has no
    // animationFinished.
    animator->finish(0);
    animator->finish(1);
    capture->stop(DiagnosticStopReason::userStopped);

    const auto snapshot = capture->recording()->snapshot();
    ASSERT_TRUE(snapshot);
    std::vector<std::pair<DiagnosticEventName, std::optional<DiagnosticOutcome>>> sidebar;
    std::set<Uuid> interactions;
    for (const DiagnosticEvent& event : snapshot->events) {
        // Events of other kinds, or outside an interaction, are skipped so that the sidebar's own
        // sequence is compared.
        if (!event.interactionID || event.kind != DiagnosticInteractionKind::sidebar) continue;
        interactions.insert(*event.interactionID);
        sidebar.emplace_back(event.name, event.outcome);
    }
    using E = DiagnosticEventName;
    using O = DiagnosticOutcome;
    // The interruption is recorded before the hide's interaction starts, so the two do not
    // overlap. The hide has an animation but no preparation or presentation steps.
    const std::vector<std::pair<DiagnosticEventName, std::optional<DiagnosticOutcome>>> expected{
        {E::interactionStarted, {}},   {E::preparationStarted, {}},  {E::preparationFinished, {}},
        {E::presentationStarted, {}},  {E::presentationReturned, {}}, {E::animationStarted, {}},
        {E::interactionFinished, O::interrupted},
        {E::interactionStarted, {}},   {E::animationStarted, {}},     {E::animationFinished, {}},
        {E::interactionFinished, O::completed},
    };
    EXPECT_EQ(sidebar, expected);
    // The eleven events fall under two IDs, one for the reveal and one for the hide.
    EXPECT_EQ(interactions.size(), 2u);
}
