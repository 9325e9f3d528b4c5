#pragma once

#include <cstdint>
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
// Command), each also with Lock, Num Lock and both; the interceptor's keys with the sixteen combinations
// and synchronously, so a key the owner declines can be replayed to the focused window. Hot keys are
// synchronous too: the keyboard waits while the owner answers their press, which may change the capture.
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

    static X11KeyboardGrabPlan make(const KeyboardCaptureRequest& request, const X11KeyCodeTable& keys,
                                    const X11ModifierMapping& mapping);

    // Whether a press of the key under the state is one of the planned combinations (Lock and Num Lock
    // aside).
    bool covers(std::uint8_t keyCode, std::uint16_t state, const X11ModifierMapping& mapping) const;
    // The grab for exactly this key and state, if planned.
    const X11KeyGrab* find(std::uint8_t keyCode, std::uint16_t modifiers) const;

    bool operator==(const X11KeyboardGrabPlan&) const = default;
};

}  // namespace vindrel::x11
