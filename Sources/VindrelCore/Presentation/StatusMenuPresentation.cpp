/*
 * Assembles the status menu as a list of sections from the settings and the current runtime state.
 * `sections` fixes the order: the shortcut toggle, the developer sections, the window engine's
 * trouble section, the app items and finally Quit. The helpers build the items of single sections,
 * and conditions decide which optional sections and items join them. Nothing is cached, so a
 * change of state shows only after the menu is built again.
 */
#include "VindrelCore/Presentation/StatusMenuPresentation.hpp"

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/AccessibilityMenuPresentation.hpp"
#include "VindrelCore/Presentation/SupportSummary.hpp"

namespace vindrel {

using Role = StatusMenuItemRole;

// The roles are listed one by one, so a new developer role counts as an ordinary one until it is
// added here. `copySupportSummary` isn't among them: this menu offers it only outside developer
// mode.
bool isDeveloperOnly(StatusMenuItemRole role) {
    switch (role) {
        case Role::openDeveloperDiagnostics:
        case Role::refreshRuntimeStatus:
        case Role::recentHotkeyStatus:
        case Role::currentApplicationHotkeyStatus:
        case Role::accessibilityRuntimeStatus:
        case Role::windowRuntimeStatus:
        case Role::displayRuntimeStatus:
        case Role::recentRuntimeStatus:
        case Role::currentApplicationRuntimeStatus:
        case Role::focusedWindowRuntimeStatus: return true;
        default: return false;
    }
}

namespace {

// Fixes the on-state to false; an item that needs it, like the permission request below, is built
// field by field.
StatusMenuItemPresentation item(Role role, std::string title, bool enabled = true) {
    return {role, std::move(title), enabled, false};
}

// Yields exactly one item. The setting is tested before the pause, so shortcuts that are both
// disabled and paused offer the way to Settings rather than a Resume that would leave them off.
std::vector<StatusMenuItemPresentation> primaryItems(const AppSettings& settings, bool keyboardShortcutsPaused) {
    if (!settings.keyboardShortcutsEnabled)
        return {item(Role::enableKeyboardShortcutsInSettings, "Enable Keyboard Shortcuts in Settings")};
    if (keyboardShortcutsPaused) return {item(Role::resumeKeyboardShortcuts, "Resume Keyboard Shortcuts")};
    return {item(Role::pauseKeyboardShortcuts, "Pause Keyboard Shortcuts")};
}

// Developer mode keeps the access settings item even when the permission item is disabled,
// provided the desktop has such a page.
std::vector<StatusMenuItemPresentation> appItems(const AppSettings& settings, bool accessibilityTrusted,
                                                 bool softwareUpdatesConfigured, const WindowAccessTerms& windowAccess) {
    // The update item stays in the menu without configured updates, but disabled, so the menu
    // keeps its shape.
    std::vector<StatusMenuItemPresentation> items{
        item(Role::about, std::string("About ") + VindrelProduct::displayName),
        item(Role::showWelcome, "Welcome Guide"),
        item(Role::openSettings, "Settings\u2026"),
        item(Role::checkForUpdates, "Check for Updates\u2026", softwareUpdatesConfigured),
    };
    // Only titles and flags are read here, none of the help texts that name the system.
    const auto accessibility = AccessibilityMenuPresentation::current(accessibilityTrusted, {});
    // The desktop's own request title replaces the general one only when it isn't empty; the
    // enabled and on-state flags come from the accessibility presentation either way.
    if (accessibility.showsPermissionMenuItem)
        items.push_back({Role::requestAccessibilityPermission,
                         windowAccess.requestTitle.empty() ? accessibility.permissionItemTitle : windowAccess.requestTitle,
                         accessibility.permissionItemEnabled, accessibility.permissionItemShowsOnState});
    // A desktop without a page that grants access offers none to open.
    if (windowAccess.hasSettingsPage && (settings.developerModeEnabled || accessibility.permissionItemEnabled))
        items.push_back(item(Role::openAccessibilitySettings, "Open Accessibility Settings"));
    return items;
}

}  // namespace

std::vector<StatusMenuSectionPresentation> StatusMenuPresentation::sections(const AppSettings& settings,
                                                                            bool keyboardShortcutsPaused,
                                                                            bool accessibilityTrusted,
                                                                            bool softwareUpdatesConfigured,
                                                                            const WindowEngineStatus& windowEngineStatus,
                                                                            const WindowAccessTerms& windowAccess) {
    // The inner braces make the section from its items, the outer ones the list that holds it.
    std::vector<StatusMenuSectionPresentation> sections{{primaryItems(settings, keyboardShortcutsPaused)}};
    if (settings.developerModeEnabled) {
        sections.push_back({{item(Role::openDeveloperDiagnostics, "Open Diagnostics"),
                             item(Role::refreshRuntimeStatus, "Refresh Status")}});
        // Placeholders until the shell retitles them with live values.
        sections.push_back({{item(Role::recentHotkeyStatus, "Recent Hotkey: registering...", false),
                             item(Role::currentApplicationHotkeyStatus, "Current App Hotkey: registering...", false)}});
        // The first label takes the desktop's own name for window access. These items are disabled
        // because they only display a state.
        sections.push_back({{
            item(Role::accessibilityRuntimeStatus, windowAccess.statusName + ": loading...", false),
            item(Role::windowRuntimeStatus, "Windows: loading...", false),
            item(Role::displayRuntimeStatus, "Displays: loading...", false),
            item(Role::recentRuntimeStatus, "Recent: loading...", false),
            item(Role::currentApplicationRuntimeStatus, "Current App: loading...", false),
            item(Role::focusedWindowRuntimeStatus, "Focused: loading...", false),
        }});
    }
    // Depends on the engine alone, so the section appears with or without developer mode whenever
    // a reason is present.
    if (windowEngineStatus.unavailableReason()) {
        // The disabled first item acts as the heading for the retry below it.
        StatusMenuSectionPresentation engine{{item(Role::windowEngineUnavailable, "Can't Read Windows", false),
                                              item(Role::retryWindowEngine, "Try Again")}};
        // Gives ordinary users something to send to support at the point of failure. With
        // developer mode on and the engine unavailable, the section holds two items; with it off,
        // three.
        if (!settings.developerModeEnabled)
            engine.items.push_back(item(Role::copySupportSummary, SupportSummary::copyActionTitle));
        sections.push_back(std::move(engine));
    }
    // Added whatever the state, so Settings and Quit stay reachable even when the window engine is
    // unavailable.
    sections.push_back({appItems(settings, accessibilityTrusted, softwareUpdatesConfigured, windowAccess)});
    sections.push_back({{item(Role::quit, std::string("Quit ") + VindrelProduct::displayName)}});
    return sections;
}

}  // namespace vindrel
