#pragma once

#include <cstdint>
#include <set>

namespace vindrel {

// What changed while an inventory was being taken, so that the inventory is not trusted to remove those
// windows.
struct WindowServerInventoryChangeTracker {
    bool isRunning = false;
    // Created or destroyed meanwhile.
    std::set<std::uint32_t> windowIDs;
    // Terminated or purged meanwhile.
    std::set<std::int32_t> processIDs;

    bool operator==(const WindowServerInventoryChangeTracker&) const = default;
};

}  // namespace vindrel
