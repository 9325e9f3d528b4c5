/*
 * Runs the animator against a fake window that records the frames it is given, with the Qt event
 * loop supplying the time. The tests wait on completion callbacks and then read the recorded
 * frames. The fake also keeps a revision number, which rises on a frame change or a hide, so the
 * animator can tell that something other than its own step touched the window.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <memory>
#include <vector>

#include "VindrelApp/Panels/Sidebar/SidebarPanelWindow.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarWindowAnimator.hpp"

using namespace vindrel;

namespace {

class RecordingWindow final : public SidebarPanelWindow {
public:
    WindowFrame frame() const override { return frame_; }
    void setFrame(const WindowFrame& frame, bool) override {
        frame_ = frame;
        frames.push_back(frame);
        ++revision_;
    }
    void orderFrontRegardless() override {}
    void makeKeyAndOrderFront() override {}
    // Hiding leaves the frame as it is, so the revision is the only trace it leaves; isVisible
    // keeps answering true.
    void orderOut() override { ++revision_; }
    void resignKey() override {}
    bool isVisible() const override { return true; }
    bool isKey() const override { return false; }
    void center() override {}
    void layoutIfNeeded() override {}
    void displayIfNeeded() override {}
    std::uint64_t frameRevision() const override { return revision_; }

    std::vector<WindowFrame> frames;

private:
    // The right edge is at 1439 + 1 = 1440, and both targets keep it: 1238 + 202 and 1396 + 44.
    // The panel therefore grows leftwards from the strip.
    WindowFrame frame_{1439, 100, 1, 300};
    std::uint64_t revision_ = 0;
};

}  // namespace

TEST(SidebarWindowAnimator, StepsTheFrameAndCompletesOnlyAfterTheAnimationEnded) {
    SidebarWindowAnimator animator;
    auto window = std::make_shared<RecordingWindow>();
    const WindowFrame target{1238, 100, 202, 300};
    int completions = 0;
    bool completedInsideCall = false;
    animator.animate(window, target, 0.07, SidebarTimingFunction::sidebarExpand, [&] { ++completions; });
    // Read before the event loop runs again, so a callback made inside animate would show here.
    completedInsideCall = completions > 0;
    EXPECT_FALSE(completedInsideCall);
    EXPECT_TRUE(animator.isAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions == 1; }, 5000));
    EXPECT_EQ(window->frame(), target);
    // Every step lies between the strip and the target, widening only.
    for (std::size_t index = 1; index < window->frames.size(); ++index)
        EXPECT_GE(window->frames[index].width, window->frames[index - 1].width);
    EXPECT_FALSE(animator.isAnimating());
}

TEST(SidebarWindowAnimator, ANewerAnimationOrAnOutsideMoveStopsTheRunningOneWhichStillCompletes) {
    SidebarWindowAnimator animator;
    auto window = std::make_shared<RecordingWindow>();
    std::vector<int> completed;
    animator.animate(window, {1238, 100, 202, 300}, 5.0, SidebarTimingFunction::sidebarExpand,
                     [&] { completed.push_back(1); });
    // Replaces the first run long before its five seconds are up. Its callback still has to
    // arrive, but through the event loop and not inside this call.
    animator.animate(window, {1396, 100, 44, 300}, 5.0, SidebarTimingFunction::linear, [&] { completed.push_back(2); });
    EXPECT_TRUE(completed.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.size() == 1; }, 5000));
    EXPECT_EQ(completed[0], 1);

    // The controller hides the window at once: the running animation notices at its next step and ends.
    window->orderOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.size() == 2; }, 5000));
    EXPECT_EQ(completed[1], 2);
    // Counted after the second completion; a step timer still running would add frames during the
    // wait below.
    const std::size_t frames = window->frames.size();
    QTest::qWait(50);
    EXPECT_EQ(window->frames.size(), frames);
}
