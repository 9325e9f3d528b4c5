/*
 * Checks when a pointer counts as being at the outer left or right edge of the displays. Each case
 * gives a point, a list of display frames, a band width and a side. The answer is yes when the
 * point lies in that side's band of a display and no other display adjoins there at the pointer's
 * height.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "VindrelCore/Domain/Sidebar/SidebarEdgeRevealHitTest.hpp"

using namespace vindrel;

TEST(SidebarEdgeRevealHitTestTests, BandAndInnerEdges) {
    using E = SidebarScreenEdge;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Frames are x, y, width and height, with y growing downwards. Display a covers x 0 to 500, b
    // continues from 500 to 900, and lowB starts at y 300, so it adjoins a only from there down.
    const WindowFrame a{0, 0, 500, 400};
    const WindowFrame b{500, 0, 400, 400};
    const WindowFrame lowB{500, 300, 400, 400};
    struct Case {
        const char* name;
        double x, y;
        std::vector<WindowFrame> displays;
        double band;
        E edge;
        bool expected;
    };
    // A band of 4 covers x from 0 up to but not including 4 on the left, and above 496 up to 500
    // on the right. Widths below 1 and NaN count as 1. A display adjoins within 0.5: a neighbour
    // at 500.5 makes the edge inner, one at 500.6 does not. In the last row 501 lies in b's left
    // band, but a adjoins b, so the answer is no.
    const Case cases[] = {
        {"no displays", 0, 10, {}, 4, E::left, false},
        {"left side", 0, 10, {a}, 4, E::left, true},
        {"inside the left band", 3.9, 10, {a}, 4, E::left, true},
        {"left band excludes its inner bound", 4, 10, {a}, 4, E::left, false},
        {"left of the display", -0.1, 10, {a}, 4, E::left, false},
        {"top of the span", 0, 0, {a}, 4, E::left, true},
        {"bottom of the span", 0, 400, {a}, 4, E::left, true},
        {"above the display", 0, -0.1, {a}, 4, E::left, false},
        {"below the display", 0, 400.1, {a}, 4, E::left, false},
        {"right side", 500, 10, {a}, 4, E::right, true},
        {"inside the right band", 496.5, 10, {a}, 4, E::right, true},
        {"right band excludes its inner bound", 496, 10, {a}, 4, E::right, false},
        {"beyond the right side", 500.5, 10, {a}, 4, E::right, false},
        {"band 0 is 1 point", 0.9, 10, {a}, 0, E::left, true},
        {"band 0 is only 1 point", 1, 10, {a}, 0, E::left, false},
        {"negative band", 499.5, 10, {a}, -8, E::right, true},
        {"NaN band is 1 point", 1, 10, {a}, nan, E::left, false},
        {"NaN band edge", 0.5, 10, {a}, nan, E::left, true},
        {"wide band", 15, 10, {a}, 16, E::left, true},
        {"NaN pointer", nan, 10, {a}, 4, E::left, false},
        {"inner edge on the right", 500, 10, {a, b}, 4, E::right, false},
        {"outer edge on the right", 900, 10, {a, b}, 4, E::right, true},
        {"inner edge on the left", 500, 10, {a, b}, 4, E::left, false},
        {"outer edge on the left", 0, 10, {a, b}, 4, E::left, true},
        {"list order does not matter", 0, 10, {b, a}, 4, E::left, true},
        {"neighbour not at this height", 499, 100, {a, lowB}, 4, E::right, true},
        {"neighbour at this height", 499, 350, {a, lowB}, 4, E::right, false},
        {"neighbour 0.5 away adjoins", 499, 10, {a, {500.5, 0, 400, 400}}, 4, E::right, false},
        {"neighbour 0.6 away does not", 499, 10, {a, {500.6, 0, 400, 400}}, 4, E::right, true},
        {"neighbour 0.5 away on the left", 1, 10, {{-400.5, 0, 400, 400}, a}, 4, E::left, false},
        {"overlapping neighbour", 499, 10, {a, {499.6, 0, 400, 400}}, 4, E::right, false},
        {"identical frame is not a neighbour", 500, 10, {a, a}, 4, E::right, true},
        {"band reaches into the neighbour", 501, 10, {a, b}, 4, E::left, false},
    };
    // The checks are not fatal, so one run reports each failing case by its name.
    for (const auto& c : cases)
        EXPECT_EQ(SidebarEdgeRevealHitTest::isAtOuterEdge(c.x, c.y, c.displays, c.band, c.edge), c.expected)
            << c.name;
}
