#include "VindrelCore/Presentation/ShortcutSummaryPresentation.hpp"

#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"

namespace vindrel {

ShortcutSummaryPresentation ShortcutSummaryPresentation::current(const AppSettings& settings,
                                                                 const ShortcutNaming& naming) {
    const std::string title = "Keyboard shortcuts";
    if (!settings.keyboardShortcutsEnabled)
        return {title, "Global keyboard shortcuts are disabled in Settings. Menu actions still work.", std::nullopt, false};
    const auto warnings = HotkeyCoexistenceAdvisor::warnings(true, settings.switcherHotkeyDescription,
                                                             settings.switcherReverseHotkeyDescription);
    if (!warnings.empty()) {
        std::string summary = HotkeyCoexistenceAdvisor::summary(
            warnings, [&naming](std::string_view shortcut) { return naming.displayText(shortcut); });
        return {title, summary, summary, true};
    }
    if (usesRecommendedDefaultShortcuts(settings))
        return {title, "Recommended shortcuts are selected.", std::nullopt, false};
    return {title, "Your shortcuts don't replace any common desktop shortcuts.", std::nullopt, false};
}

bool ShortcutSummaryPresentation::usesRecommendedDefaultShortcuts(const AppSettings& settings) {
    using HotkeyDescriptionParser::normalizedDescription;
    const auto normalizedOrUnchanged = [](const std::string& text) { return normalizedDescription(text, text); };
    const AppSettings& defaults = AppSettings::defaults();
    return normalizedOrUnchanged(settings.switcherHotkeyDescription) ==
               normalizedOrUnchanged(defaults.switcherHotkeyDescription) &&
           normalizedOrUnchanged(settings.switcherReverseHotkeyDescription) ==
               normalizedOrUnchanged(defaults.switcherReverseHotkeyDescription);
}

}  // namespace vindrel
