/*
 * Supplies the fixed content of one toolbar button and the sentences that report whether a
 * settings page opened.
 */
#include "VindrelCore/Presentation/PanelToolbarButtonPresentation.hpp"

namespace vindrel {

const PanelToolbarButtonPresentation& PanelToolbarButtonPresentation::openAccessibilitySettings() {
    // Built once, on the first call, and shared by later callers through the returned reference,
    // so no caller owns or copies it.
    static const PanelToolbarButtonPresentation value{
        "lock.shield",
        "Open Accessibility Settings",
        "Enable Accessibility to show window titles and switch precisely",
    };
    return value;
}

std::string SystemSettingsOpenPresentation::accessibilitySettingsStatus(bool opened) {
    return opened ? "Opened Accessibility settings." : "Could not open Accessibility settings.";
}

std::string SystemSettingsOpenPresentation::loginItemsSettingsStatus(bool opened) {
    // Forwards with default login-item terms, so both overloads share one sentence pattern.
    return loginItemsSettingsStatus(opened, LaunchAtLoginTerms::loginItems({}));
}

std::string SystemSettingsOpenPresentation::loginItemsSettingsStatus(bool opened, const LaunchAtLoginTerms& terms) {
    return (opened ? "Opened " : "Could not open ") + terms.settingsPage + ".";
}

}  // namespace vindrel
