/*
 * Names the status menu's commands and holds the closures that carry them out. The menu model
 * gives a line its StatusItemAction, the controller binds that value to the menu item, and a click
 * goes through closure() to the matching member. Because items hold the command and not the
 * closure, a configure can replace the closures while existing items stay in use. A new command
 * needs an enumerator, a name in the table, a member and a case in closure().
 */
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// The commands of the status menu, one for each closure of StatusItemActions.
enum class StatusItemAction {
    toggleKeyboardShortcutsPaused,
    openSettings,
    showAbout,
    showWelcome,
    checkForUpdates,
    requestAccessibilityPermission,
    openAccessibilitySettings,
    quit,
    openDeveloperDiagnostics,
    copySupportSummary,
    refreshRuntimeStatus,
    retryWindowEngine,
};

template <>
struct EnumNames<StatusItemAction> {
    using A = StatusItemAction;
    // The size is written out: a thirteenth row fails to compile until it is raised, while a size
    // larger than the rows leaves pairs holding the first enumerator with an empty name.
    static constexpr std::array<std::pair<A, std::string_view>, 12> table{{
        {A::toggleKeyboardShortcutsPaused, "toggleKeyboardShortcutsPaused"},
        {A::openSettings, "openSettings"},
        {A::showAbout, "showAbout"},
        {A::showWelcome, "showWelcome"},
        {A::checkForUpdates, "checkForUpdates"},
        {A::requestAccessibilityPermission, "requestAccessibilityPermission"},
        {A::openAccessibilitySettings, "openAccessibilitySettings"},
        {A::quit, "quit"},
        {A::openDeveloperDiagnostics, "openDeveloperDiagnostics"},
        {A::copySupportSummary, "copySupportSummary"},
        {A::refreshRuntimeStatus, "refreshRuntimeStatus"},
        {A::retryWindowEngine, "retryWindowEngine"},
    }};
};

// What the status menu's commands do, supplied by the application. Each runs on the main thread; an empty
// closure does nothing.
struct StatusItemActions {
    std::function<void()> toggleKeyboardShortcutsPaused;
    std::function<void()> openSettings;
    std::function<void()> showAbout;
    std::function<void()> showWelcome;
    std::function<void()> checkForUpdates;
    std::function<void()> requestAccessibilityPermission;
    std::function<void()> openAccessibilitySettings;
    std::function<void()> quit;
    std::function<void()> openDeveloperDiagnostics;
    std::function<void()> copySupportSummary;
    std::function<void()> refreshRuntimeStatus;
    std::function<void()> retryWindowEngine;

    const std::function<void()>& closure(StatusItemAction action) const;
};

}  // namespace vindrel
