#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vindrel {

// The removal stamps of one kind of registry key, bounded: the newest `capacity` stamps are kept,
// and the highest stamp among those let go stays behind as a floor. A key with no stamp of its own
// is treated as possibly removed at or below the floor, so a late event can never bring back what
// was removed, however many removals came after it.
template <class Key>
class WindowRegistryTombstones {
public:
    static constexpr std::size_t defaultCapacity = 16384;

    explicit WindowRegistryTombstones(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}

    std::optional<std::uint64_t> stamp(const Key& key) const {
        const auto found = stamps_.find(key);
        if (found == stamps_.end()) return std::nullopt;
        return found->second.sequence;
    }
    bool contains(const Key& key) const { return stamps_.contains(key); }
    // Removals at or below this sequence may have been let go; absent until one has.
    std::optional<std::uint64_t> floor() const { return floor_; }
    std::size_t size() const { return stamps_.size(); }

    // An event for a key with a stamp is stale when strictly older than the stamp; for a key
    // without one (and not otherwise known to the caller), when at or below the floor.
    bool isStale(const Key& key, std::uint64_t sequence) const {
        const auto found = stamps_.find(key);
        if (found != stamps_.end()) return sequence < found->second.sequence;
        return isAtOrBelowFloor(sequence);
    }
    bool isAtOrBelowFloor(std::uint64_t sequence) const { return floor_ && sequence <= *floor_; }

    void record(const Key& key, std::uint64_t sequence) {
        const std::uint64_t order = nextOrder_++;
        stamps_.insert_or_assign(key, Stamp{sequence, order});
        arrival_.emplace_back(key, order);
        while (stamps_.size() > capacity_) dropOldest();
        // Keys erased or stamped again leave their old places behind; sweep them out now and then.
        if (arrival_.size() > 2 * capacity_ + 64) compact();
    }

    void erase(const Key& key) { stamps_.erase(key); }

private:
    struct Stamp {
        std::uint64_t sequence;
        std::uint64_t order;
    };

    void dropOldest() {
        while (!arrival_.empty()) {
            auto [key, order] = std::move(arrival_.front());
            arrival_.pop_front();
            const auto found = stamps_.find(key);
            if (found == stamps_.end() || found->second.order != order) continue;
            floor_ = floor_ ? std::max(*floor_, found->second.sequence) : found->second.sequence;
            stamps_.erase(found);
            return;
        }
    }

    void compact() {
        std::deque<std::pair<Key, std::uint64_t>> live;
        for (auto& entry : arrival_) {
            const auto found = stamps_.find(entry.first);
            if (found != stamps_.end() && found->second.order == entry.second) live.push_back(std::move(entry));
        }
        arrival_ = std::move(live);
    }

    std::size_t capacity_;
    std::unordered_map<Key, Stamp> stamps_;
    // Keys in the order they were stamped, oldest first; entries whose order no longer matches are dead.
    std::deque<std::pair<Key, std::uint64_t>> arrival_;
    std::uint64_t nextOrder_ = 0;
    std::optional<std::uint64_t> floor_;
};

}  // namespace vindrel
