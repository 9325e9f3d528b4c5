#pragma once

#include <cstdint>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// Per-modifier release counters at one moment. Counters of one producer never decrease, so two
// snapshots tell whether a modifier was let go in between, even before the main thread saw the press.
struct ModifierReleaseSnapshot {
    std::uint64_t command = 0;
    std::uint64_t control = 0;
    std::uint64_t option = 0;
    std::uint64_t shift = 0;

    // Called on the later snapshot: whether any listed modifier was released since `earlier`.
    bool containsRelease(const ModifierReleaseSnapshot& earlier, const std::vector<HotkeyModifier>& modifiers) const;
    std::uint64_t count(HotkeyModifier modifier) const;

    bool operator==(const ModifierReleaseSnapshot&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::ModifierReleaseSnapshot> {
    std::size_t operator()(const vindrel::ModifierReleaseSnapshot& value) const {
        return vindrel::hashValues(value.command, value.control, value.option, value.shift);
    }
};
