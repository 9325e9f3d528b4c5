/*
 * Drives the coordinator with a hand-advanced clock and checks when it asks for a window inventory
 * and how it answers each one. `begin` opens a transition, time runs until the request callback
 * fires, and the test then passes inventories to `evaluate` itself. In a `Decision` the first
 * value allows removal and the second asks for one more inventory. A transition ends once two
 * inventories in a row agree. `epoch` moves on a restart or stop, `desktopGeneration` on a desktop
 * change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/Windowing/WindowServerSpaceTransitionCoordinator.hpp"

using namespace vindrel;

namespace {

using Decision = WindowServerSpaceTransitionCoordinator::Decision;

// The fixed date and the identifier derived from `pid` make two seeds with the same pid describe
// the same process instance, so their windows differ only by number and spaces.
WindowRegistryWindowSeed seed(std::int32_t pid, std::optional<std::int64_t> number, std::set<std::uint64_t> spaces) {
    WindowRegistryWindowSeed window;
    window.processInstanceID = ProcessInstanceID("org.example.app" + std::to_string(pid), pid, Date{100});
    window.nativeWindowNumber = number;
    window.spaceIDs = std::move(spaces);
    return window;
}

struct SpaceTransitionTest : ::testing::Test {
    ManualExecutor executor;
    const TimeInterval start = executor.clock().now();
    // When the first inventory was asked for, in milliseconds since the start.
    std::vector<long> requests;
    // Declared last because it takes `executor`, and its callback reads `start` and appends to
    // `requests`; members are built in declaration order. Rounding to whole milliseconds keeps
    // floating-point noise out of the comparisons.
    WindowServerSpaceTransitionCoordinator coordinator{
        executor, [this] { requests.push_back(std::lround((executor.clock().now() - start) * 1000)); }};

    // Runs `action` at each of the times (seconds since the start), then lets 3 s pass.
    void at(const std::vector<TimeInterval>& times, const std::function<void()>& action) {
        // `schedule` takes a delay, so the elapsed time is subtracted: at 3 s, a time of 3.4
        // becomes a delay of 0.4.
        for (TimeInterval time : times) executor.schedule(time - (executor.clock().now() - start), action);
    }
    void settleFully() {
        executor.advance(3);
    }
    // Ends any transition with two identical inventories.
    void confirmSettled(const std::vector<WindowRegistryWindowSeed>& windows, const std::set<std::uint64_t>& current) {
        EXPECT_EQ(coordinator.evaluate(windows, current), (Decision{false, true}));
        EXPECT_EQ(coordinator.evaluate(windows, current), (Decision{true, false}));
        EXPECT_FALSE(coordinator.isTransitioning());
    }
};

}  // namespace

TEST_F(SpaceTransitionTest, SettlesThenAsksForTwoIdenticalInventories) {
    const std::vector<WindowRegistryWindowSeed> windows{seed(10, 5, {1}), seed(10, 6, {2})};
    coordinator.begin(false);
    EXPECT_TRUE(coordinator.isTransitioning());
    // An inventory taken before the settle time is over neither allows removal nor counts as the
    // first of the pair: the same windows below still need two evaluations.
    EXPECT_EQ(coordinator.evaluate(windows, {1}), (Decision{false, false}));
    executor.advance(0.4999);
    EXPECT_TRUE(requests.empty());
    executor.advance(0.0001);
    EXPECT_EQ(requests, std::vector<long>{500});
    confirmSettled(windows, {1});
    settleFully();
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(SpaceTransitionTest, EventsWithoutADesktopChangeSettleWithinTheBarrierAndChangesWaitAfterTheLatest) {
    // Each event restarts the 0.5 s wait, but 1 s after the first one is the limit: 0.7 + 0.5
    // would be 1.2 s, and the request comes at 1.0 s.
    at({0, 0.3, 0.7}, [this] { coordinator.begin(false); });
    settleFully();
    EXPECT_EQ(requests, std::vector<long>{1000});
    EXPECT_FALSE(coordinator.involvesDesktopChange());
    confirmSettled({}, {1});

    requests.clear();
    const std::uint64_t generation = coordinator.desktopGeneration();
    const TimeInterval second = executor.clock().now() - start;
    // Desktop changes are not held to that limit. The clock stands at 3 s, so the last event is at
    // 3.8 s and the request comes at 4.3 s, 1.3 s after `second`.
    at({second, second + 0.4, second + 0.8}, [this] { coordinator.begin(true); });
    settleFully();
    EXPECT_EQ(requests, std::vector<long>{std::lround((second + 1.3) * 1000)});
    EXPECT_EQ(coordinator.desktopGeneration(), generation + 3);
    EXPECT_TRUE(coordinator.involvesDesktopChange());
}

TEST_F(SpaceTransitionTest, ConfirmationRepeatsUntilTwoInventoriesAgree) {
    coordinator.begin(false);
    settleFully();
    EXPECT_EQ(coordinator.evaluate({seed(10, 5, {1})}, {1}), (Decision{false, true}));
    // The window moved to another desktop: one more confirmation.
    EXPECT_EQ(coordinator.evaluate({seed(10, 5, {2})}, {1}), (Decision{false, true}));
    EXPECT_EQ(coordinator.evaluate({seed(10, 5, {2})}, {1}), (Decision{true, false}));

    coordinator.begin(false);
    settleFully();
    const std::vector<WindowRegistryWindowSeed> ordered{seed(10, 5, {1, 2}), seed(10, 7, {1}), seed(20, 3, {1})};
    const std::vector<WindowRegistryWindowSeed> shuffled{seed(20, 3, {1}), seed(10, 7, {1}), seed(30, std::nullopt, {1}),
                                                         seed(10, 5, {2, 1})};
    // Input order and windows without a number do not change the signature.
    EXPECT_EQ(coordinator.evaluate(ordered, {1}), (Decision{false, true}));
    EXPECT_EQ(coordinator.evaluate(shuffled, {1}), (Decision{true, false}));
}

TEST_F(SpaceTransitionTest, ACurrentDesktopChangeSeenWhileSettlingRestartsOnce) {
    // The first inventory ever does not count as a change.
    EXPECT_EQ(coordinator.evaluate({}, {1}), (Decision{true, false}));
    EXPECT_EQ(coordinator.desktopGeneration(), 0u);

    coordinator.begin(false);
    executor.advance(0.2);
    const std::uint64_t epoch = coordinator.epoch();
    // Desktop 2 differs from the last one seen, 1, so the plain transition turns into a desktop
    // change and its 0.5 s wait starts again.
    EXPECT_EQ(coordinator.evaluate({}, {2}), (Decision{false, false}));
    EXPECT_EQ(coordinator.desktopGeneration(), 1u);
    EXPECT_EQ(coordinator.epoch(), epoch + 1);
    EXPECT_TRUE(coordinator.involvesDesktopChange());
    // At 0.3 s another restart would move the request to 800 ms; the 700 below shows there was
    // none.
    executor.advance(0.1);
    // A second change in the same transition only raises the generation.
    EXPECT_EQ(coordinator.evaluate({}, {3}), (Decision{false, false}));
    EXPECT_EQ(coordinator.desktopGeneration(), 2u);
    EXPECT_EQ(coordinator.epoch(), epoch + 1);
    // An empty set keeps the last desktops seen.
    EXPECT_EQ(coordinator.evaluate({}, {}), (Decision{false, false}));
    settleFully();
    // Settled 0.5 s after the restart at 0.2 s.
    EXPECT_EQ(requests, std::vector<long>{700});
    confirmSettled({}, {3});

    // While idle a change raises the generation and still allows removal.
    EXPECT_EQ(coordinator.evaluate({}, {4}), (Decision{true, false}));
    EXPECT_EQ(coordinator.desktopGeneration(), 3u);
    EXPECT_FALSE(coordinator.isTransitioning());
}

TEST_F(SpaceTransitionTest, StoppingWhileSettlingRequestsNothing) {
    coordinator.begin(true);
    executor.advance(0.3);
    const std::uint64_t epoch = coordinator.epoch();
    // The pending request would have come at 0.5 s. Stopping raises the epoch and returns to idle,
    // where a single inventory allows removal without confirmation.
    coordinator.stop();
    EXPECT_EQ(coordinator.epoch(), epoch + 1);
    EXPECT_FALSE(coordinator.isTransitioning());
    settleFully();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(coordinator.evaluate({}, {1}), (Decision{true, false}));
}
