/*
 * Starts a private X display on which the desktop is not usable at first, connects a desktop to
 * it, then launches and terminates openbox twice. After each change it checks both the answer and
 * its cost. Events reach the desktop while the loop runs, so the test pumps the loop until a
 * condition holds, then counts the requests that repeated isUsable calls send, which must be none.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelPlatform/X11/X11Desktop.hpp"
#include "X11/X11TestDeadline.hpp"
#include "X11/X11TestEnvironment.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// Whether a window manager runs is asked every second (the trust check): the desktop follows it from events
// instead, through a manager that starts late, quits, and starts again.
TEST(X11WindowManagerWatchTests, AManagerThatComesAndGoesIsFollowedWithoutAsking) {
    // Declared outside the try so the display outlives it, and before the desktop and loop so that
    // it is destroyed after them.
    std::optional<X11TestEnvironment::PrivateDisplay> bare;
    try {
        bare.emplace(false);
    } catch (const std::exception& error) {
        GTEST_SKIP() << X11TestDisplay::skipMessage(error.what());
    }
    if (!bare->state().isAvailable()) GTEST_SKIP() << X11TestDisplay::skipMessage(bare->state().unavailableReason);
    const std::string display = bare->state().display;
    EventLoopExecutor loop;
    auto desktop = x11::X11Desktop::create(display, loop);
    ASSERT_TRUE(desktop->isConnected());
    // Runs the loop in short slices and tests the condition again after each, giving up with false
    // once the ten-second deadline has expired.
    const auto eventually = [&](const std::function<bool()>& condition) {
        const Deadline deadline(10);
        while (!condition()) {
            if (deadline.expired()) return false;
            loop.runUntil(condition, 0.002);
        }
        return true;
    };
    // The loop does not run between the two readings, so the difference is what the isUsable calls
    // themselves sent.
    const auto askedFor = [&](int checks) {
        const auto before = desktop->connection().requestsSent();
        for (int check = 0; check < checks; ++check) (void)desktop->isUsable();
        return desktop->connection().requestsSent() - before;
    };

    // Waiting for a value first makes the false below an answer, not just the state before
    // anything was known.
    ASSERT_TRUE(eventually([&] { return desktop->windowManagerName().has_value(); }));
    EXPECT_FALSE(desktop->isUsable());
    EXPECT_EQ(desktop->windowManagerName(), "");
    EXPECT_EQ(askedFor(20), 0u);

    // The second round uses the same desktop object, so it fails if losing one manager stops the
    // desktop from noticing the next.
    for (int round = 0; round < 2; ++round) {
        std::string failure;
        const auto manager = X11TestDisplay::launch(
            {"openbox", "--config-file", X11TestDisplay::testWindowManagerConfig()}, display, "", failure);
        ASSERT_TRUE(manager) << failure;
        EXPECT_TRUE(eventually([&] { return desktop->isUsable(); })) << "round " << round;
        EXPECT_EQ(desktop->windowManagerName(), "Openbox");
        EXPECT_EQ(askedFor(60), 0u);

        // Its check window goes with its connection, however it ends.
        ASSERT_TRUE(X11TestDisplay::terminate(*manager, 5));
        EXPECT_TRUE(eventually([&] { return !desktop->isUsable(); })) << "round " << round;
        EXPECT_EQ(desktop->windowManagerName(), "");
        EXPECT_EQ(askedFor(20), 0u);
    }
}

}  // namespace
