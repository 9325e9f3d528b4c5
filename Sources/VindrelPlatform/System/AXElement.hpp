#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// A reference to one Accessibility element of another process: its application (identifier 0) or one
// element inside it, named by the implementation (on X11 a window's element is its window id).
// Two references to the same element compare equal and hash alike.
struct AXElement {
    std::int32_t processIdentifier = 0;
    std::uint64_t identifier = 0;

    static AXElement application(std::int32_t processIdentifier) { return AXElement{processIdentifier, 0}; }
    bool isApplication() const { return identifier == 0; }

    bool operator==(const AXElement&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::AXElement> {
    std::size_t operator()(const vindrel::AXElement& element) const noexcept {
        return vindrel::hashValues(element.processIdentifier, element.identifier);
    }
};
