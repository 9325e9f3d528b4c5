#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowFacts.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// The registry's own entry for one window: the observed facts (`nodeID` through
// `presentationState`) plus the times and event sequences the reducer keeps.
struct WindowRegistryWindow : WindowRegistryWindowFacts {
    // The latest observation time among the seeds applied to the window.
    Date lastSeenAt;
    std::optional<Date> lastFocusedAt;
    // The event sequence of the last recorded focus; larger is later.
    std::optional<std::uint64_t> focusSequence;
    // The event that first recorded the window.
    std::uint64_t discoverySequence = 0;
    // The event at which the title last changed; metadata reads name the revision they started from.
    std::uint64_t titleRevision = 0;
    // The last event that applied observed properties or metadata; older events cannot overwrite them.
    std::uint64_t metadataSequence = 0;

    // The window as lists show it. It is on a current desktop when it shares one with
    // `currentSpaceIDs`, or, when either set is empty, when it is on screen.
    WindowItem item(const std::set<std::uint64_t>& currentSpaceIDs) const;

    bool operator==(const WindowRegistryWindow& other) const;
};

}  // namespace vindrel
