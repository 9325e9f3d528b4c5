#pragma once

#include <optional>
#include <string>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// Everything a registration of the global shortcuts depends on; an equal input needs no new registration.
struct GlobalHotkeyRegistrationInput {
    bool keyboardShortcutsEnabled = false;
    bool isPaused = false;
    bool windowEngineReady = false;
    bool accessibilityTrusted = false;
    std::string recentHotkey;
    // The current-application shortcut.
    std::string reverseRecentHotkey;

    // "initial configuration" without a previous input, else the changed parts joined by ", ".
    std::string changeReason(const std::optional<GlobalHotkeyRegistrationInput>& previous) const;

    bool operator==(const GlobalHotkeyRegistrationInput&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::GlobalHotkeyRegistrationInput> {
    std::size_t operator()(const vindrel::GlobalHotkeyRegistrationInput& value) const {
        return vindrel::hashValues(value.keyboardShortcutsEnabled, value.isPaused, value.windowEngineReady,
                                   value.accessibilityTrusted, value.recentHotkey, value.reverseRecentHotkey);
    }
};
