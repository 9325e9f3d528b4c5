/*
 * Turns a menu command into the closure the application supplied for it, so that callers can hold
 * a plain enumerator and look up the code to run at the moment of the click.
 */
#include "VindrelApp/AppLifecycle/StatusItemActions.hpp"

namespace vindrel {

// Returns a reference to the member itself, empty or not, so the caller must test it before
// calling and copy it if this object may be replaced meanwhile.
const std::function<void()>& StatusItemActions::closure(StatusItemAction action) const {
    switch (action) {
        case StatusItemAction::toggleKeyboardShortcutsPaused: return toggleKeyboardShortcutsPaused;
        case StatusItemAction::openSettings: return openSettings;
        case StatusItemAction::showAbout: return showAbout;
        case StatusItemAction::showWelcome: return showWelcome;
        case StatusItemAction::checkForUpdates: return checkForUpdates;
        case StatusItemAction::requestAccessibilityPermission: return requestAccessibilityPermission;
        case StatusItemAction::openAccessibilitySettings: return openAccessibilitySettings;
        case StatusItemAction::quit: return quit;
        case StatusItemAction::openDeveloperDiagnostics: return openDeveloperDiagnostics;
        case StatusItemAction::copySupportSummary: return copySupportSummary;
        case StatusItemAction::refreshRuntimeStatus: return refreshRuntimeStatus;
        case StatusItemAction::retryWindowEngine: return retryWindowEngine;
    }
    // Reached only by a value outside the enumeration.
    return quit;
}

}  // namespace vindrel
