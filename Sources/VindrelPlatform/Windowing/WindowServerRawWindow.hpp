#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/SpaceInfo.hpp"
#include "VindrelCore/Domain/Models/WindowFrame.hpp"

namespace vindrel {

// One window as the window server reports it.
struct WindowServerRawWindow {
    std::uint32_t windowID = 0;
    // 0 = no parent.
    std::uint32_t parentWindowID = 0;
    std::int32_t processIdentifier = 0;
    // 0 = the normal window level.
    std::int32_t level = 0;
    // Bit 1 (mask 0x2) = on screen.
    std::uint64_t attributes = 0;
    // Bit 60 = minimised; the low two bits classify the window.
    std::uint64_t tags = 0;
    std::uint64_t spaceTypeMask = 0;
    // The desktops the window was listed on; filled by inventories only.
    std::set<std::uint64_t> spaceIDs;
    // "" when the window server has none.
    std::string title;
    WindowFrame frame;

    bool operator==(const WindowServerRawWindow&) const = default;
};

// One full inventory of every desktop.
struct WindowServerInventory {
    // Ascending window numbers, each with its desktops.
    std::vector<WindowServerRawWindow> windows;
    std::set<std::uint64_t> currentSpaceIDs;
    std::vector<SpaceInfo> spaces;
    // Listed on a desktop but not returned by the query.
    std::set<std::uint32_t> missingWindowIDs;

    bool operator==(const WindowServerInventory&) const = default;
};

// The desktops as the window server describes them.
struct WindowServerSpaceTopology {
    std::vector<std::uint64_t> spaceIDs;
    std::set<std::uint64_t> currentSpaceIDs;
    std::vector<SpaceInfo> spaces;

    bool operator==(const WindowServerSpaceTopology&) const = default;
};

}  // namespace vindrel
