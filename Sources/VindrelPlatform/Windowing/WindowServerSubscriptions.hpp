#pragma once

#include <cstdint>
#include <set>

namespace vindrel {

// The window IDs the window-server client is subscribed to, and those that were subscribed before the
// last recovery teardowns, which a new client's inventory must not lose.
struct WindowServerSubscriptions {
    std::set<std::uint32_t> windowIDs;
    std::set<std::uint32_t> recoveryTrackedWindowIDs;

    bool operator==(const WindowServerSubscriptions&) const = default;
};

}  // namespace vindrel
