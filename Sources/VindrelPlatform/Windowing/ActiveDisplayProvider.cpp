/*
 * Builds the display list in one pass, asking the interface for each display's bounds and marking
 * the one whose number equals the main display's.
 */
#include "VindrelPlatform/Windowing/ActiveDisplayProvider.hpp"

#include <cmath>

namespace vindrel {

std::vector<DisplayInfo> ActiveDisplayProvider::activeDisplays(DisplayInterface& displays) {
    const ActiveDisplayList list = displays.activeDisplayList();
    // Leaving here on an error drops even a filled list, before the main display or any bounds are
    // asked for.
    if (list.error != 0 || list.displays.empty()) return {};
    const std::uint32_t mainID = displays.mainDisplayID();
    std::vector<DisplayInfo> result;
    result.reserve(list.displays.size());
    for (const std::uint32_t id : list.displays) {
        const WindowFrame bounds = displays.displayBounds(id);
        // A rectangle's width and height are its extents, whichever way it was written.
        result.push_back(DisplayInfo{id, WindowFrame{bounds.x, bounds.y, std::fabs(bounds.width), std::fabs(bounds.height)},
                                     id == mainID});
    }
    return result;
}

}  // namespace vindrel
