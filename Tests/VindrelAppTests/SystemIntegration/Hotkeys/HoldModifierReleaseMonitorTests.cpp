/*
 * Exercises the monitor that decides when the modifier of a held hotkey has been let go. It can
 * learn this from a tap event passed on by the router, from a timed check that finds a newer
 * release in the timeline, or from a timed check of the session's flags when capture is
 * unavailable. Tap actions are queued on a manual executor and the checks wait for its clock, so a
 * test must run or advance it before a release is counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/HoldModifierReleaseMonitor.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"

using namespace vindrel;
namespace Flags = KeyboardModifierFlags;

namespace {

constexpr double tick = HoldModifierReleaseMonitor::checkInterval;

// Member order matters: delivery is built from main and router from timeline, and members are
// initialised in declaration order. The monitor's callbacks capture this, so a monitor must not be
// used after the fixture is gone; the tests keep theirs in locals.
struct ReleaseMonitorFixture : ::testing::Test {
    ScopedLogCapture log;
    ManualExecutor main;
    std::shared_ptr<GlobalHotkeyInputDelivery> delivery = GlobalHotkeyInputDelivery::create(main);
    std::shared_ptr<ModifierReleaseTimeline> timeline = std::make_shared<ModifierReleaseTimeline>();
    // Without a tap of its own: the test hands it the tap's events, as the tap thread would.
    std::shared_ptr<GlobalKeyboardEventRouter> router = GlobalKeyboardEventRouter::create({nullptr, timeline});
    // The callbacks read these fields when called, so a test can change them in the middle of a
    // hold.
    bool captureAvailable = true;
    std::uint64_t sessionFlags = Flags::command;
    int releases = 0;

    // Marks Command as already held. Without a seed the timeline would take its first change as
    // the starting point and count no release for it.
    ReleaseMonitorFixture() { timeline->resetPreviousFlags(Flags::command); }

    std::shared_ptr<HoldModifierReleaseMonitor> makeMonitor(std::optional<GlobalHotkeyEventContext> context,
                                                            std::string description = "Command-Tab",
                                                            std::string fallback = "Command-Tab") {
        HoldModifierReleaseMonitor::Configuration configuration;
        configuration.hotkeyDescription = std::move(description);
        configuration.fallbackHotkeyDescription = std::move(fallback);
        configuration.router = router;
        configuration.eventContext = context;
        configuration.isCaptureAvailable = [this] { return captureAvailable; };
        configuration.currentFlags = [this] { return sessionFlags; };
        configuration.delivery = delivery;
        configuration.release = [this] { ++releases; };
        return HoldModifierReleaseMonitor::create(std::move(configuration), main);
    }
    // The press that started the hold, at the manual clock's now.
    GlobalHotkeyEventContext press() { return timeline->context(main.clock().now()); }
    void tapReportsFlags(std::uint64_t flags, double time) {
        router->handle({KeyboardTapEventType::flagsChanged, 0, flags, time});
    }
    std::vector<std::string> detections() {
        std::vector<std::string> found;
        for (const auto& line : log.sink().messages())
            if (line.rfind("Hold modifier release detected via ", 0) == 0) found.push_back(line);
        return found;
    }
};

}  // namespace

TEST_F(ReleaseMonitorFixture, TheTapsModifierChangeEndsTheHold) {
    auto monitor = makeMonitor(press());
    monitor->start();
    EXPECT_TRUE(router->hasRegistrations());
    tapReportsFlags(Flags::command | Flags::shift, main.clock().now() + 0.01);
    main.runUntilIdle();
    EXPECT_EQ(releases, 0);

    tapReportsFlags(0, main.clock().now() + 0.02);
    EXPECT_EQ(releases, 0) << "the tap thread only enqueues";
    main.runUntilIdle();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(detections(), std::vector<std::string>{"Hold modifier release detected via event tap"});

    monitor->stop();
    EXPECT_FALSE(router->hasRegistrations());
    EXPECT_EQ(main.pendingCount(), 0u) << "stop() cancels the check timer";
}

TEST_F(ReleaseMonitorFixture, TheTimelineEndsTheHoldOnTheNextTick) {
    auto monitor = makeMonitor(press());
    monitor->start();
    // A release the main thread never heard of from the tap, recorded after the press.
    timeline->record(0, main.clock().now() + 0.001);
    // No tap event was handed over, so the check has only the Command count to go on: 0 at the
    // press, 1 from the recorded release on.
    main.advance(tick);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(detections(), std::vector<std::string>{"Hold modifier release detected via event timeline"});
}

TEST_F(ReleaseMonitorFixture, WithoutCaptureTheSessionStateEndsTheHold) {
    captureAvailable = false;
    auto monitor = makeMonitor(press());
    monitor->start();
    main.advance(tick * 3);
    EXPECT_EQ(releases, 0);
    // Shift is down but Command is gone: what counts is the hotkey's own modifier, not whether the
    // flags are empty.
    sessionFlags = Flags::shift;
    main.advance(tick);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(detections(), std::vector<std::string>{"Hold modifier release detected via state fallback"});
}

TEST_F(ReleaseMonitorFixture, EachStartReleasesOnceWhicheverDetectionComesFirst) {
    auto monitor = makeMonitor(press());
    monitor->start();
    timeline->record(0, main.clock().now() + 0.001);
    tapReportsFlags(Flags::command, main.clock().now() + 0.002);
    tapReportsFlags(0, main.clock().now() + 0.003);
    // Now all three routes have a release to report before the executor runs, and five ticks pass,
    // yet the count must stop at 1.
    captureAvailable = false;
    sessionFlags = 0;
    main.advance(tick * 5);
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(monitor->hasReleased());

    // A new watch of the same monitor releases again.
    tapReportsFlags(Flags::command, main.clock().now());
    monitor->start();
    EXPECT_FALSE(monitor->hasReleased());
    tapReportsFlags(0, main.clock().now() + 0.01);
    main.runUntilIdle();
    EXPECT_EQ(releases, 2);
}

TEST_F(ReleaseMonitorFixture, AReleaseOlderThanThePressDoesNotEndTheHold) {
    auto monitor = makeMonitor(press());
    monitor->start();
    // The event is delivered after start() but stamped 0.05 before the press; the stamp decides,
    // not the delivery.
    tapReportsFlags(0, main.clock().now() - 0.05);
    main.runUntilIdle();
    EXPECT_EQ(releases, 0);
}

TEST_F(ReleaseMonitorFixture, AnInvalidBaselineIgnoresTheTicksButNotTheTap) {
    auto context = press();
    // With the baseline marked invalid, neither a newer release in the timeline nor empty session
    // flags may end the hold, even over four ticks.
    context.isValid = false;
    auto monitor = makeMonitor(context);
    monitor->start();
    timeline->record(0, main.clock().now() + 0.001);
    captureAvailable = false;
    sessionFlags = 0;
    main.advance(tick * 4);
    EXPECT_EQ(releases, 0);

    // Reports Command as held again, so that the 0 after it is a change from held to released.
    tapReportsFlags(Flags::command, main.clock().now());
    tapReportsFlags(0, main.clock().now() + 0.01);
    main.runUntilIdle();
    EXPECT_EQ(releases, 1);
}

TEST_F(ReleaseMonitorFixture, AnActionQueuedBeforeStopDoesNothing) {
    auto monitor = makeMonitor(press());
    monitor->start();
    tapReportsFlags(0, main.clock().now() + 0.01);
    // The release action is already queued at this point and must have no effect when the executor
    // runs afterwards.
    monitor->stop();
    main.runUntilIdle();
    EXPECT_EQ(releases, 0);
    EXPECT_FALSE(router->hasRegistrations());
}

TEST_F(ReleaseMonitorFixture, UnparsableDescriptionsNeverRelease) {
    // Neither text names a shortcut, so the fallback cannot supply a modifier to watch either. The
    // tap and the timeline offer a release first, then the session flags once capture is off.
    auto monitor = makeMonitor(press(), "Hyper-Banana", "nonsense");
    monitor->start();
    timeline->record(0, main.clock().now() + 0.001);
    tapReportsFlags(Flags::command, main.clock().now() + 0.002);
    tapReportsFlags(0, main.clock().now() + 0.003);
    main.advance(tick * 2);
    captureAvailable = false;
    sessionFlags = 0;
    main.advance(tick * 2);
    EXPECT_EQ(releases, 0);
}

TEST_F(ReleaseMonitorFixture, WithoutAPressContextTheWatchStartsFromNowAndTheTapReleaseIsTimed) {
    SwitcherPerformanceTelemetry::channel().setVerboseForTesting(true);
    timeline->record(0, main.clock().now() - 1);  // an earlier hold's release
    // The fixture seeded Command as held, so the change to 0 above counts as one release. It
    // belongs to the baseline taken at start(), and the count does not grow during the two ticks.
    timeline->record(Flags::command, main.clock().now() - 0.5);
    auto monitor = makeMonitor(std::nullopt);
    monitor->start();
    main.advance(tick * 2);
    EXPECT_EQ(releases, 0) << "releases before the watch started do not count";

    const double eventTime = main.clock().now();
    // Stamped and handed over at the same clock time, hence the expected age of 0.0; the quarter
    // second that follows does not enter into it.
    tapReportsFlags(0, eventTime);
    main.advance(0.25);
    // The channel is reached through a static call, so the override would otherwise carry over
    // into later tests.
    SwitcherPerformanceTelemetry::channel().setVerboseForTesting(std::nullopt);
    EXPECT_EQ(releases, 1);
    const auto messages = log.sink().messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "event=hold-release-main source=event tap eventAge=0.0"),
              messages.end());
}
