/*
 * Flips frames and points between window space and screen space, and tests containment in screen
 * space.
 */
#include "VindrelCore/Domain/Models/ScreenSpace.hpp"

namespace vindrel::ScreenSpace {

WindowFrame fromWindowSpace(const WindowFrame& frame, double mainDisplayHeight) {
    // The origin moves from the top edge to the bottom one: with height 1000, a frame at y 100,
    // 300 high, lands at 600.
    return WindowFrame{frame.x, mainDisplayHeight - frame.y - frame.height, frame.width, frame.height};
}

WindowFrame toWindowSpace(const WindowFrame& frame, double mainDisplayHeight) {
    // The flip is its own inverse.
    return fromWindowSpace(frame, mainDisplayHeight);
}

ScreenPoint fromWindowSpace(double x, double y, double mainDisplayHeight) {
    return ScreenPoint{x, mainDisplayHeight - y};
}

bool contains(const WindowFrame& frame, ScreenPoint point) {
    return point.x >= frame.x && point.x < frame.x + frame.width && point.y > frame.y &&
           point.y <= frame.y + frame.height;
}

}  // namespace vindrel::ScreenSpace
