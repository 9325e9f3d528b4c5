#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "VindrelPlatform/X11/X11ModifierMapping.hpp"

namespace vindrel::x11 {

// The modifier keys held down, as the keyboard tap follows them from key events, and the modifier flags it
// last reported to its owner. A change is reported once, whichever way the key events come (raw or through a
// grab). The tap reads the server's keymap again when it is enabled and after a mapping change; the keymap is
// then ahead of the key events still queued for the tap, so what it shows is judged against what the owner
// last heard, and the queued events that follow change nothing the keymap already showed. A release that
// happened while the tap reloaded its mapping is thus reported by the reseed, never swallowed by it.
// Pure; the tap's thread only.
class X11HeldModifierKeys {
public:
    // A key went down or up: the new flags when they differ from the last reported ones.
    std::optional<std::uint64_t> update(std::uint8_t keyCode, bool down, const X11ModifierMapping& mapping);
    // Starts again from the keys the server holds down now (every key; only modifier keys are kept) when the
    // tap is enabled, against the session flags the owner seeded its view with: the new flags when they differ.
    std::optional<std::uint64_t> reseedOnEnabling(const std::bitset<256>& keysDown, std::uint64_t ownerFlags,
                                                  const X11ModifierMapping& mapping);
    // The same against what the owner last heard from this tap: after a mapping change, and when a tap that was
    // on before is enabled again (what changed while it was off is reported now).
    std::optional<std::uint64_t> reseedAgainstLastReport(const std::bitset<256>& keysDown,
                                                         const X11ModifierMapping& mapping);
    // A key went down or up while the owner hears nothing (the tap is off): followed, not reported, so the next
    // reseed still reports the change.
    void follow(std::uint8_t keyCode, bool down) { held_[keyCode] = down; }

    const std::bitset<256>& held() const { return held_; }
    std::uint64_t reportedFlags() const { return reported_; }

private:
    std::optional<std::uint64_t> report(std::uint64_t flags);

    std::bitset<256> held_;
    std::uint64_t reported_ = 0;
};

}  // namespace vindrel::x11
