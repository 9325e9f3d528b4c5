/*
 * Converts a window action's outcome to JSON and back; both directions spell out the same five
 * keys, so a key added or renamed on one side has to change on the other too, or a written result
 * no longer reads back.
 */
#include "VindrelCore/Domain/Windowing/WindowActionResult.hpp"

namespace vindrel {

Json WindowActionResult::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("action", action)
        .set("success", success)
        .set("accessibilityTrusted", accessibilityTrusted)
        .set("message", message)
        .set("item", item)
        .take();
}

WindowActionResult WindowActionResult::fromJson(const JsonDecoder& decoder) {
    WindowActionResult result;
    result.action = decoder.required<WindowAction>("action");
    result.success = decoder.required<bool>("success");
    result.accessibilityTrusted = decoder.required<bool>("accessibilityTrusted");
    result.message = decoder.required<std::string>("message");
    result.item = decoder.required<WindowItem>("item");
    return result;
}

}  // namespace vindrel
