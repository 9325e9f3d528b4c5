/*
 * Runs a focused-window read as a coroutine on the world's executor while its accessibility work
 * goes to a separate focus executor that the fixture shares with the reader. Each test opens and
 * focuses windows first, spawns the read, and then moves simulated time, since the read makes no
 * progress past the focus executor until time advances. One read is followed to its sample; the
 * other hangs and is cancelled.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowServerFocusedWindowWorker.hpp"
#include "VindrelPlatformTests/Support/AccessibilityDesktopFixture.hpp"

using namespace vindrel;
using test_support::AccessibilityDesktopFixture;

namespace {

// The reader is taken by value, so the coroutine frame holds its own reference for as long as the
// read is suspended.
Task<std::optional<RegistryFocusedWindowSample>> readThrough(std::shared_ptr<WindowServerFocusedWindowReading> reader,
                                                             std::int32_t pid, NativeWindowIDProvider provider) {
    auto sample = co_await reader->readFocus(pid, provider);
    co_return sample;
}

struct FocusedWindowWorkerTest : AccessibilityDesktopFixture {
    RegistryBlockingAXExecutor& focusExecutor = world.axExecutor("Vindrel.AXFocus");
    std::shared_ptr<WindowServerFocusedWindowReading> reader =
        std::make_shared<WindowServerFocusedWindowWorker>(focusExecutor, system.accessibility, system.windowList);
};

}  // namespace

TEST_F(FocusedWindowWorkerTest, ReadsTheFocusedWindowOnTheFocusExecutor) {
    open(6);
    const AXElement focused = open(5);
    desktop.focus(5);
    auto read = spawn(world.executor(), readThrough(reader, pid, numbers));
    world.executor().runUntilIdle();
    // Draining the world's executor only gets the read as far as the focus executor, where it
    // waits as one unfinished job.
    EXPECT_EQ(focusExecutor.unfinishedCount(), 1u);
    world.advance(1);
    ASSERT_TRUE(read.isFinished());
    const auto sample = *read.value();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->focus.windowNumber, 5);
    EXPECT_EQ(sample->focus.evidence, WindowFocusVerificationEvidence::accessibilityFocusedWindow);
    ASSERT_NE(sample->element, nullptr);
    EXPECT_EQ(sample->element->value(), focused);
}

TEST_F(FocusedWindowWorkerTest, ACancelledReadGivesNone) {
    open(5);
    desktop.focus(5);
    test_support::SimulatedFault hang;
    hang.call = "copyAttributeValue";
    hang.argument = "AXFocusedWindow";
    // The fault keeps the focus query from returning, so half a second later the read is still
    // open and only the cancellation can end it.
    hang.hang = true;
    desktop.addFault(hang);
    auto read = spawn(world.executor(), readThrough(reader, pid, numbers));
    world.advance(0.5);
    EXPECT_FALSE(read.isFinished());
    read.cancel();
    world.advance(0.1);
    ASSERT_TRUE(read.isFinished());
    EXPECT_EQ(*read.value(), std::nullopt);
    EXPECT_EQ(focusExecutor.unfinishedCount(), 0u);
}
