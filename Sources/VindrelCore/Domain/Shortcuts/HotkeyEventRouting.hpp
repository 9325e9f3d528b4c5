#pragma once

#include <cstdint>

namespace vindrel::HotkeyEventRouting {

// Whether a delivered hot-key event is the registration with this signature and identifier.
constexpr bool matches(std::uint32_t registeredSignature, std::uint32_t registeredID, std::uint32_t eventSignature,
                       std::uint32_t eventID) {
    return eventSignature == registeredSignature && eventID == registeredID;
}

}  // namespace vindrel::HotkeyEventRouting
