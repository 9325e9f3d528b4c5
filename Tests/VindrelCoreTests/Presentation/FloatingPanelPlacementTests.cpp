/*
 * Checks the arithmetic that places a floating panel inside a visible screen area, either centred
 * or attached to the left or right edge. Both tests run a table of named cases through a static
 * placement function and hand the result to expectFrame, which compares the four components and
 * prints the case name on failure. The tables also fix which limit wins when sizes conflict, and
 * how NaN, negative and oversized input is reduced to a usable frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "VindrelCore/Presentation/FloatingPanelPlacement.hpp"

using namespace vindrel;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// NaN-aware, so a NaN coordinate can be expected.
void expectFrame(const WindowFrame& actual, const WindowFrame& expected, const char* name) {
    const double a[] = {actual.x, actual.y, actual.width, actual.height};
    const double e[] = {expected.x, expected.y, expected.width, expected.height};
    for (int i = 0; i < 4; ++i) {
        // NaN is unequal even to itself, so EXPECT_DOUBLE_EQ would fail on two matching NaN
        // values. The branch looks at the expected side only: a NaN that turns up where a number
        // is expected still fails in the other branch.
        if (std::isnan(e[i]))
            EXPECT_TRUE(std::isnan(a[i])) << name << " component " << i;
        else
            EXPECT_DOUBLE_EQ(a[i], e[i]) << name << " component " << i;
    }
}

}  // namespace

TEST(FloatingPanelPlacementTests, CenteredFrame) {
    struct Case {
        const char* name;
        WindowFrame visible;
        double preferredWidth, preferredHeight, minimumWidth, minimumHeight, margin;
        WindowFrame expected;
    };
    // The size is cut to the screen less two margins, raised to the minimum, then capped by the
    // screen itself. "limited by the margins" gives 900 - 2 * 24 = 852 wide, and "minimum wins"
    // gives 360 at x = (900 - 360) / 2 = 270. A margin of 500 would leave less than nothing of
    // 900, so the full screen is used instead. NaN sizes act as 0, but a NaN origin is passed on
    // in its own axis while y still comes out as 10 + 150 = 160.
    const Case cases[] = {
        {"fits", {0, 0, 900, 700}, 600, 400, 360, 44, 24, {150, 150, 600, 400}},
        {"limited by the margins", {0, 0, 900, 700}, 950, 950, 360, 44, 24, {24, 24, 852, 652}},
        {"minimum wins", {0, 0, 900, 700}, 100, 10, 360, 44, 24, {270, 328, 360, 44}},
        {"screen wins over the minimum", {0, 0, 300, 30}, 600, 400, 360, 44, 24, {0, 0, 300, 30}},
        {"margin beyond the screen is ignored", {0, 0, 900, 700}, 2000, 2000, 0, 0, 500, {0, 0, 900, 700}},
        {"negative sizes count as 0", {0, 0, 900, 700}, -10, -10, -5, -5, 24, {450, 350, 0, 0}},
        {"offset origin", {100, -50, 900, 700}, 600, 400, 360, 44, 24, {250, 100, 600, 400}},
        {"negative margin counts as 0", {0, 0, 900, 700}, 2000, 2000, 0, 0, -24, {0, 0, 900, 700}},
        {"NaN sizes count as 0", {0, 0, 900, 700}, notANumber, notANumber, notANumber, notANumber, notANumber, {450, 350, 0, 0}},
        {"NaN preferred with a minimum", {0, 0, 900, 700}, notANumber, notANumber, 360, 44, 24, {270, 328, 360, 44}},
        {"NaN visible size", {0, 0, notANumber, notANumber}, 600, 400, 360, 44, 24, {0, 0, 0, 0}},
        {"NaN visible origin stays NaN", {notANumber, 10, 900, 700}, 600, 400, 360, 44, 24, {notANumber, 160, 600, 400}},
    };
    for (const auto& c : cases)
        expectFrame(FloatingPanelPlacement::centeredFrame(c.visible, c.preferredWidth, c.preferredHeight,
                                                          c.minimumWidth, c.minimumHeight, c.margin),
                    c.expected, c.name);
}

TEST(FloatingPanelPlacementTests, EdgeAnchoredFrame) {
    using E = SidebarScreenEdge;
    struct Case {
        const char* name;
        WindowFrame visible;
        E edge;
        double preferredWidth, minimumWidth, maximumWidth;
        std::optional<double> preferredHeight;
        double margin;
        WindowFrame expected;
    };
    const WindowFrame screen{0, 0, 900, 700};
    // The margin applies vertically only: the panel touches its edge, so the right edge gives x =
    // 900 - 200 = 700. The maximum width beats the minimum, and the screen width beats both, as
    // "narrow screen" shows with 150. Without a preferred height the panel fills 700 - 2 * 12 =
    // 676. Unlike the centred case, a margin of 400 is not ignored but collapses the height to 0
    // at the middle, y = 350.
    const Case cases[] = {
        {"left", screen, E::left, 200, 180, 220, 300, 12, {0, 200, 200, 300}},
        {"right", screen, E::right, 200, 180, 220, 300, 12, {700, 200, 200, 300}},
        {"minimum width", screen, E::left, 100, 180, 220, 300, 12, {0, 200, 180, 300}},
        {"maximum width", screen, E::left, 300, 180, 220, 300, 12, {0, 200, 220, 300}},
        {"maximum wins over minimum", screen, E::right, 100, 250, 220, 300, 12, {680, 200, 220, 300}},
        {"no preferred height", screen, E::left, 200, 180, 220, std::nullopt, 12, {0, 12, 200, 676}},
        {"tall preferred height", screen, E::left, 200, 180, 220, 999, 12, {0, 12, 200, 676}},
        {"margin beyond the screen", screen, E::left, 200, 180, 220, std::nullopt, 400, {0, 350, 200, 0}},
        {"negative margin is no margin", screen, E::left, 200, 180, 220, std::nullopt, -5, {0, 0, 200, 700}},
        {"NaN margin is no margin", screen, E::left, 200, 180, 220, 999, notANumber, {0, 0, 200, 700}},
        {"narrow screen", {50, 20, 150, 700}, E::right, 200, 180, 220, 300, 12, {50, 220, 150, 300}},
        {"NaN widths and height", screen, E::right, notANumber, notANumber, notANumber, notANumber, 12, {900, 350, 0, 0}},
        {"NaN visible frame", {0, 0, notANumber, notANumber}, E::right, 200, 180, 220, 300, 12, {0, 0, 0, 0}},
        {"negative preferred height", screen, E::left, 200, 180, 220, -1, 12, {0, 350, 200, 0}},
    };
    for (const auto& c : cases)
        expectFrame(FloatingPanelPlacement::edgeAnchoredFrame(c.visible, c.edge, c.preferredWidth, c.minimumWidth,
                                                              c.maximumWidth, c.preferredHeight, c.margin),
                    c.expected, c.name);
}
