#pragma once

#include <optional>
#include <string>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// What the global shortcut layer registers; an absent role registers nothing.
struct HotkeyRuntimeBindings {
    std::optional<std::string> recent;
    // The recent shortcut with Shift added: steps backwards through recent windows.
    std::optional<std::string> recentBackward;
    // The Current App Windows shortcut.
    std::optional<std::string> reverseRecent;

    bool operator==(const HotkeyRuntimeBindings&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::HotkeyRuntimeBindings> {
    std::size_t operator()(const vindrel::HotkeyRuntimeBindings& value) const {
        return vindrel::hashValues(value.recent, value.recentBackward, value.reverseRecent);
    }
};
