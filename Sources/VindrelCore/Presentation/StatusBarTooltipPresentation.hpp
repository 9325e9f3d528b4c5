#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Presentation/RuntimeStatusReport.hpp"

namespace vindrel {

namespace StatusBarTooltipPresentation {

// Runtime lines in developer mode when a report is at hand; else the user's shortcut summary.
std::string text(const AppSettings& settings, bool keyboardShortcutsPaused,
                 const std::optional<RuntimeStatusReport>& runtimeStatusReport,
                 const WindowAccessTerms& windowAccess = {});

}  // namespace StatusBarTooltipPresentation

namespace AboutVersionPresentation {

// "Version " + version, plus the bundle identifier in developer mode when it is not blank.
std::string text(const std::string& version, const std::optional<std::string>& bundleIdentifier,
                 bool developerModeEnabled);

}  // namespace AboutVersionPresentation

namespace DisplayNamePresentation {

std::string title(const std::optional<DisplayInfo>& display, std::optional<std::uint32_t> currentDisplayID);

}  // namespace DisplayNamePresentation

// The settings window's restore-defaults button.
struct SettingsRestoreDefaultsPresentation {
    bool buttonEnabled = true;
    std::string toolTip;
    std::string accessibilityHelp;

    // No settings: the controls do not form valid settings, so restoring is the way out.
    static SettingsRestoreDefaultsPresentation current(const std::optional<AppSettings>& settings);

    bool operator==(const SettingsRestoreDefaultsPresentation&) const = default;
};

}  // namespace vindrel
