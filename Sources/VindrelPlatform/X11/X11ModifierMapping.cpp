/*
 * Turns the X server's modifier layout into fixed tables that translate between X state bits,
 * hot-key masks and event flags. The server lets each keyboard decide which ModN bit Super, Alt
 * and Num Lock use, so reading the layout finds those bits by the keysyms on the keys. One step
 * queries the server and arranges the replies; a second, which needs no connection, picks the
 * masks and then notes for each modifier key what it contributes. The remaining lookups use only
 * these stored results, so a changed keyboard layout needs a new mapping.
 */
#include "VindrelPlatform/X11/X11ModifierMapping.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"

namespace vindrel::x11 {
namespace {

namespace Flags = KeyboardModifierFlags;

constexpr xcb_keysym_t superLeft = 0xffeb, superRight = 0xffec, altLeft = 0xffe9, altRight = 0xffea, numLock = 0xff7f;
// Positions in the protocol's list of eight modifiers; the state bit is 1 shifted by the position,
// so Control at 2 gives 4 and Mod1 at 3 gives 8.
constexpr int shiftIndex = 0, lockIndex = 1, controlIndex = 2, firstModN = 3;

bool holds(const std::vector<xcb_keycode_t>& keys, const X11ModifierMapping::KeySymbols& symbols,
           std::initializer_list<xcb_keysym_t> wanted) {
    return std::any_of(keys.begin(), keys.end(), [&](xcb_keycode_t key) {
        const auto& list = symbols[key];
        return std::any_of(list.begin(), list.end(),
                           [&](xcb_keysym_t symbol) { return std::find(wanted.begin(), wanted.end(), symbol) != wanted.end(); });
    });
}

}  // namespace

X11ModifierMapping X11ModifierMapping::from(const ModifierKeys& modifierKeys, const KeySymbols& keySymbols) {
    X11ModifierMapping mapping;
    // Zero means not found yet, which is what lets the first matching ModN win below.
    std::uint16_t command = 0, option = 0, numLockMask = 0;
    // The first ModN that holds the key wins, so a mapping with a key on two ModNs stays stable.
    for (int index = firstModN; index < 8; ++index) {
        const auto mask = static_cast<std::uint16_t>(1u << index);
        const auto& keys = modifierKeys[static_cast<std::size_t>(index)];
        if (!command && holds(keys, keySymbols, {superLeft, superRight})) command = mask;
        if (!option && holds(keys, keySymbols, {altLeft, altRight})) option = mask;
        if (!numLockMask && holds(keys, keySymbols, {numLock})) numLockMask = mask;
    }
    // With no Super or Alt key found, the customary Mod4 and Mod1 stand in, so neither mask is
    // ever zero.
    mapping.commandMask_ = command ? command : static_cast<std::uint16_t>(XCB_MOD_MASK_4);
    mapping.optionMask_ = option ? option : static_cast<std::uint16_t>(XCB_MOD_MASK_1);
    // Num Lock on the Command or Option ModN would hide them from every match: it is then not ignored.
    mapping.numLockMask_ = (numLockMask == mapping.commandMask_ || numLockMask == mapping.optionMask_) ? 0 : numLockMask;

    auto bind = [&](int index, std::uint64_t flag) {
        for (auto key : modifierKeys[static_cast<std::size_t>(index)]) {
            // The server pads short lists with keycode 0, which is no key.
            if (key == 0) continue;
            mapping.keyFlags_[key] |= flag;
            mapping.keyStates_[key] |= static_cast<std::uint16_t>(1u << index);
        }
    };
    // Lock is not bound: holding its key down does not tell whether Caps Lock is on, which only
    // the state bit does.
    bind(shiftIndex, Flags::shift);
    bind(controlIndex, Flags::control);
    for (int index = firstModN; index < 8; ++index) {
        const auto mask = static_cast<std::uint16_t>(1u << index);
        // Both masks can land on one ModN, for example Super on Mod1 with no Alt key found; its
        // keys then carry both flags.
        std::uint64_t flag = 0;
        if (mask == mapping.commandMask_) flag |= Flags::command;
        if (mask == mapping.optionMask_) flag |= Flags::option;
        if (flag) bind(index, flag);
    }
    return mapping;
}

X11ModifierMapping X11ModifierMapping::read(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto first = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    // Both requests go out before either reply is awaited, which saves a round trip.
    auto modifierCookie = xcb_get_modifier_mapping(connection);
    auto symbolsCookie = xcb_get_keyboard_mapping(connection, first, count);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> modifiers(
        xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr), &std::free);
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> symbols(
        xcb_get_keyboard_mapping_reply(connection, symbolsCookie, nullptr), &std::free);

