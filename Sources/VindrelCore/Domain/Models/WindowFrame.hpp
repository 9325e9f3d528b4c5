#pragma once

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// An axis-aligned rectangle; x and y are its smallest coordinates. Compared as doubles, so NaN never equals.
struct WindowFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const WindowFrame&) const = default;

    Json toJson(const JsonCoding& coding) const;
    static WindowFrame fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
