/*
 * Checks the arithmetic that places the sidebar: the width taken from a text variable, the height
 * of a row list, the frame for an edge and mode, the rounding to whole points and the choice of
 * screen. The functions are called statically with plain values, so the tables need no window or
 * display. Expanded widths are held between 180 and 220 points unless the screen is narrower, the
 * icon strip is 44 wide, and frames are centred vertically in the visible area.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "VindrelApp/Panels/Sidebar/SidebarFrameLayout.hpp"

using namespace vindrel;

namespace {

using Mode = SidebarPresentationStateMachine::Mode;

std::vector<SidebarListRow> windowRows(int count, bool withHeader) {
    std::vector<SidebarListRow> rows;
    if (withHeader) rows.push_back(SidebarListRow::header("Terminal"));
    for (int index = 0; index < count; ++index) rows.push_back(SidebarListRow::window(WindowItem{}));
    return rows;
}

// A number out of range is clamped, while text that is not wholly a finite number gives no
// override. "1e2" parses as 100 and becomes 180; "1e400" overflows and is dropped instead of
// becoming 220.
TEST(SidebarFrameLayoutTests, WidthVariableIsParsedWholeAndClamped) {
    const struct {
        std::optional<std::string_view> value;
        std::optional<double> expected;
    } cases[] = {
        {"300", 220},     {"150", 180},      {"200", 200},        {"200.5", 200.5},    {"+200", 200},
        {"-5", 180},      {"1e2", 180},      {std::nullopt, {}},  {"", {}},            {" 200", {}},
        {"200 ", {}},     {"wide", {}},      {"nan", {}},         {"inf", {}},         {"-inf", {}},
        {"1e400", {}},    {"0x10", {}},      {"200,5", {}},       {"+", {}},           {"+-200", {}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(SidebarFrameLayout::widthOverride(testCase.value), testCase.expected)
            << (testCase.value ? std::string(*testCase.value) : "<unset>");
}

TEST(SidebarFrameLayoutTests, FramesForEachModeEdgeAndList) {
    const WindowFrame screen1440{0, 0, 1440, 900};
    // A panel strut at the bottom shortens and lifts the visible frame.
    const WindowFrame strut{100, 30, 1000, 870};
    // Height is the content plus 16 points. A header takes 22 and an item 28, so a header and
    // three windows need 22 + 84 + 16 = 122, and y is (900 - 122) / 2 = 389. The cap is the
    // visible height less 24, which gives 876 at y 12 for the long list and 0 on the tiny screen.
    const struct {
        const char* name;
        WindowFrame visible;
        SidebarScreenEdge edge;
        Mode mode;
        std::optional<double> override;
        std::vector<SidebarListRow> rows;
        WindowFrame expected;
    } cases[] = {
        // 0.14 x 1440 = 201.6: the left edge floors to 1238, the right stays at 1440.
        {"empty expanded, right", screen1440, SidebarScreenEdge::right, Mode::expanded, {}, {}, {1238, 367, 202, 166}},
        {"empty expanded, left", screen1440, SidebarScreenEdge::left, Mode::expanded, {}, {}, {0, 367, 202, 166}},
        {"hidden sizes as expanded", screen1440, SidebarScreenEdge::right, Mode::hidden, {}, {}, {1238, 367, 202, 166}},
        {"narrow screen", strut, SidebarScreenEdge::right, Mode::expanded, {}, {}, {920, 382, 180, 166}},
        {"wide screen", {0, 0, 2000, 900}, SidebarScreenEdge::left, Mode::expanded, {}, {}, {0, 367, 220, 166}},
        {"override wins", screen1440, SidebarScreenEdge::right, Mode::expanded, 190, {}, {1250, 367, 190, 166}},
        {"empty icon strip", screen1440, SidebarScreenEdge::right, Mode::icons, {}, {}, {1396, 424, 44, 52}},
        {"icon strip ignores override", strut, SidebarScreenEdge::left, Mode::icons, 220, {}, {100, 439, 44, 52}},
        {"header and three windows", screen1440, SidebarScreenEdge::right, Mode::expanded, {}, windowRows(3, true),
         {1238, 389, 202, 122}},
        {"icon strip with rows", screen1440, SidebarScreenEdge::right, Mode::icons, {}, windowRows(3, true),
         {1396, 389, 44, 122}},
        {"tall list capped and centred", screen1440, SidebarScreenEdge::right, Mode::expanded, {},
         windowRows(100, true), {1238, 12, 202, 876}},
        {"tiny screen", {0, 0, 100, 20}, SidebarScreenEdge::right, Mode::expanded, {}, {}, {0, 10, 100, 0}},
    };
    // On the strut, 0.14 x 1000 = 140 is raised to 180, so x is 1100 - 180 = 920 and y is 30 +
    // (870 - 166) / 2 = 382.
    for (const auto& testCase : cases)
        EXPECT_EQ(SidebarFrameLayout::frame(testCase.visible, testCase.edge, testCase.mode, testCase.override,
                                            testCase.rows),
                  testCase.expected)
            << testCase.name;
}

TEST(SidebarFrameLayoutTests, ApplicationRowsCountAsItemRows) {
    const std::vector<SidebarListRow> rows{SidebarListRow::application(ApplicationRecord{}),
                                           SidebarListRow::header("Apps")};
    EXPECT_EQ(SidebarFrameLayout::contentHeight(rows, false), 50);
    // An empty list still takes up height, 150 points expanded or 36 in the strip, which become
    // 166 and 52 in a frame.
    EXPECT_EQ(SidebarFrameLayout::contentHeight({}, false), 150);
    EXPECT_EQ(SidebarFrameLayout::contentHeight({}, true), 36);
}

TEST(SidebarFrameLayoutTests, IntegralFloorsOriginAndCeilsFarEdges) {
    // The far edges are 30.7 and 9.5, rounded up to 31 and 10; less the floored origin of 10 and
    // -1 this gives 21 by 11.
    EXPECT_EQ(SidebarFrameLayout::integral({10.5, -0.5, 20.2, 10}), (WindowFrame{10, -1, 21, 11}));
    EXPECT_EQ(SidebarFrameLayout::integral({3, 4, 5, 6}), (WindowFrame{3, 4, 5, 6}));
}

TEST(SidebarFrameLayoutTests, ScreenFallsBackFromTargetToPointerToMain) {
    const ScreenInfo main{1, {0, 0, 1440, 900}, {0, 0, 1440, 870}, true};
    const ScreenInfo side{2, {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, false};
    const std::vector<ScreenInfo> screens{main, side};
    const ScreenPoint onSide{2000, 500};
    const ScreenPoint nowhere{-50, -50};

    EXPECT_EQ(SidebarFrameLayout::screen(screens, 1, onSide), main);
    EXPECT_EQ(SidebarFrameLayout::screen(screens, 7, onSide), side);  // a disconnected target
    EXPECT_EQ(SidebarFrameLayout::screen(screens, std::nullopt, onSide), side);
    // Neither the target nor the pointer matches a display, so the one marked main is used.
    EXPECT_EQ(SidebarFrameLayout::screen(screens, 7, nowhere), main);
    EXPECT_EQ(SidebarFrameLayout::screen({side}, 7, nowhere), std::nullopt);  // no main screen: the caller centres
    EXPECT_EQ(SidebarFrameLayout::screen({}, 1, onSide), std::nullopt);
}

}  // namespace
