#pragma once

#include <string>
#include <string_view>

namespace vindrel {

// The Accessibility texts and flags of the status menu, the welcome window, the switcher's button and
// the settings window, by trust.
struct AccessibilityMenuPresentation {
    std::string permissionStatusText;
    std::string permissionStatusAccessibilityLabel;
    std::string permissionStatusHelp;
    std::string permissionItemTitle;
    std::string permissionRequestHelp;
    std::string openSettingsHelp;
    std::string refreshStatusHelp;
    bool permissionItemEnabled = false;
    bool permissionItemShowsOnState = false;
    bool showsPermissionMenuItem = false;

    // `operatingSystemName` is the system the help texts name as granting the permission.
    static AccessibilityMenuPresentation current(bool accessibilityTrusted, std::string_view operatingSystemName);

    std::string permissionActionTitle(const std::string& untrustedTitle) const {
        return permissionItemEnabled ? untrustedTitle : permissionItemTitle;
    }
    bool showsStandaloneSettingsAction(bool developerModeEnabled) const {
        return developerModeEnabled || permissionItemEnabled;
    }
    bool showsSettingsPermissionActionGroup(bool developerModeEnabled) const {
        return developerModeEnabled || permissionItemEnabled;
    }
    bool showsPermissionRequestAction() const { return permissionItemEnabled; }

    bool operator==(const AccessibilityMenuPresentation&) const = default;
};

}  // namespace vindrel
