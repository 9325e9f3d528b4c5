#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// Which configurable shortcut a message or warning concerns. The second one is stored as "reverse"
// but opens the Current App Windows panel.
enum class HotkeySettingsField { recent, reverseRecent };

template <>
struct EnumNames<HotkeySettingsField> {
    static constexpr std::array<std::pair<HotkeySettingsField, std::string_view>, 2> table{{
        {HotkeySettingsField::recent, "recent"},
        {HotkeySettingsField::reverseRecent, "reverseRecent"},
    }};
};

// "Recent Windows" or "Current App Windows".
std::string_view featureName(HotkeySettingsField field);
// The feature name followed by " shortcut".
std::string displayName(HotkeySettingsField field);

}  // namespace vindrel
