#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceWarning.hpp"

// Warns when a configured shortcut takes over a well-known desktop shortcut.
namespace vindrel::HotkeyCoexistenceAdvisor {

std::vector<HotkeyCoexistenceWarning> warnings(bool keyboardShortcutsEnabled, std::string_view recent,
                                               std::string_view reverseRecent);
// One sentence per warning, or "Recommended shortcuts are selected." when there is none.
std::string summary(const std::vector<HotkeyCoexistenceWarning>& warnings);
// The same with each shortcut shown by `shortcutText` in place of the symbol form.
std::string summary(const std::vector<HotkeyCoexistenceWarning>& warnings,
                    const std::function<std::string(std::string_view)>& shortcutText);
std::optional<HotkeyCoexistenceWarning> warning(HotkeySettingsField field, std::string_view value);

}  // namespace vindrel::HotkeyCoexistenceAdvisor
