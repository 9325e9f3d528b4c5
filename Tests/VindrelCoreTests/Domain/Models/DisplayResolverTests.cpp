/*
 * Tests how windows are assigned to displays. A frame goes to the display it overlaps most, and
 * further rules settle ties, empty frames and frames that are off every display or absent. A
 * second lookup works from display identifiers, and a third applies the frame rule to a list of
 * windows. Where nothing else decides, the main display is chosen, then the first in the list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VindrelCore/Domain/Models/DisplayResolver.hpp"

using namespace vindrel;

namespace {

DisplayInfo display(std::uint32_t id, double x, double y, double width, double height, bool isMain) {
    return DisplayInfo{id, WindowFrame{x, y, width, height}, isMain};
}

}  // namespace

TEST(DisplayResolverTests, FrameGoesToTheDisplayItOverlapsMost) {
    // Left (1) and right (2) side by side, 1000 wide each; 2 is main unless a case says otherwise.
    const auto left = display(1, 0, 0, 1000, 800, false);
    const auto right = display(2, 1000, 0, 1000, 800, true);
    const auto leftMain = display(1, 0, 0, 1000, 800, true);
    const auto rightPlain = display(2, 1000, 0, 1000, 800, false);
    const auto far = display(3, 5000, 0, 1000, 800, false);
    struct Case {
        const char* name;
        std::optional<WindowFrame> frame;
        std::vector<DisplayInfo> displays;
        std::optional<std::uint32_t> expected;
    };
    // A frame from x 900 to 1100 overlaps each side by 100, so the main display wins, or the first
    // if none is main. From 100 to 1100 it is 900 against 100, and size beats main. A frame
    // without area cannot overlap, so its centre decides; on the shared edge at 1000 the display
    // listed first takes it. When no display matches, the first main one is used, or else the
    // first of all.
    const std::vector<Case> cases{
        {"no displays", WindowFrame{0, 0, 10, 10}, {}, std::nullopt},
        {"equal overlap, main wins", WindowFrame{900, 0, 200, 100}, {left, right}, 2u},
        {"equal overlap, neither main, first wins", WindowFrame{900, 0, 200, 100}, {left, rightPlain}, 1u},
        {"larger overlap beats main", WindowFrame{100, 0, 1000, 100}, {left, right}, 1u},
        {"touching an edge is no overlap", WindowFrame{1000, 0, 300, 100}, {leftMain, rightPlain}, 2u},
        {"zero width, centre on a shared edge goes to the first", WindowFrame{1000, 10, 0, 100}, {rightPlain, left}, 2u},
        {"zero height inside the second", WindowFrame{1200, 10, 50, 0}, {left, rightPlain}, 2u},
        {"off-screen goes to the first main", WindowFrame{3000, 3000, 10, 10}, {left, far, right}, 2u},
        {"off-screen without a main goes to the first", WindowFrame{3000, 3000, 10, 10}, {far, left, rightPlain}, 3u},
        {"absent frame goes to the first main", std::nullopt, {far, left, right}, 2u},
        {"absent frame, two mains: the first of them", std::nullopt, {far, leftMain, right}, 1u},
        {"absent frame, no main", std::nullopt, {far, left}, 3u},
        {"NaN frame falls back", WindowFrame{std::nan(""), 0, 10, 10}, {left, right}, 2u},
    };
    for (const auto& c : cases) {
        const auto result = DisplayResolver::display(c.frame, c.displays);
        // Compares identifiers only, with a missing display mapped to an empty optional.
        EXPECT_EQ(result ? std::optional<std::uint32_t>(result->id) : std::nullopt, c.expected) << c.name;
    }
}

TEST(DisplayResolverTests, ResolvedDisplayIDPrefersListedRequestThenCurrent) {
    const std::vector<DisplayInfo> displays{display(1, 0, 0, 10, 10, false), display(2, 10, 0, 10, 10, true)};
    EXPECT_EQ(DisplayResolver::resolvedDisplayID(1, 2, displays), 1u);
    // Request 9 is not listed, so the current display is kept; when that is not listed either, the
    // next case falls back to the main one.
    EXPECT_EQ(DisplayResolver::resolvedDisplayID(9, 1, displays), 1u);
    EXPECT_EQ(DisplayResolver::resolvedDisplayID(9, 8, displays), 2u);
    EXPECT_EQ(DisplayResolver::resolvedDisplayID(std::nullopt, std::nullopt, displays), 2u);
    // Neither display is main here, so the first is taken.
    EXPECT_EQ(DisplayResolver::resolvedDisplayID(std::nullopt, std::nullopt, {display(5, 0, 0, 1, 1, false), display(6, 0, 0, 1, 1, false)}), 5u);
    EXPECT_EQ(DisplayResolver::resolvedDisplayID(1, 2, {}), std::nullopt);
}

TEST(DisplayResolverTests, AnnotateResolvesEveryWindowInOrder) {
    const std::vector<DisplayInfo> displays{display(1, 0, 0, 100, 100, false), display(2, 100, 0, 100, 100, true)};
    std::vector<WindowItem> windows(3);
    windows[0].frame = WindowFrame{10, 10, 20, 20};
    windows[1].frame = std::nullopt;
    windows[2].frame = WindowFrame{150, 10, 20, 20};
    windows[2].display = displays[0];  // stale, replaced
    windows[1].title = "second";
    const auto annotated = DisplayResolver::annotate(windows, displays);
    ASSERT_EQ(annotated.size(), 3u);
    EXPECT_EQ(annotated[0].display, displays[0]);
    // The window without a frame lands on the main display, and its title is carried over
    // unchanged.
    EXPECT_EQ(annotated[1].display, displays[1]);
    EXPECT_EQ(annotated[1].title, "second");
    EXPECT_EQ(annotated[2].display, displays[1]);
    // With no displays the assignment is cleared, including the stale one set on the third window.
    for (const auto& window : DisplayResolver::annotate(windows, {})) EXPECT_EQ(window.display, std::nullopt);
    EXPECT_TRUE(DisplayResolver::annotate({}, displays).empty());
}
