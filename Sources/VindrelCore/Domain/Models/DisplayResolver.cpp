/*
 * Picks a display for a window frame or for a display id. A frame is matched by overlap area, then
 * by its centre; an id is only checked against the list. Both lookups end in the same fallback,
 * and annotating applies the frame rule to each window.
 */
#include "VindrelCore/Domain/Models/DisplayResolver.hpp"

#include <algorithm>

namespace vindrel::DisplayResolver {
namespace {

// The list must not be empty, because front() would then be undefined; both callers return before
// this for an empty list.
const DisplayInfo& fallbackDisplay(const std::vector<DisplayInfo>& displays) {
    const auto main = std::find_if(displays.begin(), displays.end(), [](const DisplayInfo& d) { return d.isMain; });
    return main != displays.end() ? *main : displays.front();
}

double overlapArea(const WindowFrame& w, const WindowFrame& d) {
    double width = std::min(w.x + w.width, d.x + d.width) - std::max(w.x, d.x);
    double height = std::min(w.y + w.height, d.y + d.height) - std::max(w.y, d.y);
    // A side is negative when the frames lie apart on that axis. Without the clamps, sides of -10
    // and -20 would multiply to an area of 200.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    return width * height;
}

bool containsClosed(const WindowFrame& d, double x, double y) {
    return d.x <= x && x <= d.x + d.width && d.y <= y && y <= d.y + d.height;
}

}  // namespace

std::optional<DisplayInfo> display(const std::optional<WindowFrame>& frame, const std::vector<DisplayInfo>& displays) {
    if (displays.empty()) return std::nullopt;
    if (!frame) return fallbackDisplay(displays);

    std::size_t best = 0;
    double bestArea = overlapArea(*frame, displays[0].frame);
    for (std::size_t i = 1; i < displays.size(); ++i) {
        const double area = overlapArea(*frame, displays[i].frame);
        // The strict comparison keeps the earlier display on a tie, unless only the later one is a
        // main display.
        if (area > bestArea || (area == bestArea && !displays[best].isMain && displays[i].isMain)) {
            best = i;
            bestArea = area;
        }
    }
    // A 0 by 0 frame at (50, 50) has no area in a 100 by 100 display at the origin, yet its centre
    // still finds that display below.
    if (bestArea > 0) return displays[best];

    const double centreX = frame->x + frame->width * 0.5;
    const double centreY = frame->y + frame->height * 0.5;
    for (const auto& candidate : displays)
        if (containsClosed(candidate.frame, centreX, centreY)) return candidate;
    return fallbackDisplay(displays);
}

std::optional<std::uint32_t> resolvedDisplayID(std::optional<std::uint32_t> requestedDisplayID,
                                               std::optional<std::uint32_t> currentDisplayID,
                                               const std::vector<DisplayInfo>& displays) {
    const auto listed = [&](std::optional<std::uint32_t> id) {
        return id && std::any_of(displays.begin(), displays.end(), [&](const DisplayInfo& d) { return d.id == *id; });
    };
    if (listed(requestedDisplayID)) return requestedDisplayID;
    if (listed(currentDisplayID)) return currentDisplayID;
    if (displays.empty()) return std::nullopt;
    return fallbackDisplay(displays).id;
}

std::vector<WindowItem> annotate(std::vector<WindowItem> windows, const std::vector<DisplayInfo>& displays) {
    for (auto& window : windows) window.display = display(window.frame, displays);
    return windows;
}

}  // namespace vindrel::DisplayResolver
