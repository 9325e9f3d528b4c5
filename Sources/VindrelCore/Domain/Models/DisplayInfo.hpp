#pragma once

#include <cstdint>

#include "VindrelCore/Domain/Models/WindowFrame.hpp"

namespace vindrel {

// One display, with its bounds in the same global space as window frames.
struct DisplayInfo {
    std::uint32_t id = 0;
    WindowFrame frame;
    bool isMain = false;

    bool operator==(const DisplayInfo&) const = default;

    Json toJson(const JsonCoding& coding) const;
    static DisplayInfo fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
