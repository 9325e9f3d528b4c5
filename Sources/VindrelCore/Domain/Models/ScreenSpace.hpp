#pragma once

#include "VindrelCore/Domain/Models/WindowFrame.hpp"

namespace vindrel {

// A point in screen space: y up, origin at the main display's bottom-left.
struct ScreenPoint {
    double x = 0;
    double y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

// The one conversion between the two coordinate spaces the program keeps. Window space (window frames, the
// registry's display frames) has y down with its origin at the main display's top-left; screen space (screens,
// the pointer, panel placement) has y up with its origin at the main display's bottom-left. Both share x; the
// main display's height is all that tells them apart.
namespace ScreenSpace {

WindowFrame fromWindowSpace(const WindowFrame& frame, double mainDisplayHeight);
WindowFrame toWindowSpace(const WindowFrame& frame, double mainDisplayHeight);
// A point on the pixel grid: the pixel row y (window space) covers screen space (height - y - 1, height - y], so
// its screen-space point is its top edge, height - y, and "not flipped" containment tests hold pixel for pixel.
ScreenPoint fromWindowSpace(double x, double y, double mainDisplayHeight);

// The platform's mouse-in-rectangle test, not flipped: x in [minX, maxX), y in (minY, maxY].
bool contains(const WindowFrame& frame, ScreenPoint point);

}  // namespace ScreenSpace

}  // namespace vindrel
