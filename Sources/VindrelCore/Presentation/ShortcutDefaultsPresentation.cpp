/*
 * Enables the restore button and picks its tooltip by asking HotkeySettingsValidator whether the
 * two edited shortcuts already form the default pair.
 */
#include "VindrelCore/Presentation/ShortcutDefaultsPresentation.hpp"

#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidator.hpp"

namespace vindrel {

ShortcutDefaultsPresentation ShortcutDefaultsPresentation::current(std::string_view recent, std::string_view reverseRecent) {
    if (HotkeySettingsValidator::isDefaultPair(recent, reverseRecent))
        return {false, "Default shortcuts are already selected."};
    return {true, "Restore default shortcuts."};
}

}  // namespace vindrel
