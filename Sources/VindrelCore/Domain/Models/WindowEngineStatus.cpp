/*
 * Reads the engine status variant and converts it to and from JSON, where a single key names the
 * state and its object holds any payload.
 */
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"

namespace vindrel {

std::optional<WindowEngineUnavailableReason> WindowEngineStatus::unavailableReason() const {
    if (const auto* unavailable = std::get_if<Unavailable>(&value)) return unavailable->reason;
    return std::nullopt;
}

Json WindowEngineStatus::toJson(const JsonCoding& coding) const {
    if (std::holds_alternative<Starting>(value)) return Json{{"starting", Json::object()}};
    if (std::holds_alternative<Ready>(value)) return Json{{"ready", Json::object()}};
    // Only Unavailable is left here; a new alternative needs its own branch above, or std::get
    // throws.
    return Json{{"unavailable", JsonEncoder(coding).set("_0", std::get<Unavailable>(value).reason).take()}};
}

WindowEngineStatus WindowEngineStatus::fromJson(const JsonDecoder& decoder) {
    decoder.requireObject();
    const bool starting = decoder.contains("starting");
    const bool ready = decoder.contains("ready");
    const bool unavailable = decoder.contains("unavailable");
    // An empty object counts 0 and one with both "starting" and "ready" counts 2; both fail.
    // Unknown keys are not counted.
    if (int(starting) + int(ready) + int(unavailable) != 1) decoder.fail("Invalid number of keys found, expected one.");
    if (starting) {
        // The payload carries no data but must still be an object.
        decoder.child("starting").requireObject();
        return WindowEngineStatus::starting();
    }
    if (ready) {
        decoder.child("ready").requireObject();
        return WindowEngineStatus::ready();
    }
    return WindowEngineStatus::unavailable(
        decoder.child("unavailable").required<WindowEngineUnavailableReason>("_0"));
}

}  // namespace vindrel
