/*
 * Converts a space to and from JSON under matching keys.
 */
#include "VindrelCore/Domain/Models/SpaceInfo.hpp"

namespace vindrel {

Json SpaceInfo::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding).set("id", id).set("kind", kind).set("desktopNumber", desktopNumber).take();
}

SpaceInfo SpaceInfo::fromJson(const JsonDecoder& decoder) {
    // Given by position in member order; only the desktop number may be missing.
    return SpaceInfo{decoder.required<std::uint64_t>("id"), decoder.required<Kind>("kind"),
                     decoder.optional<std::int64_t>("desktopNumber")};
}

}  // namespace vindrel
