/*
 * Converts the whole snapshot to and from one JSON object, leaving each nested record to its own
 * conversion. Reading fills in absent optional parts, so the keys written and the keys demanded
 * differ.
 */
#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"

namespace vindrel {

Json WindowIndexSnapshot::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("generatedAt", generatedAt)
        .set("accessibilityTrusted", accessibilityTrusted)
        .set("windowEngineStatus", windowEngineStatus)
        .set("displays", displays)
        .set("currentSpaceIDs", currentSpaceIDs)
        .set("spaces", spaces)
        .set("applications", applications)
        .set("windows", windows)
        .take();
}

WindowIndexSnapshot WindowIndexSnapshot::fromJson(const JsonDecoder& decoder) {
    WindowIndexSnapshot snapshot;
    snapshot.generatedAt = decoder.required<Date>("generatedAt");
    snapshot.accessibilityTrusted = decoder.required<bool>("accessibilityTrusted");
    // The fallback must be spelled out, since a default-constructed status would be starting.
    snapshot.windowEngineStatus =
        decoder.optional<WindowEngineStatus>("windowEngineStatus").value_or(WindowEngineStatus::ready());
    snapshot.displays = decoder.optional<std::vector<DisplayInfo>>("displays").value_or(std::vector<DisplayInfo>{});
    // Reading into a set drops repeated IDs and loses their order.
    snapshot.currentSpaceIDs =
        decoder.optional<std::set<std::uint64_t>>("currentSpaceIDs").value_or(std::set<std::uint64_t>{});
    snapshot.spaces = decoder.optional<std::vector<SpaceInfo>>("spaces").value_or(std::vector<SpaceInfo>{});
    snapshot.applications =
        decoder.optional<std::vector<ApplicationRecord>>("applications").value_or(std::vector<ApplicationRecord>{});
    // Required, so that a missing window list is not mistaken for an empty one.
    snapshot.windows = decoder.required<std::vector<WindowItem>>("windows");
    return snapshot;
}

}  // namespace vindrel
