#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// The release times of one modifier, oldest first, in a ring of fixed capacity: once full, each new
// time overwrites the oldest, which is counted and remembered as the limit of what can still be answered.
struct ModifierReleaseHistory {
    static constexpr std::size_t defaultCapacity = 4096;

    std::size_t capacity = defaultCapacity;
    std::vector<TimeInterval> times;
    // Once the ring is full, the slot of the oldest time; 0 before.
    std::size_t head = 0;
    std::uint64_t discardedCount = 0;
    // The newest time overwritten so far.
    TimeInterval oldestSupportedTime = -std::numeric_limits<TimeInterval>::infinity();

    // Times arrive in chronological order.
    void append(TimeInterval time);
    // Releases up to and including `time`, overwritten ones included; none when the history no longer
    // reaches back to `time`.
    std::optional<std::uint64_t> releases(TimeInterval time) const;

    bool operator==(const ModifierReleaseHistory&) const = default;
};

}  // namespace vindrel
