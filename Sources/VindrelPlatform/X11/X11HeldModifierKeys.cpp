/*
 * Both key events and whole keymaps end up in held_, from which the caller's mapping computes the
 * flags afresh. report() then compares them with reported_ and stores and returns them only on a
 * difference. An empty result means no change, while a returned 0 is a real report that no
 * modifier flag is set any more.
 */
#include "VindrelPlatform/X11/X11HeldModifierKeys.hpp"

namespace vindrel::x11 {

std::optional<std::uint64_t> X11HeldModifierKeys::update(std::uint8_t keyCode, bool down,
                                                         const X11ModifierMapping& mapping) {
    held_[keyCode] = down;
    return report(mapping.flagsOfHeldKeys(held_));
}

std::optional<std::uint64_t> X11HeldModifierKeys::reseedOnEnabling(const std::bitset<256>& keysDown,
                                                                   std::uint64_t ownerFlags,
                                                                   const X11ModifierMapping& mapping) {
    held_.reset();
    for (std::size_t key = 0; key < 256; ++key)
        if (keysDown[key] && mapping.isModifierKey(static_cast<std::uint8_t>(key))) held_[key] = true;
    // Must precede report(), which compares against it: with ownerFlags 0 and no modifier held
    // nothing is returned, but with a flag set in ownerFlags the same keymap returns 0.
    reported_ = ownerFlags;
    return report(mapping.flagsOfHeldKeys(held_));
}

std::optional<std::uint64_t> X11HeldModifierKeys::reseedAgainstLastReport(const std::bitset<256>& keysDown,
                                                                          const X11ModifierMapping& mapping) {
    return reseedOnEnabling(keysDown, reported_, mapping);
}

std::optional<std::uint64_t> X11HeldModifierKeys::report(std::uint64_t flags) {
    if (flags == reported_) return std::nullopt;
    reported_ = flags;
    return flags;
}

}  // namespace vindrel::x11
