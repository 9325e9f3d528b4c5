#pragma once

#include <functional>
#include <string>

#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

namespace vindrel {

class AlertPresenter;

// The message of the alert shown when the Accessibility settings cannot be opened.
namespace AccessibilitySettingsFailure {
inline constexpr const char* title = "Could Not Open System Settings";
inline constexpr const char* message = "Could not open Accessibility settings.";
}  // namespace AccessibilitySettingsFailure

// What the panels' Accessibility buttons do. Where a settings page grants window access they open it; where
// none does (X11), they check for the window manager again, as the welcome window, the settings and the tray
// menu do, since opening settings could only fail there.
struct WindowAccessAction {
    // Opens the Accessibility settings; true when they opened. None: they cannot be opened.
    std::function<bool()> openSettings;
    // Checks for the access again; true when it is there now. None: it is never found.
    std::function<bool()> checkAgain;

    // The button's title: the check's own where no page grants the access, else `settingsTitle`.
    static std::string title(const WindowAccessTerms& terms, const std::string& settingsTitle);

    // Opens the settings or checks again; `showAlert` (message, title) tells of settings that did not open, or
    // of access still missing after the check.
    void perform(const WindowAccessTerms& terms,
                 const std::function<void(const std::string& message, const std::string& title)>& showAlert) const;
    // The same, telling in a warning alert.
    void perform(const WindowAccessTerms& terms, AlertPresenter& alerts) const;
};

}  // namespace vindrel
