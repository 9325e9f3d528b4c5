/*
 * Turns a feature title and a stored shortcut text into the strings of one summary row, visible
 * and accessible. The title is settled first, because the label and the choice of help text both
 * derive from it.
 */
#include "VindrelCore/Presentation/ShortcutSummaryRowPresentation.hpp"

#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDisplayFormatter.hpp"
#include "VindrelCore/Presentation/VindrelFeatureName.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

ShortcutSummaryRowPresentation ShortcutSummaryRowPresentation::current(std::string_view title, std::string_view shortcut) {
    ShortcutSummaryRowPresentation row;
    row.title = text::trimmedWhitespaceAndNewlines(title);
    // A blank title falls back to "Shortcut", which makes the accessibility label "Shortcut
    // shortcut".
    if (row.title.empty()) row.title = "Shortcut";
    row.shortcutDisplayText = HotkeyDisplayFormatter::macSymbolDescription(shortcut);
    row.accessibilityLabel = row.title + " shortcut";
    row.accessibilityValue = HotkeyDescriptionParser::comparisonForm(shortcut);
    // Gives assistive technology something to read when the comparison form is empty.
    if (row.accessibilityValue.empty()) row.accessibilityValue = "Not configured";
    if (row.title == VindrelFeatureName::recentWindows)
        row.accessibilityHelp = "Switches through windows in recent-use order.";
    else if (row.title == VindrelFeatureName::currentAppWindows)
        row.accessibilityHelp = "Switches through windows in the current app.";
    else
        row.accessibilityHelp = "Configured keyboard shortcut.";
    return row;
}

}  // namespace vindrel
