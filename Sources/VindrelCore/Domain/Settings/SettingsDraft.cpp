#include "VindrelCore/Domain/Settings/SettingsDraft.hpp"

namespace vindrel {

const AppSettings& SettingsDraft::stageDefaults() {
    value = SettingsDefaults::staged(value);
    return value;
}

AppSettings SettingsDraft::merging(const AppSettings& edited, const AppSettings& older, const AppSettings& newer) {
    AppSettings result = newer;
    auto takeEdited = [&](auto AppSettings::*field) {
        if (edited.*field != older.*field) result.*field = edited.*field;
    };
    takeEdited(&AppSettings::ignoredBundleIdentifiers);
    takeEdited(&AppSettings::ignoredWindowTitlePatterns);
    takeEdited(&AppSettings::keyboardShortcutsEnabled);
    takeEdited(&AppSettings::switcherHotkeyDescription);
    takeEdited(&AppSettings::switcherReverseHotkeyDescription);
    takeEdited(&AppSettings::developerModeEnabled);
    takeEdited(&AppSettings::launchAtLoginEnabled);
    takeEdited(&AppSettings::sidebarDisplayScope);
    takeEdited(&AppSettings::sidebarScreenEdge);
    takeEdited(&AppSettings::switcherDesktopScope);
    // The two together are one access-mode choice; mixing them from two sources would make a mode
    // nobody chose.
    if (edited.sidebarInactiveMode != older.sidebarInactiveMode ||
        edited.sidebarEdgeRevealEnabled != older.sidebarEdgeRevealEnabled) {
        result.sidebarInactiveMode = edited.sidebarInactiveMode;
        result.sidebarEdgeRevealEnabled = edited.sidebarEdgeRevealEnabled;
    }
    // The format version and the onboarding flag are never edited in the window: `newer` holds them.
    return result;
}

AppSettings SettingsDefaults::staged(const AppSettings& settings) {
    AppSettings result = AppSettings::defaults();
    result.onboardingCompleted = settings.onboardingCompleted;
    return result;
}

}  // namespace vindrel
