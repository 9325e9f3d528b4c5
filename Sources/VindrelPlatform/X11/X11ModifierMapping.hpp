#pragma once

#include <xcb/xcb.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace vindrel::x11 {

// How the server's eight modifiers read in the core's vocabulary: Shift and Control are themselves,
// Command is the ModN that holds a Super key and Option the ModN that holds an Alt key; Lock and the ModN
// that holds Num Lock are ignored when matching. Built from the modifier mapping and the key symbols, at
// start and after every mapping change. Pure once built.
class X11ModifierMapping {
public:
    // The key codes of each of the eight modifiers (Shift, Lock, Control, Mod1...Mod5), and the key
    // symbols of every key code.
    using ModifierKeys = std::array<std::vector<xcb_keycode_t>, 8>;
    using KeySymbols = std::array<std::vector<xcb_keysym_t>, 256>;

    // The usual PC mapping: Command Mod4, Option Mod1, Num Lock Mod2, no modifier keys known.
    X11ModifierMapping() = default;
    static X11ModifierMapping from(const ModifierKeys& modifierKeys, const KeySymbols& keySymbols);
    static X11ModifierMapping read(xcb_connection_t* connection);

    std::uint16_t commandMask() const { return commandMask_; }
    std::uint16_t optionMask() const { return optionMask_; }
    std::uint16_t numLockMask() const { return numLockMask_; }
    // The masks that never take part in a match: Lock and Num Lock's.
    std::uint16_t ignoredMask() const { return static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_); }

    // The event flags of a core modifier state (Caps Lock included, as the flags carry it).
    std::uint64_t flags(std::uint16_t state) const;
    // The X modifier state of a hot-key modifier mask (KeyboardModifierFlags::commandKey...).
    std::uint16_t stateOfHotKeyMask(std::uint32_t hotKeyMask) const;
    // The hot-key modifier mask of a core state; Lock, Num Lock and other modifiers are left out.
    std::uint32_t hotKeyMaskOfState(std::uint16_t state) const;

    // Whether the key is bound to Shift, Control, Command or Option.
    bool isModifierKey(std::uint8_t keyCode) const { return keyFlags_[keyCode] != 0; }
    // The event flags of the held keys (Shift, Control, Option, Command).
    std::uint64_t flagsOfHeldKeys(const std::bitset<256>& held) const;
    // The X state of the held keys (Shift, Control and the Command and Option ModNs).
    std::uint16_t stateOfHeldKeys(const std::bitset<256>& held) const;

    bool operator==(const X11ModifierMapping&) const = default;

private:
    std::uint16_t commandMask_ = XCB_MOD_MASK_4;
    std::uint16_t optionMask_ = XCB_MOD_MASK_1;
    std::uint16_t numLockMask_ = XCB_MOD_MASK_2;
    // The event flag each key contributes while held, and its X state bit.
    std::array<std::uint64_t, 256> keyFlags_{};
    std::array<std::uint16_t, 256> keyStates_{};
};

}  // namespace vindrel::x11
