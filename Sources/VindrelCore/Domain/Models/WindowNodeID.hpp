#pragma once

#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// The registry's own name for a window, stable while the registry keeps it.
struct WindowNodeID {
    Uuid rawValue;

    bool operator==(const WindowNodeID&) const = default;

    // Always an object {"rawValue": UUID text}, never a bare string.
    Json toJson(const JsonCoding& coding) const;
    static WindowNodeID fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::WindowNodeID> {
    std::size_t operator()(const vindrel::WindowNodeID& id) const noexcept { return std::hash<vindrel::Uuid>{}(id.rawValue); }
};
