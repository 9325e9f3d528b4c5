/*
 * Flattens the presentation's sections into the list of lines that the tray menu is built from.
 * entries() walks the sections and has entry() convert each item, which asks action() for its
 * command. statusRow() stands apart: the controller calls it while filling the menu, to remember
 * which items it can retitle later. The functions keep no state, so equal sections give equal
 * lines.
 */
#include "VindrelApp/AppLifecycle/StatusMenuModel.hpp"

namespace vindrel::StatusMenuModel {

using Role = StatusMenuItemRole;

// Several roles may share a command: pausing and resuming are both the one toggle, and only the
// line's title differs.
std::optional<StatusItemAction> action(StatusMenuItemRole role) {
    switch (role) {
        case Role::pauseKeyboardShortcuts:
        case Role::resumeKeyboardShortcuts: return StatusItemAction::toggleKeyboardShortcutsPaused;
        case Role::enableKeyboardShortcutsInSettings:
        case Role::openSettings: return StatusItemAction::openSettings;
        case Role::about: return StatusItemAction::showAbout;
        case Role::showWelcome: return StatusItemAction::showWelcome;
        case Role::checkForUpdates: return StatusItemAction::checkForUpdates;
        case Role::requestAccessibilityPermission: return StatusItemAction::requestAccessibilityPermission;
        case Role::openAccessibilitySettings: return StatusItemAction::openAccessibilitySettings;
        case Role::quit: return StatusItemAction::quit;
        case Role::openDeveloperDiagnostics: return StatusItemAction::openDeveloperDiagnostics;
        case Role::copySupportSummary: return StatusItemAction::copySupportSummary;
        case Role::refreshRuntimeStatus: return StatusItemAction::refreshRuntimeStatus;
        case Role::retryWindowEngine: return StatusItemAction::retryWindowEngine;
        // These lines only inform, so they carry no command and the controller connects nothing to
        // them.
        case Role::recentHotkeyStatus:
        case Role::currentApplicationHotkeyStatus:
        case Role::accessibilityRuntimeStatus:
        case Role::windowRuntimeStatus:
        case Role::displayRuntimeStatus:
        case Role::recentRuntimeStatus:
        case Role::currentApplicationRuntimeStatus:
        case Role::focusedWindowRuntimeStatus:
        case Role::windowEngineUnavailable: return std::nullopt;
    }
    return std::nullopt;
}

// The controller uses the returned row as an index into its array of items, so two roles must not
// map to the same row.
std::optional<StatusMenuRow> statusRow(StatusMenuItemRole role) {
    switch (role) {
        case Role::recentHotkeyStatus: return StatusMenuRow::recentHotkey;
        case Role::currentApplicationHotkeyStatus: return StatusMenuRow::currentApplicationHotkey;
        case Role::accessibilityRuntimeStatus: return StatusMenuRow::accessibility;
        case Role::windowRuntimeStatus: return StatusMenuRow::windows;
        case Role::displayRuntimeStatus: return StatusMenuRow::displays;
        case Role::recentRuntimeStatus: return StatusMenuRow::recent;
        case Role::currentApplicationRuntimeStatus: return StatusMenuRow::currentApplication;
        case Role::focusedWindowRuntimeStatus: return StatusMenuRow::focusedWindow;
        default: return std::nullopt;
    }
}

StatusMenuEntry entry(const StatusMenuItemPresentation& item) {
    StatusMenuEntry result;
    result.role = item.role;
    result.title = item.title;
    result.isEnabled = item.isEnabled;
    if (item.role == Role::requestAccessibilityPermission) {
        // A disabled request has no command at all; only this item shows a state.
        if (item.isEnabled) result.action = action(item.role);
        result.isChecked = item.showsOnState;
    } else {
        // Other items keep their command even when disabled, so a change of isEnabled alone lets
        // the controller update the line in place.
        result.action = action(item.role);
    }
    return result;
}

// Order matters to the controller, which pairs line and menu item by index; separators therefore
// count as lines too. Sections of 2 and 3 items give 2 + 1 + 3 = 6 lines, with the separator at
// index 2.
std::vector<StatusMenuEntry> entries(const std::vector<StatusMenuSectionPresentation>& sections) {
    std::vector<StatusMenuEntry> result;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        // Separators go between sections only, never before the first.
        if (index > 0) {
            StatusMenuEntry separator;
            separator.isSeparator = true;
            result.push_back(separator);
        }
        for (const auto& item : sections[index].items) result.push_back(entry(item));
    }
    return result;
}

}  // namespace vindrel::StatusMenuModel
