#pragma once

#include <cstdint>
#include <string>

#include "VindrelCore/Domain/Shortcuts/HotkeyDescription.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// A parsed shortcut as the keyboard layer registers it: virtual key code, hot-key modifier mask and the
// normalised display text.
struct CarbonHotkey {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    std::string description;

    static CarbonHotkey from(const HotkeyDescription& hotkey);

    bool operator==(const CarbonHotkey&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::CarbonHotkey> {
    std::size_t operator()(const vindrel::CarbonHotkey& value) const {
        return vindrel::hashValues(value.keyCode, value.modifiers, value.description);
    }
};
