#pragma once

#include <string>

#include "VindrelCore/Domain/Shortcuts/HotkeySettingsField.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// The accessibility label and tooltips of one shortcut recorder field.
struct ShortcutFieldPresentation {
    std::string accessibilityLabel;
    // The tooltip while the field can be edited.
    std::string help;
    // The tooltip while global shortcuts are turned off.
    std::string disabledHelp;

    static ShortcutFieldPresentation current(HotkeySettingsField field);
    static std::string enabledHelp(HotkeySettingsField field);
    // `help` while global shortcuts are enabled, else `disabledHelp` (a member cannot share the field's name).
    const std::string& helpWhen(bool enabled) const { return enabled ? help : disabledHelp; }

    bool operator==(const ShortcutFieldPresentation&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::ShortcutFieldPresentation> {
    std::size_t operator()(const vindrel::ShortcutFieldPresentation& value) const {
        return vindrel::hashValues(value.accessibilityLabel, value.help, value.disabledHelp);
    }
};
