#pragma once

#include <string>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/HotkeySettingsField.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// A configured shortcut that takes over a well-known desktop shortcut; `reason` says what it replaces. Where the
// shortcut is held elsewhere, `reason` ends in "free it with:" and `commands` are the shell commands that free it,
// each to be shown on a line of its own, and `followUp` any step left to the user after them.
struct HotkeyCoexistenceWarning {
    HotkeySettingsField field = HotkeySettingsField::recent;
    std::string shortcut;
    std::string reason;
    std::vector<std::string> commands = {};
    std::string followUp = {};

    bool operator==(const HotkeyCoexistenceWarning&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::HotkeyCoexistenceWarning> {
    std::size_t operator()(const vindrel::HotkeyCoexistenceWarning& value) const {
        std::size_t seed = vindrel::hashValues(value.field, value.shortcut, value.reason, value.followUp);
        for (const auto& command : value.commands) seed = vindrel::hashValues(seed, command);
        return seed;
    }
};
