#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// One remembered window and its last recorded focus.
struct WindowActivityEntry {
    NativeWindowKey nativeKey;
    std::string applicationName;
    std::string title;
    Date lastFocusedAt;
    // A larger value is a later focus.
    std::uint64_t focusSequence = 0;
    std::int64_t focusCount = 1;

    bool operator==(const WindowActivityEntry& other) const;

    Json toJson(const JsonCoding& coding) const;
    static WindowActivityEntry fromJson(const JsonDecoder& decoder);
};

// Focus recency per window that survives restarts, most recent focus first.
struct WindowActivityLedger {
    // How many entries the registry keeps after each recorded focus.
    static constexpr std::int64_t keptEntries = 500;

    std::vector<WindowActivityEntry> entries;

    static WindowActivityLedger empty() { return {}; }

    // The largest sequence of any entry (the list need not be sorted); 0 when empty.
    std::uint64_t maximumFocusSequence() const;
    std::optional<WindowActivityEntry> entry(const NativeWindowKey& key) const;

    // Each returns true when at least one entry went; the rest keep their order.
    bool removeEntry(const NativeWindowKey& key);
    bool removeEntries(const ProcessInstanceID& processInstanceID);
    bool retainEntries(const std::unordered_set<NativeWindowKey>& keys);

    // Records one focus. A focus whose sequence is not newer than the key's entry changes nothing and
    // returns false. Otherwise the entry is updated or added, the ledger re-sorted (stable) and cut to
    // maxEntries from the oldest end, and true returned, even when the new entry was cut again.
    bool recordFocus(const NativeWindowKey& nativeKey, const std::string& applicationName, const std::string& title,
                     Date at, std::uint64_t sequence, std::int64_t maxEntries);

    // A longer list (a damaged or hand-made file) is sorted and cut to `keptEntries` as a recorded
    // focus would cut it; a list within the cap stays as it is.
    void keepInUse();

    // Only entries whose process has a launch date can be recognised after a restart.
    WindowActivityLedger persistable() const;

    bool operator==(const WindowActivityLedger&) const = default;

    Json toJson(const JsonCoding& coding) const;
    // Takes the list as stored: no sorting, de-duplication or cap.
    static WindowActivityLedger fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
