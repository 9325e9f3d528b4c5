/*
 * Returns the same two texts that AppSettings initially gives its hotkey fields.
 */
#include "VindrelCore/Domain/Shortcuts/DefaultHotkeyDescriptions.hpp"

namespace vindrel {

std::string defaultRecentHotkeyDescription() { return "Command-Tab"; }
std::string defaultCurrentAppHotkeyDescription() { return "Command-Backtick"; }

}  // namespace vindrel
