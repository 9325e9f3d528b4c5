/*
 * Converts a rectangle to and from a JSON object with four number keys.
 */
#include "VindrelCore/Domain/Models/WindowFrame.hpp"

namespace vindrel {

Json WindowFrame::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding).set("x", x).set("y", y).set("width", width).set("height", height).take();
}

// All four keys are required; zero or negative sizes are accepted as they come.
WindowFrame WindowFrame::fromJson(const JsonDecoder& decoder) {
    return WindowFrame{decoder.required<double>("x"), decoder.required<double>("y"), decoder.required<double>("width"),
                       decoder.required<double>("height")};
}

}  // namespace vindrel