    ModifierKeys modifierKeys;
    // A failed reply leaves the lists empty: the default masks still apply, but no key is bound.
    if (modifiers) {
        const int perModifier = modifiers->keycodes_per_modifier;
        const int length = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
        const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(modifiers.get());
        for (int index = 0; index < 8 && (index + 1) * perModifier <= length; ++index)
            modifierKeys[static_cast<std::size_t>(index)].assign(keys + index * perModifier, keys + (index + 1) * perModifier);
    }
    auto keySymbols = std::make_unique<KeySymbols>();
    if (symbols && symbols->keysyms_per_keycode > 0) {
        const int perKey = symbols->keysyms_per_keycode;
        const int length = xcb_get_keyboard_mapping_keysyms_length(symbols.get());
        const xcb_keysym_t* all = xcb_get_keyboard_mapping_keysyms(symbols.get());
        // The symbols lie in one flat array starting at the lowest keycode: with first 8 and 7
        // symbols per key, keycode 10 is key 2 and starts at 14.
        for (int key = 0; key < count && (key + 1) * perKey <= length; ++key) {
            auto& list = (*keySymbols)[static_cast<std::size_t>(first + key)];
            for (int level = 0; level < perKey; ++level)
                if (const auto symbol = all[key * perKey + level]; symbol != 0) list.push_back(symbol);
        }
    }
    return from(modifierKeys, *keySymbols);
}

std::uint64_t X11ModifierMapping::flags(std::uint16_t state) const {
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_SHIFT) flags |= Flags::shift;
    if (state & XCB_MOD_MASK_CONTROL) flags |= Flags::control;
    if (state & XCB_MOD_MASK_LOCK) flags |= Flags::capsLock;
    if (state & commandMask_) flags |= Flags::command;
    if (state & optionMask_) flags |= Flags::option;
    return flags;
}

// Lock bits are left out, so a round trip through hotKeyMaskOfState strips them: Shift with Num
// Lock on Mod2 is 0x11 and comes back as 0x01.
std::uint16_t X11ModifierMapping::stateOfHotKeyMask(std::uint32_t hotKeyMask) const {
    std::uint16_t state = 0;
    if (hotKeyMask & Flags::shiftKey) state |= XCB_MOD_MASK_SHIFT;
    if (hotKeyMask & Flags::controlKey) state |= XCB_MOD_MASK_CONTROL;
    if (hotKeyMask & Flags::commandKey) state |= commandMask_;
    if (hotKeyMask & Flags::optionKey) state |= optionMask_;
    return state;
}

std::uint32_t X11ModifierMapping::hotKeyMaskOfState(std::uint16_t state) const {
    std::uint32_t mask = 0;
    if (state & XCB_MOD_MASK_SHIFT) mask |= Flags::shiftKey;
    if (state & XCB_MOD_MASK_CONTROL) mask |= Flags::controlKey;
    if (state & commandMask_) mask |= Flags::commandKey;
    if (state & optionMask_) mask |= Flags::optionKey;
    return mask;
}

// Flags are combined over all held keys, so releasing one of two held Shift keys keeps Shift set.
std::uint64_t X11ModifierMapping::flagsOfHeldKeys(const std::bitset<256>& held) const {
    std::uint64_t flags = 0;
    for (std::size_t key = 0; key < 256; ++key)
        if (held[key]) flags |= keyFlags_[key];
    return flags;
}

// Lock and Num Lock bits never appear here, since no key is bound to them.
std::uint16_t X11ModifierMapping::stateOfHeldKeys(const std::bitset<256>& held) const {
    std::uint16_t state = 0;
    for (std::size_t key = 0; key < 256; ++key)
        if (held[key]) state |= keyStates_[key];
    return state;
}

}  // namespace vindrel::x11
