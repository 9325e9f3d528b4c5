/*
 * Builds the status-bar tooltip, the version line, display names and the state of the
 * restore-defaults button. The functions are independent and keep no state; their results follow
 * from the arguments, the product's fixed texts and the default settings.
 */
#include "VindrelCore/Presentation/StatusBarTooltipPresentation.hpp"

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDisplayFormatter.hpp"
#include "VindrelCore/Presentation/RuntimeStatusFormatter.hpp"
#include "VindrelCore/Presentation/TextLines.hpp"
#include "VindrelCore/Presentation/VindrelFeatureName.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

std::string StatusBarTooltipPresentation::text(const AppSettings& settings, bool keyboardShortcutsPaused,
                                               const std::optional<RuntimeStatusReport>& runtimeStatusReport,
                                               const WindowAccessTerms& windowAccess) {
    const bool shortcutsActive = settings.keyboardShortcutsEnabled && !keyboardShortcutsPaused;
    // Developer mode without a report falls through to the user's summary below instead of showing
    // an empty tooltip.
    if (settings.developerModeEnabled && runtimeStatusReport) {
        auto tooltip = RuntimeStatusFormatter::tooltip(*runtimeStatusReport, windowAccess);
        if (shortcutsActive) return tooltip;
        // The leading line break puts the shortcut state on a line of its own. When shortcuts are
        // both disabled and paused, disabled is reported, as in the plain tooltip below.
        return tooltip + (settings.keyboardShortcutsEnabled ? "\nShortcuts: paused"
                                                            : "\nShortcuts: disabled in Settings");
    }
    const std::string product = VindrelProduct::displayName;
    // Comes before the paused test, because resuming would not help while the setting itself is
    // off.
    if (!settings.keyboardShortcutsEnabled) return product + ": keyboard shortcuts disabled in Settings";
    if (keyboardShortcutsPaused) return product + ": keyboard shortcuts paused";
    return joinedLines({
        product + " shortcuts",
        HotkeyDisplayFormatter::macSymbolDescription(settings.switcherHotkeyDescription) + " " +
            std::string(VindrelFeatureName::recentWindows),
        HotkeyDisplayFormatter::macSymbolDescription(settings.switcherReverseHotkeyDescription) + " " +
            std::string(VindrelFeatureName::currentAppWindows),
    });
}

std::string AboutVersionPresentation::text(const std::string& version,
                                           const std::optional<std::string>& bundleIdentifier,
                                           bool developerModeEnabled) {
    std::string line = "Version " + version;
    // In developer mode, version "2.1" with identifier "app.id" gives "Version 2.1 - app.id"; a
    // missing or blank identifier leaves no dangling dash.
    if (developerModeEnabled && bundleIdentifier && !text::isBlank(*bundleIdentifier)) line += " - " + *bundleIdentifier;
    return line;
}

std::string DisplayNamePresentation::title(const std::optional<DisplayInfo>& display,
                                           std::optional<std::uint32_t> currentDisplayID) {
    if (!display) return "Display unknown";
    // An empty `currentDisplayID` compares unequal to every ID, so with no known current display
    // the title says "Main display" or "Other display" and never claims "Current".
    if (currentDisplayID != display->id) return display->isMain ? "Main display" : "Other display";
    return display->isMain ? "Current display (main)" : "Current display";
}

SettingsRestoreDefaultsPresentation SettingsRestoreDefaultsPresentation::current(
    const std::optional<AppSettings>& settings) {
    // Uses one text for both the tooltip and the accessibility help, so the two can't drift apart.
    auto withTexts = [](bool enabled, const std::string& text) {
        return SettingsRestoreDefaultsPresentation{enabled, text, text};
    };
    if (!settings) return withTexts(true, "Restore defaults to recover from invalid settings.");
    // The onboarding flag is not a visible setting, so it never makes the settings differ.
    auto visible = *settings;
    visible.onboardingCompleted = AppSettings::defaults().onboardingCompleted;
    // The button is disabled when restoring would change nothing the user can see. The comparison
    // covers the whole settings value, so a newly added setting that isn't visible needs the same
    // treatment as the onboarding flag.
    if (visible == AppSettings::defaults()) return withTexts(false, "Visible settings already use defaults.");
    return withTexts(true, std::string("Restore visible settings to ") + VindrelProduct::displayName + " defaults.");
}

}  // namespace vindrel
