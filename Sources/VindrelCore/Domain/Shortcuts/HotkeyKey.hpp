#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// A key that a global shortcut may use.
enum class HotkeyKey { space, tab, backtick };

template <>
struct EnumNames<HotkeyKey> {
    static constexpr std::array<std::pair<HotkeyKey, std::string_view>, 3> table{{
        {HotkeyKey::space, "space"},
        {HotkeyKey::tab, "tab"},
        {HotkeyKey::backtick, "backtick"},
    }};
};

// "Space", "Tab", "Backtick".
std::string_view displayName(HotkeyKey key);
// The character a menu item shows for the key: a space, a tab, a grave accent.
std::string_view menuKeyEquivalent(HotkeyKey key);
// The key as the symbol form writes it: "Space", "Tab", a grave accent.
std::string_view symbol(HotkeyKey key);

}  // namespace vindrel
