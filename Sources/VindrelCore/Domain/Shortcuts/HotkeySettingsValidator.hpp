#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/HotkeyRuntimeBindings.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidationError.hpp"
#include "VindrelCore/Domain/Shortcuts/ValidatedHotkeySettings.hpp"

namespace vindrel::HotkeySettingsValidator {

// Throws HotkeySettingsValidationError for the first problem found.
ValidatedHotkeySettings validate(std::string_view recent, std::string_view reverseRecent);
// Broken texts never block saving while global shortcuts are off: they validate to the defaults.
ValidatedHotkeySettings validate(bool keyboardShortcutsEnabled, std::string_view recent, std::string_view reverseRecent);
// The shortcut with Shift added, absent when it does not parse or already holds Shift.
std::optional<std::string> backwardRecentDescription(std::string_view text);
// Throws `duplicate` for the first pair whose normalized text an earlier pair already used.
void validateUnique(const std::vector<std::pair<HotkeySettingsField, std::string>>& pairs);
// Whether both texts denote the default shortcuts (compared in their comparison forms).
bool isDefaultPair(std::string_view recent, std::string_view reverseRecent);
// Never fails: unparseable texts fall back to the defaults and a duplicate is registered once.
HotkeyRuntimeBindings runtimeBindings(std::string_view recent, std::string_view reverseRecent);

}  // namespace vindrel::HotkeySettingsValidator
