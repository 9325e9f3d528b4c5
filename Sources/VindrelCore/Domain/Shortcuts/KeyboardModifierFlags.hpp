#pragma once

#include <cstdint>
#include <initializer_list>

#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"

// The core's modifier vocabulary of keyboard events: the event-flag bits a key event carries and the
// hot-key modifier mask a registered shortcut names. The X11 input layer maps its modifier state to these
// (Super is command, Alt is option); Caps Lock, Num Lock and the function flags never take part in a match.
namespace vindrel::KeyboardModifierFlags {

// Event flags.
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t function = 0x800000;

// Hot-key modifier mask bits.
inline constexpr std::uint32_t commandKey = 256;
inline constexpr std::uint32_t shiftKey = 512;
inline constexpr std::uint32_t optionKey = 2048;
inline constexpr std::uint32_t controlKey = 4096;

constexpr std::uint64_t eventFlag(HotkeyModifier modifier) {
    switch (modifier) {
        case HotkeyModifier::command: return command;
        case HotkeyModifier::option: return option;
        case HotkeyModifier::control: return control;
        case HotkeyModifier::shift: return shift;
    }
    return 0;
}

constexpr std::uint32_t hotKeyMask(HotkeyModifier modifier) {
    switch (modifier) {
        case HotkeyModifier::command: return commandKey;
        case HotkeyModifier::option: return optionKey;
        case HotkeyModifier::control: return controlKey;
        case HotkeyModifier::shift: return shiftKey;
    }
    return 0;
}

// Whether the modifier is down in the event's flags.
constexpr bool isHeld(std::uint64_t flags, HotkeyModifier modifier) { return (flags & eventFlag(modifier)) != 0; }

// Whether the event's command, option, control and shift state is exactly the one the mask names.
constexpr bool matchesExactly(std::uint64_t flags, std::uint32_t mask) {
    for (auto modifier : allHotkeyModifiers)
        if (isHeld(flags, modifier) != ((mask & hotKeyMask(modifier)) != 0)) return false;
    return true;
}

// The event flags of the given modifiers held together.
constexpr std::uint64_t eventFlags(std::initializer_list<HotkeyModifier> modifiers) {
    std::uint64_t flags = 0;
    for (auto modifier : modifiers) flags |= eventFlag(modifier);
    return flags;
}

constexpr std::uint32_t hotKeyMask(std::initializer_list<HotkeyModifier> modifiers) {
    std::uint32_t mask = 0;
    for (auto modifier : modifiers) mask |= hotKeyMask(modifier);
    return mask;
}

}  // namespace vindrel::KeyboardModifierFlags
