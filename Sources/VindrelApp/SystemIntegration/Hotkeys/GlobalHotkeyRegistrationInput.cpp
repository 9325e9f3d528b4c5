/*
 * Puts into words why the shortcuts are registered anew, by comparing the fields of this input
 * with those of the previous one; equal inputs give an empty text.
 */
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRegistrationInput.hpp"

#include <vector>

namespace vindrel {

std::string GlobalHotkeyRegistrationInput::changeReason(const std::optional<GlobalHotkeyRegistrationInput>& previous) const {
    if (!previous) return "initial configuration";
    std::vector<const char*> parts;
    if (keyboardShortcutsEnabled != previous->keyboardShortcutsEnabled) parts.push_back("shortcut toggle");
    if (isPaused != previous->isPaused) parts.push_back("pause");
    if (windowEngineReady != previous->windowEngineReady) parts.push_back("window service readiness");
    if (accessibilityTrusted != previous->accessibilityTrusted) parts.push_back("Accessibility trust");
    // Both bindings share one part, so changing the two together names it once.
    if (recentHotkey != previous->recentHotkey || reverseRecentHotkey != previous->reverseRecentHotkey)
        parts.push_back("shortcut bindings");
    std::string reason;
    for (const char* part : parts) {
        // No separator before the first part: "pause, shortcut bindings".
        if (!reason.empty()) reason += ", ";
        reason += part;
    }
    return reason;
}

}  // namespace vindrel
