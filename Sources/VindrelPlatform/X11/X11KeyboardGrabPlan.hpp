#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VindrelPlatform/System/KeyboardEventTap.hpp"
#include "VindrelPlatform/X11/X11KeyCodeTable.hpp"
#include "VindrelPlatform/X11/X11ModifierMapping.hpp"

namespace vindrel::x11 {

// One passive grab on the root: a key with an exact modifier state. A synchronous grab freezes the
// keyboard at each press until the tap answers whether to swallow or replay it.
struct X11KeyGrab {
    std::uint8_t keyCode = 0;
    std::uint16_t modifiers = 0;
    bool synchronous = false;

    bool operator==(const X11KeyGrab&) const = default;
};

// The passive grabs that capture what the tap's owner asked for. Hot keys are grabbed with their exact
// modifiers, key-downs with every superset of their required ones (over Shift, Control, Option and
// Command), each also with Lock, Num Lock and both (or in the keyboard's lock state alone, when it is known);
// the interceptor's keys with the sixteen combinations and synchronously, so a key the owner declines can be
// replayed to the focused window. Hot keys are synchronous too: the keyboard waits while the owner answers
// their press, which may change the capture.
// Keys without a position on this keyboard are left out. Pure.
struct X11KeyboardGrabPlan {
    struct HotKey {
        KeyboardHotKeyCombination combination;
        // Indexes into `grabs`.
        std::vector<std::size_t> grabs;
        bool operator==(const HotKey&) const = default;
    };

    // Sorted by key code and modifiers, one grab per pair; synchronous where any request wants it so.
    std::vector<X11KeyGrab> grabs;
    std::vector<HotKey> hotKeys;
    // The Lock and Num Lock state the key-downs and the interceptor's keys were grabbed in alone, if any.
    std::uint16_t heldLocks = 0;

    // With `heldLockState` (the Lock and Num Lock bits of the keyboard now), key-downs and the interceptor's
    // keys are grabbed in that lock state alone: they are a hold's, come and go with every hold, and the server
    // checks each new grab against all others on the root. Hot keys, which stay, keep every lock variant.
    static X11KeyboardGrabPlan make(const KeyboardCaptureRequest& request, const X11KeyCodeTable& keys,
                                    const X11ModifierMapping& mapping, std::optional<std::uint16_t> heldLockState = std::nullopt);

    // Whether a press of the key under the state is one of the planned combinations (Lock and Num Lock
    // aside, or in the held lock state).
    bool covers(std::uint8_t keyCode, std::uint16_t state, const X11ModifierMapping& mapping) const;
    // The grab for exactly this key and state, if planned.
    const X11KeyGrab* find(std::uint8_t keyCode, std::uint16_t modifiers) const;

    bool operator==(const X11KeyboardGrabPlan&) const = default;
};

}  // namespace vindrel::x11
