/*
 * Picks the one footnote that sums up the state of the keyboard shortcuts, with an optional detail
 * and a warning flag. Both `current` overloads lead to one private function that tests the cases
 * in order and returns at the first that applies: shortcuts disabled, a shortcut reported as
 * unavailable on a known desktop, coexistence warnings, the default shortcuts, and last everything
 * else. The overload without desktop facts passes a null pointer, which skips the availability
 * test and asks for warnings without a window manager name.
 */
#include "VindrelCore/Presentation/ShortcutSummaryPresentation.hpp"

#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"
#include "VindrelCore/Presentation/ShortcutAvailabilityPresentation.hpp"

namespace vindrel {

namespace {

ShortcutSummaryPresentation summary(const AppSettings& settings, const ShortcutNaming& naming,
                                    const DesktopShortcutAdvisor::DesktopShortcutFacts* facts) {
    const std::string title = "Keyboard shortcuts";
    if (!settings.keyboardShortcutsEnabled)
        return {title, "Global keyboard shortcuts are disabled in Settings. Menu actions still work.", std::nullopt, false};
    if (facts != nullptr)
        if (auto missing = ShortcutAvailabilityPresentation::current(settings, *facts, naming))
            return {title, missing->text, missing->detail, true};
    // The literal true holds because disabled shortcuts have already returned above.
    const auto warnings =
        facts != nullptr ? HotkeyCoexistenceAdvisor::warnings(true, settings.switcherHotkeyDescription,
                                                              settings.switcherReverseHotkeyDescription,
                                                              facts->windowManagerName)
                         : HotkeyCoexistenceAdvisor::warnings(true, settings.switcherHotkeyDescription,
                                                              settings.switcherReverseHotkeyDescription);
    if (!warnings.empty()) {
        std::string summary = HotkeyCoexistenceAdvisor::summary(
            warnings, [&naming](std::string_view shortcut) { return naming.displayText(shortcut); });
        // One text serves as footnote and tooltip, so the tooltip can show in full what the
        // footnote's space may cut off.
        return {title, summary, summary, true};
    }
    // Tested after the warnings: default shortcuts that clash with the desktop show the clash, not
    // the reassuring text.
    if (ShortcutSummaryPresentation::usesRecommendedDefaultShortcuts(settings))
        return {title, "Recommended shortcuts are selected.", std::nullopt, false};
    return {title, "Your shortcuts don't replace any common desktop shortcuts.", std::nullopt, false};
}

}  // namespace

ShortcutSummaryPresentation ShortcutSummaryPresentation::current(const AppSettings& settings,
                                                                 const ShortcutNaming& naming) {
    return summary(settings, naming, nullptr);
}

ShortcutSummaryPresentation ShortcutSummaryPresentation::current(
    const AppSettings& settings, const ShortcutNaming& naming, const DesktopShortcutAdvisor::DesktopShortcutFacts& facts) {
    return summary(settings, naming, &facts);
}

bool ShortcutSummaryPresentation::usesRecommendedDefaultShortcuts(const AppSettings& settings) {
    using HotkeyDescriptionParser::normalizedDescription;
    const auto normalizedOrUnchanged = [](const std::string& text) { return normalizedDescription(text, text); };
    const AppSettings& defaults = AppSettings::defaults();
    // Both shortcuts must match; changing either one is enough to lose the "recommended" wording.
    return normalizedOrUnchanged(settings.switcherHotkeyDescription) ==
               normalizedOrUnchanged(defaults.switcherHotkeyDescription) &&
           normalizedOrUnchanged(settings.switcherReverseHotkeyDescription) ==
               normalizedOrUnchanged(defaults.switcherReverseHotkeyDescription);
}

}  // namespace vindrel
