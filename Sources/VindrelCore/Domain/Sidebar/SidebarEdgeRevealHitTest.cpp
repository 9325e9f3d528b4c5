/*
 * Decides whether a pointer position touches a free side of the display arrangement. A display
 * that spans the pointer's height and holds it in its band is a candidate, and it counts when no
 * different display touches that side at the same height. A candidate with a neighbour doesn't end
 * the search, because a later display may still qualify.
 */
#include "VindrelCore/Domain/Sidebar/SidebarEdgeRevealHitTest.hpp"

#include <cmath>

namespace vindrel::SidebarEdgeRevealHitTest {

namespace {

// Displays whose facing sides are this close count as adjoining.
constexpr double adjacencyTolerance = 0.5;

bool spansHeight(const WindowFrame& frame, double y) { return frame.y <= y && y <= frame.y + frame.height; }

bool liesInBand(const WindowFrame& frame, double x, double band, SidebarScreenEdge edge) {
    // For a display from x = 0 to 100 and a band of 4, the left band runs from 0 up to but
    // excluding 4, the right band from above 96 up to and including 100.
    if (edge == SidebarScreenEdge::left) return frame.x <= x && x < frame.x + band;
    const double side = frame.x + frame.width;
    return side - band < x && x <= side;
}

bool adjoins(const WindowFrame& other, const WindowFrame& display, SidebarScreenEdge edge) {
    if (edge == SidebarScreenEdge::left) return std::fabs(other.x + other.width - display.x) <= adjacencyTolerance;
    return std::fabs(other.x - (display.x + display.width)) <= adjacencyTolerance;
}

}  // namespace

bool isAtOuterEdge(double x, double y, const std::vector<WindowFrame>& displayFrames, double width,
                   SidebarScreenEdge edge) {
    const double band = width >= 1 ? width : 1;
    for (const auto& display : displayFrames) {
        if (!spansHeight(display, y) || !liesInBand(display, x, band, edge)) continue;
        bool hasNeighbour = false;
        for (const auto& other : displayFrames) {
            // The same frame listed twice is one display, not its own neighbour.
            if (other == display) continue;
            if (spansHeight(other, y) && adjoins(other, display, edge)) {
                hasNeighbour = true;
                break;
            }
        }
        if (!hasNeighbour) return true;
    }
    return false;
}

}  // namespace vindrel::SidebarEdgeRevealHitTest
