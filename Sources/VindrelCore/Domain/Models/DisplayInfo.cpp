/*
 * Converts a display to and from JSON under matching keys.
 */
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"

namespace vindrel {

Json DisplayInfo::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding).set("id", id).set("frame", frame).set("isMain", isMain).take();
}

DisplayInfo DisplayInfo::fromJson(const JsonDecoder& decoder) {
    // Values are given by position, so they must follow the member order in the struct.
    return DisplayInfo{decoder.required<std::uint32_t>("id"), decoder.required<WindowFrame>("frame"),
                       decoder.required<bool>("isMain")};
}

}  // namespace vindrel
