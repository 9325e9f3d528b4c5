/*
 * Decides at construction whether a window-number lookup exists; windowID() then goes by the
 * stored function alone.
 */
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"

namespace vindrel {

NativeWindowIDProvider::NativeWindowIDProvider(const std::map<std::string, std::string>& environment,
                                               bool forceUnavailable, AccessibilityInterface& accessibility) {
    const auto variable = environment.find(std::string(disableEnvironmentVariable));
    // Only the exact text counts: "true" or "01" leaves the lookup on.
    if (forceUnavailable || (variable != environment.end() && variable->second == "1")) {
        isDisabled = true;
        return;
    }
    // When this yields nothing, isDisabled stays false, which tells a missing lookup from one
    // turned off.
    function = accessibility.windowNumberFunction();
    // An empty callable is no lookup at all.
    if (function && !*function) function.reset();
}

std::optional<std::uint32_t> NativeWindowIDProvider::windowID(const AXElement& element) const {
    if (!function) return std::nullopt;
    const AXWindowNumberRead read = (*function)(element);
    if (read.error != AXErrorCode::success || read.windowNumber == 0) return std::nullopt;
    return read.windowNumber;
}

}  // namespace vindrel
