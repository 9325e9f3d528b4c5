#pragma once

#include <optional>
#include <unordered_set>

#include "VindrelCore/Domain/Models/WindowNodeID.hpp"

namespace vindrel {

// The registry's answer to one event. A rejected or stale event gets the unchanged mutation
// (a default-constructed one). Every rule keeps `activityChanged` implying `changed`, so a
// consumer that looks at the ledger only when `changed` is true never misses a ledger change.
struct WindowRegistryMutation {
    // Something observable changed; the state's generation rose by one exactly then.
    bool changed = false;
    // The window node the event resolved to, where its kind has one.
    std::optional<WindowNodeID> nodeID;
    // The activity ledger held by the state changed.
    bool activityChanged = false;
    // Every node this event took out of the registry.
    std::unordered_set<WindowNodeID> removedNodeIDs;

    bool operator==(const WindowRegistryMutation&) const = default;
};

}  // namespace vindrel
