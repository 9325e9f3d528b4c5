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
// The same for the window manager in use, named as it names itself: only what it (or, for Ctrl+Space, an input
// method) binds by default; a manager not known here binds nothing known.
std::vector<HotkeyCoexistenceWarning> warnings(bool keyboardShortcutsEnabled, std::string_view recent,
                                               std::string_view reverseRecent, std::string_view windowManagerName);
// One sentence per warning, or "Recommended shortcuts are selected." when there is none.
std::string summary(const std::vector<HotkeyCoexistenceWarning>& warnings);
// The same with each shortcut shown by `shortcutText` in place of the symbol form.
std::string summary(const std::vector<HotkeyCoexistenceWarning>& warnings,
                    const std::function<std::string(std::string_view)>& shortcutText);
std::optional<HotkeyCoexistenceWarning> warning(HotkeySettingsField field, std::string_view value);

}  // namespace vindrel::HotkeyCoexistenceAdvisor
