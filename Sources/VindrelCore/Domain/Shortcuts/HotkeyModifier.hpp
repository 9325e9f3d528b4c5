#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// A modifier key of a global shortcut. Declaration order is the canonical order of every stored
// and compared shortcut text. On X11, command is the Super key (Mod4) and option is Alt (Mod1).
enum class HotkeyModifier { command, option, control, shift };

inline constexpr std::array<HotkeyModifier, 4> allHotkeyModifiers{
    HotkeyModifier::command, HotkeyModifier::option, HotkeyModifier::control, HotkeyModifier::shift};

template <>
struct EnumNames<HotkeyModifier> {
    static constexpr std::array<std::pair<HotkeyModifier, std::string_view>, 4> table{{
        {HotkeyModifier::command, "command"},
        {HotkeyModifier::option, "option"},
        {HotkeyModifier::control, "control"},
        {HotkeyModifier::shift, "shift"},
    }};
};

// "Command", "Option", "Control", "Shift".
std::string_view displayName(HotkeyModifier modifier);
// The symbol the symbol form shows: ⌘, ⌥, ⌃, ⇧.
std::string_view symbol(HotkeyModifier modifier);
// Position in the symbol form, which lists control, option, shift, command.
int symbolOrder(HotkeyModifier modifier);

}  // namespace vindrel
