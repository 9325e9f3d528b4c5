#include "VindrelApp/SystemIntegration/Hotkeys/ModifierReleaseHistory.hpp"

namespace vindrel {

void ModifierReleaseHistory::append(TimeInterval time) {
    if (times.size() < capacity) {
        times.push_back(time);
        return;
    }
    if (capacity == 0) return;
    oldestSupportedTime = times[head];
    ++discardedCount;
    times[head] = time;
    head = (head + 1) % capacity;
}

std::optional<std::uint64_t> ModifierReleaseHistory::releases(TimeInterval time) const {
    if (time < oldestSupportedTime) return std::nullopt;
    // The k-th oldest time is in slot (head + k) % size; find the first one later than `time`.
    const std::size_t size = times.size();
    std::size_t low = 0;
    std::size_t high = size;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        std::size_t slot = head + middle;
        if (slot >= size) slot -= size;
        if (times[slot] > time) high = middle;
        else low = middle + 1;
    }
    return discardedCount + low;
}

}  // namespace vindrel
