#pragma once

#include <vector>

#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelCore/Domain/Settings/SettingsEnumerations.hpp"

namespace vindrel::SidebarEdgeRevealHitTest {

// True when the pointer lies in the reveal band at the chosen side of some display and no other display adjoins
// that side at the pointer's height: only the outer edge of the arrangement reveals the sidebar. The pointer and the
// frames share one coordinate space. A band below 1 point, or not a number, counts as 1 point.
bool isAtOuterEdge(double x, double y, const std::vector<WindowFrame>& displayFrames, double width,
                   SidebarScreenEdge edge);

}  // namespace vindrel::SidebarEdgeRevealHitTest
