/*
 * Drives the sidebar edge-reveal coordinator against simulated screens, a simulated pointer source
 * and a hand-run executor, and checks when it reveals. A test calls configure, then either moves
 * the pointer and sends a tap event or advances time so that the poll notices the move. The
 * coordinator answers through callbacks that write to the fixture's counters, which the test reads
 * once the executor has run. Tests that look at pointer samples start the capture before configure
 * and end it by reading the samples.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Support/SimulatedSystem/SimulatedPointerEventSource.hpp"
#include "Support/SimulatedSystem/SimulatedScreens.hpp"
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealCoordinator.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"

using namespace vindrel;
using test_support::SimulatedPointerEventSource;
using test_support::SimulatedScreens;

namespace {

// Two displays side by side: the main one and a taller one to its right. The outer right edge is x = 3360.
const WindowFrame mainFrame{0, 0, 1440, 900};
// It spans y 0 to 1080 and so borders the main display's right edge over that edge's whole height,
// 0 to 900; with both displays attached, no part of x = 1440 is an outer edge.
const WindowFrame rightFrame{1440, 0, 1920, 1080};

class SidebarEdgeRevealCoordinatorTests : public ::testing::Test {
protected:
    void SetUp() override {
        screens_->setScreens({SimulatedScreens::screen(mainFrame, 1, true), SimulatedScreens::screen(rightFrame, 2)});
        screens_->movePointer(700, 400);
        // Drains whatever the screen setup queued, because the first test expects an executor with
        // nothing pending.
        executor_.runUntilIdle();
        // Diagnostics go in as a function, since diagnostics_ is still null here and startCapture
        // fills it later.
        coordinator_ = SidebarEdgeRevealCoordinator::create(
            {&executor_, screens_, pointer_, [this] { return diagnostics_; }});
    }

    void configure(bool enabled = true) {
        AppSettings settings;
        settings.sidebarEdgeRevealEnabled = enabled;
        settings.sidebarScreenEdge = SidebarScreenEdge::right;
        // The callbacks read and write fixture members, so a test can flip suppressed_ after
        // configure and the next call sees the new value.
        coordinator_->configure(
            settings, [this] { ++prepared_; },
            [this](bool isAtEdge, ScreenPoint) { pointerStates_.push_back(isAtEdge); },
            [this] { return suppressed_; }, [this] { ++reveals_; });
    }

    // The pointer moves there and the tap reports it; the main thread then takes its turn.
    void moveTo(double x, double y, std::uint32_t type = PointerEventType::mouseMoved) {
        // The event carries a type and a time but no position, so the screens must hold the new
        // position before the tap sends. It also needs an existing tap: call configure(true)
        // first, with taps not refused.
        screens_->movePointer(x, y);
        pointer_->lastTap()->send(type, executor_.clock().now());
        executor_.runUntilIdle();
    }
    void startCapture() {
        // The controller gets a plain pointer to hub_, which is declared before diagnostics_ so
        // that it is destroyed after the fixture lets the controller go.
        diagnostics_ = DiagnosticCaptureController::create({executorHandle_, nullptr, NotificationCenter::create(), nullptr, &hub_});
        diagnostics_->start(DiagnosticRecordingLimits{60, 10000, 4194304});
    }
    // The capture ends to be read.
    std::vector<DiagnosticEvent> pointerSamples() const {
        std::vector<DiagnosticEvent> samples;
        // Although the method is const, this ends the capture, because the stop goes through the
        // shared pointer. Call it after the last event a test wants counted.
        diagnostics_->stop(DiagnosticStopReason::userStopped);
        const auto snapshot = diagnostics_->recording()->snapshot();
        for (const auto& event : snapshot->events) {
            if (event.name == DiagnosticEventName::pointerObserved) samples.push_back(event);
        }
        return samples;
    }
    static bool logged(const ScopedLogCapture& capture, const std::string& message) {
        // The cast is there because the capture arrives const; the tests declare their captures
        // non-const, so using it that way is well defined. The message must match a logged one in
        // full, not just in part.
        const auto messages = const_cast<ScopedLogCapture&>(capture).sink().messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    std::shared_ptr<ManualExecutor> executorHandle_ = std::make_shared<ManualExecutor>();
    // Refers to the object that executorHandle_ owns, so the handle has to be declared first.
    // Screens, coordinator and capture all share this one executor and its clock.
    ManualExecutor& executor_ = *executorHandle_;
    std::shared_ptr<SimulatedScreens> screens_ = std::make_shared<SimulatedScreens>(executor_);
    std::shared_ptr<SimulatedPointerEventSource> pointer_ = std::make_shared<SimulatedPointerEventSource>();
    WindowQueryDiagnostics hub_;
    std::shared_ptr<DiagnosticCaptureController> diagnostics_;
    std::shared_ptr<SidebarEdgeRevealCoordinator> coordinator_;
    int prepared_ = 0;
    int reveals_ = 0;
    bool suppressed_ = false;
    // Gets one entry per call of the pointer callback, so its size also tells how many times the
    // coordinator reported.
    std::vector<bool> pointerStates_;
};

TEST_F(SidebarEdgeRevealCoordinatorTests, OffLeavesNoMonitorTapTimerOrObserver) {
    configure(false);
    EXPECT_EQ(coordinator_->monitor(), nullptr);
    EXPECT_EQ(pointer_->createdCount(), 0);
    EXPECT_EQ(executor_.pendingCount(), 0u);
    EXPECT_EQ(screens_->observerCount(), 0u);
    EXPECT_EQ(prepared_, 0);

    // Turning it off again stops what was running.
    configure(true);
    ASSERT_NE(coordinator_->monitor(), nullptr);
    EXPECT_EQ(prepared_, 1);
    // Held here so that the tap can still be asked about its state after the coordinator has been
    // turned off.
    const auto tap = pointer_->lastTap();
    configure(false);
    EXPECT_TRUE(tap->isInvalidated());
    EXPECT_EQ(screens_->observerCount(), 0u);
    EXPECT_EQ(executor_.pendingCount(), 0u);
}

TEST_F(SidebarEdgeRevealCoordinatorTests, RevealsOncePerContactAtTheOuterRightEdge) {
    ScopedLogCapture capture;
    configure();
    // The edge is at 3360, so 3359 is one point inside it.
    moveTo(3359, 500);
    EXPECT_EQ(reveals_, 1);
    EXPECT_TRUE(logged(capture, "Sidebar edge reveal triggered source=pointer-event"));
    // Within the wider contact band the contact holds, and it does not reveal again.
    moveTo(3350, 520);
    // Both 3350, ten points short of the edge, and 3359 belong to the contact begun above, so the
    // count stays at 1 while the pointer callback still reports true for each of the three moves.
    moveTo(3359, 540);
    EXPECT_EQ(reveals_, 1);
    EXPECT_EQ(pointerStates_, (std::vector<bool>{true, true, true}));
    // Away and back: a second contact.
    moveTo(3000, 540);
    // Two points short of the edge is still close enough to begin a contact.
    moveTo(3358, 540);
    EXPECT_EQ(reveals_, 2);
}

TEST_F(SidebarEdgeRevealCoordinatorTests, AnAdjoiningDisplayBlocksTheInnerEdge) {
    configure();
    // One point short of x = 1440, but the right display continues there at y = 500, so the
    // callback reports false and nothing is revealed.
    moveTo(1439, 500);
    EXPECT_EQ(reveals_, 0);
    EXPECT_EQ(pointerStates_, std::vector<bool>{false});
}

TEST_F(SidebarEdgeRevealCoordinatorTests, ADragOrASuppressedContactNeedsAFreshEntry) {
    configure();
    // The contact begins during a drag, and the plain move that follows stays in that same
    // contact. Releasing the button at the edge is therefore not enough; the pointer has to leave
    // and come back.
    moveTo(3359, 500, PointerEventType::leftMouseDragged);
    moveTo(3359, 510);
    EXPECT_EQ(reveals_, 0);
    // A button held without any pressed event between polls still counts.
    moveTo(3000, 510);
    // The button is down only while the pointer arrives, and the event sent is an ordinary move,
    // so the held state has to come from the screens rather than from the event type.
    screens_->setButtonPressed(true);
    moveTo(3359, 510);
    screens_->setButtonPressed(false);
    moveTo(3359, 520);
    EXPECT_EQ(reveals_, 0);

    moveTo(3000, 510);
    // Suppression is on only for the arrival. Lifting it at the edge must not turn the same
    // contact into a reveal.
    suppressed_ = true;
    moveTo(3359, 510);
    suppressed_ = false;
    moveTo(3359, 520);
    EXPECT_EQ(reveals_, 0);

    // A switcher opening while the pointer rests at the edge does the same.
    moveTo(3000, 510);
    moveTo(3359, 510);
    EXPECT_EQ(reveals_, 1);
    moveTo(3000, 510);
    // Called while the pointer is at 3000, and the next arrival is the one that stays silent,
    // leaving the count at 1. The entry after that reveals again and makes it 2.
    coordinator_->trigger().suppressCurrentContact();
    moveTo(3359, 510);
    EXPECT_EQ(reveals_, 1);
    moveTo(3000, 510);
    moveTo(3359, 510);
    EXPECT_EQ(reveals_, 2);
}

TEST_F(SidebarEdgeRevealCoordinatorTests, ABurstOfSignalsIsOneTickAndOneSample) {
    startCapture();
    configure();
    screens_->movePointer(3000, 500);
    // Sends directly instead of through moveTo, which would run the executor after each event.
    // Here all 100 signals are waiting before the first tick, so they fold into one: raw count
    // 100, sampled count 1.
    for (int index = 0; index < 100; ++index) pointer_->lastTap()->send(PointerEventType::mouseMoved, executor_.clock().now());
    executor_.runUntilIdle();
    EXPECT_EQ(pointerStates_.size(), 1u);
    const auto samples = pointerSamples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].metrics.value(DiagnosticMetric::rawEventCount), 100);
    EXPECT_EQ(samples[0].metrics.value(DiagnosticMetric::sampledEventCount), 1);
    EXPECT_EQ(samples[0].metrics.value(DiagnosticMetric::eventType), PointerEventType::mouseMoved);
    EXPECT_EQ(samples[0].metrics.value(DiagnosticMetric::isMainThread), 1);
    // The test does not advance the clock between sending and handling, so the age is zero.
    EXPECT_EQ(samples[0].metrics.value(DiagnosticMetric::eventAgeMs), 0);
}

TEST_F(SidebarEdgeRevealCoordinatorTests, MovesAreSampledAtMostEveryFiftyMilliseconds) {
    startCapture();
    configure();
    moveTo(3000, 500);
    // Only 20 ms after the first sample, so the next move is counted as raw but not sampled.
    executor_.manualClock().advance(0.02);
    moveTo(3001, 500);
    // Any other kind of event is always sampled.
    moveTo(3001, 500, PointerEventType::leftMouseDown);
    // 60 ms after the button sample, which is past the 50 ms limit, so this move is sampled.
    executor_.manualClock().advance(0.06);
    moveTo(3002, 500);
    const auto samples = pointerSamples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[1].metrics.value(DiagnosticMetric::eventType), PointerEventType::leftMouseDown);
    // Raw counts keep running over skipped events: the first move, the skipped one and the button
    // press make 3, and the last move makes 4, of which 3 were sampled.
    EXPECT_EQ(samples[1].metrics.value(DiagnosticMetric::rawEventCount), 3);
    EXPECT_EQ(samples[2].metrics.value(DiagnosticMetric::rawEventCount), 4);
    EXPECT_EQ(samples[2].metrics.value(DiagnosticMetric::sampledEventCount), 3);
}

TEST_F(SidebarEdgeRevealCoordinatorTests, WithoutATapThePollRevealsWithinAQuarterSecond) {
    ScopedLogCapture capture;
    // Must come before configure, which is when the tap is asked for. With no tap, moveTo cannot
    // be used, so the test moves the pointer itself and lets time pass.
    pointer_->setRefusesTaps(true);
    configure();
    EXPECT_TRUE(logged(capture, "Could not create pointer event tap; using fallback polling"));
    screens_->movePointer(3359, 500);
    // At 0.2 s the poll has not looked yet; the further 0.05 s brings it to 0.25 s, when it finds
    // the pointer at the edge.
    executor_.advance(0.2);
    EXPECT_EQ(reveals_, 0);
    executor_.advance(0.05);
    EXPECT_EQ(reveals_, 1);
    EXPECT_TRUE(logged(capture, "Sidebar edge reveal triggered source=poll"));
    // Later polls find the pointer still resting there, which is the same contact and reveals
    // nothing more.
    executor_.advance(1);
    EXPECT_EQ(reveals_, 1);
}

TEST_F(SidebarEdgeRevealCoordinatorTests, ADisabledTapIsReenabledOnTheNextTick) {
    ScopedLogCapture capture;
    configure();
    pointer_->lastTap()->disableBySystem();
    // No event is sent, so the timed tick alone has to notice the disabled tap.
    executor_.advance(0.25);
    EXPECT_TRUE(pointer_->lastTap()->isEnabled());
    EXPECT_TRUE(logged(capture, "Pointer event tap re-enabled"));
}

TEST_F(SidebarEdgeRevealCoordinatorTests, AScreenChangeIsSeenByTheNextTick) {
    screens_->setScreens({SimulatedScreens::screen(mainFrame, 1, true)});
    configure();
    moveTo(1439, 500);
    EXPECT_EQ(reveals_, 1);
    // Ends the first contact. Otherwise the missing reveal at 1439 below could be due to that
    // contact and not to the new layout.
    moveTo(700, 500);
    // A display attached to the right: the old edge is inner now, the new one is outer.
    screens_->setScreens({SimulatedScreens::screen(mainFrame, 1, true), SimulatedScreens::screen(rightFrame, 2)});
    executor_.runUntilIdle();
    moveTo(1439, 500);
    EXPECT_EQ(reveals_, 1);
    moveTo(3359, 500);
    EXPECT_EQ(reveals_, 2);
}

}  // namespace
