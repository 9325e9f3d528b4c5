/*
 * Defines the status menu as plain data: sections hold items, and an item pairs a role with its
 * title and state. The role is the stable identity, while titles may vary with the state or be
 * replaced later, so code should match items by role and not by text. `sections` builds the whole
 * list, and value equality lets two builds be compared.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// What a status-menu item does; the shell binds each item to its action by role.
enum class StatusMenuItemRole {
    // This role and the next two are alternatives: the menu's first section holds just one of
    // them.
    pauseKeyboardShortcuts,
    resumeKeyboardShortcuts,
    enableKeyboardShortcutsInSettings,
    about,
    showWelcome,
    openSettings,
    checkForUpdates,
    requestAccessibilityPermission,
    openAccessibilitySettings,
    quit,
    openDeveloperDiagnostics,
    // Appears together with the window engine roles at the end, and only outside developer mode.
    copySupportSummary,
    refreshRuntimeStatus,
    recentHotkeyStatus,
    currentApplicationHotkeyStatus,
    accessibilityRuntimeStatus,
    windowRuntimeStatus,
    displayRuntimeStatus,
    recentRuntimeStatus,
    currentApplicationRuntimeStatus,
    focusedWindowRuntimeStatus,
    windowEngineUnavailable,
    retryWindowEngine,
};

template <>
struct EnumNames<StatusMenuItemRole> {
    using R = StatusMenuItemRole;
    // The size is written by hand and must grow with the enum. If it exceeds the number of pairs,
    // the spare entries pair the first role with an empty name; if it falls short, the code
    // doesn't compile.
    static constexpr std::array<std::pair<R, std::string_view>, 23> table{{
        {R::pauseKeyboardShortcuts, "pauseKeyboardShortcuts"},
        {R::resumeKeyboardShortcuts, "resumeKeyboardShortcuts"},
        {R::enableKeyboardShortcutsInSettings, "enableKeyboardShortcutsInSettings"},
        {R::about, "about"},
        {R::showWelcome, "showWelcome"},
        {R::openSettings, "openSettings"},
        {R::checkForUpdates, "checkForUpdates"},
        {R::requestAccessibilityPermission, "requestAccessibilityPermission"},
        {R::openAccessibilitySettings, "openAccessibilitySettings"},
        {R::quit, "quit"},
        {R::openDeveloperDiagnostics, "openDeveloperDiagnostics"},
        {R::copySupportSummary, "copySupportSummary"},
        {R::refreshRuntimeStatus, "refreshRuntimeStatus"},
        {R::recentHotkeyStatus, "recentHotkeyStatus"},
        {R::currentApplicationHotkeyStatus, "currentApplicationHotkeyStatus"},
        {R::accessibilityRuntimeStatus, "accessibilityRuntimeStatus"},
        {R::windowRuntimeStatus, "windowRuntimeStatus"},
        {R::displayRuntimeStatus, "displayRuntimeStatus"},
        {R::recentRuntimeStatus, "recentRuntimeStatus"},
        {R::currentApplicationRuntimeStatus, "currentApplicationRuntimeStatus"},
        {R::focusedWindowRuntimeStatus, "focusedWindowRuntimeStatus"},
        {R::windowEngineUnavailable, "windowEngineUnavailable"},
        {R::retryWindowEngine, "retryWindowEngine"},
    }};
};

bool isDeveloperOnly(StatusMenuItemRole role);

struct StatusMenuItemPresentation {
    // A default-constructed item is an enabled Quit without a title, so set the role explicitly
    // when building one.
    StatusMenuItemRole role = StatusMenuItemRole::quit;
    std::string title;
    bool isEnabled = true;
    // False for items built here, except the permission request, which takes it from the
    // accessibility presentation.
    bool showsOnState = false;

    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no argument, and the call would not compile.
    bool isDeveloperOnly() const { return vindrel::isDeveloperOnly(role); }

    bool operator==(const StatusMenuItemPresentation&) const = default;
};

struct StatusMenuSectionPresentation {
    // `sections` leaves no list empty, so separators drawn between sections don't end up side by
    // side.
    std::vector<StatusMenuItemPresentation> items;

    bool operator==(const StatusMenuSectionPresentation&) const = default;
};

// The status menu's sections; the shell puts a separator between sections.
namespace StatusMenuPresentation {

// Returns a fresh list that the caller owns and may retitle without affecting later calls.
std::vector<StatusMenuSectionPresentation> sections(const AppSettings& settings, bool keyboardShortcutsPaused,
                                                    bool accessibilityTrusted, bool softwareUpdatesConfigured,
                                                    const WindowEngineStatus& windowEngineStatus,
                                                    const WindowAccessTerms& windowAccess = {});

}  // namespace StatusMenuPresentation

}  // namespace vindrel
