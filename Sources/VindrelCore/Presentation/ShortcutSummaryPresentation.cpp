#include "VindrelCore/Presentation/ShortcutSummaryPresentation.hpp"

#include "VindrelCore/Domain/Shortcuts/DefaultHotkeyDescriptions.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"

namespace vindrel {

ShortcutSummaryPresentation ShortcutSummaryPresentation::current(bool keyboardShortcutsEnabled, std::string_view recent,
                                                                 std::string_view reverseRecent) {
    const std::string title = "Keyboard shortcuts";
    if (!keyboardShortcutsEnabled)
        return {title, "Global keyboard shortcuts are disabled in Settings. Menu actions still work.", std::nullopt, false};
    const auto warnings = HotkeyCoexistenceAdvisor::warnings(true, recent, reverseRecent);
    if (!warnings.empty()) {
        std::string summary = HotkeyCoexistenceAdvisor::summary(warnings);
        return {title, summary, summary, true};
    }
    if (usesRecommendedDefaultShortcuts(recent, reverseRecent))
        return {title, "Recommended shortcuts are selected.", std::nullopt, false};
    return {title, "Your shortcuts don't replace any common desktop shortcuts.", std::nullopt, false};
}

bool ShortcutSummaryPresentation::usesRecommendedDefaultShortcuts(std::string_view recent, std::string_view reverseRecent) {
    using HotkeyDescriptionParser::normalizedDescription;
    const std::string defaultRecent = defaultRecentHotkeyDescription();
    const std::string defaultCurrentApp = defaultCurrentAppHotkeyDescription();
    return normalizedDescription(recent, recent) == normalizedDescription(defaultRecent, defaultRecent) &&
           normalizedDescription(reverseRecent, reverseRecent) == normalizedDescription(defaultCurrentApp, defaultCurrentApp);
}

}  // namespace vindrel
