/*
 * Wraps the UUID in a JSON object under "rawValue" and reads it back; the key is required.
 */
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"

namespace vindrel {

Json WindowNodeID::toJson(const JsonCoding& coding) const { return JsonEncoder(coding).set("rawValue", rawValue).take(); }

WindowNodeID WindowNodeID::fromJson(const JsonDecoder& decoder) {
    return WindowNodeID{decoder.required<Uuid>("rawValue")};
}

}  // namespace vindrel
