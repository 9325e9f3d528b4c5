#pragma once

#include <string>

#include "VindrelCore/Domain/Shortcuts/HotkeySettingsField.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// A configured shortcut that takes over a well-known desktop shortcut; `reason` says what it replaces.
struct HotkeyCoexistenceWarning {
    HotkeySettingsField field = HotkeySettingsField::recent;
    std::string shortcut;
    std::string reason;

    bool operator==(const HotkeyCoexistenceWarning&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::HotkeyCoexistenceWarning> {
    std::size_t operator()(const vindrel::HotkeyCoexistenceWarning& value) const {
        return vindrel::hashValues(value.field, value.shortcut, value.reason);
    }
};
