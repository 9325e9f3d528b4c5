#pragma once

#include <vector>

#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelPlatform/System/DisplayInterface.hpp"

namespace vindrel {

// The active displays, in the system's order, with the main one marked.
struct ActiveDisplayProvider {
    // Any error while listing gives the empty list, never a partial one.
    static std::vector<DisplayInfo> activeDisplays(DisplayInterface& displays);
};

}  // namespace vindrel
