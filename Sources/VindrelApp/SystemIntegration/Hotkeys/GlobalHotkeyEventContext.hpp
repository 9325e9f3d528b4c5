#pragma once

#include "VindrelCore/Domain/History/ModifierReleaseSnapshot.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// What travels with one shortcut press: how often each modifier had been released up to the key-down,
// that moment, and whether the counts are exact. A modifier whose history no longer reaches back to
// `eventTime` counts 0 and makes the context invalid.
struct GlobalHotkeyEventContext {
    ModifierReleaseSnapshot releaseSnapshot;
    TimeInterval eventTime = 0;
    bool isValid = false;

    bool operator==(const GlobalHotkeyEventContext&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::GlobalHotkeyEventContext> {
    std::size_t operator()(const vindrel::GlobalHotkeyEventContext& value) const {
        return vindrel::hashValues(value.releaseSnapshot, value.eventTime, value.isValid);
    }
};
