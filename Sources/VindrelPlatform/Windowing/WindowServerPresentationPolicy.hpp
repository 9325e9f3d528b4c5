#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "VindrelCore/Domain/Models/WindowPresentationState.hpp"
#include "VindrelPlatform/Windowing/RegistryAXStringRead.hpp"
#include "VindrelPlatform/Windowing/WindowServerRawWindow.hpp"

namespace vindrel {

// How a window-server window is presented, from what the Accessibility interface says of it. Pure.
struct WindowServerPresentationPolicy {
    // Ordinary for a primary window, auxiliary for any other; none when either read failed. An absent
    // attribute counts as "".
    static std::optional<WindowPresentationState> state(const RegistryAXStringRead& role,
                                                        const RegistryAXStringRead& subrole);

    // The numbers of the windows that no Accessibility window represents although their process was fully
    // accounted for, among those on a current desktop. A window on no desktop is never phantom.
    static std::set<std::int64_t> phantomWindowIDs(const std::vector<WindowServerRawWindow>& windows,
                                                   const std::set<std::int64_t>& matchedWindowIDs,
                                                   const std::set<std::int32_t>& verifiedProcessIdentifiers,
                                                   const std::set<std::uint64_t>& currentSpaceIDs);
};

}  // namespace vindrel
