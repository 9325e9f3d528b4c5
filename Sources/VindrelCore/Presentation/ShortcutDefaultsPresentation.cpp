#include "VindrelCore/Presentation/ShortcutDefaultsPresentation.hpp"

#include "VindrelCore/Domain/Shortcuts/DefaultHotkeyDescriptions.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"

namespace vindrel {

ShortcutDefaultsPresentation ShortcutDefaultsPresentation::current(std::string_view recent, std::string_view reverseRecent) {
    using HotkeyDescriptionParser::comparisonForm;
    const bool alreadyDefaults = comparisonForm(recent) == comparisonForm(defaultRecentHotkeyDescription()) &&
                                 comparisonForm(reverseRecent) == comparisonForm(defaultCurrentAppHotkeyDescription());
    if (alreadyDefaults) return {false, "Default shortcuts are already selected."};
    return {true, "Restore default shortcuts."};
}

}  // namespace vindrel
