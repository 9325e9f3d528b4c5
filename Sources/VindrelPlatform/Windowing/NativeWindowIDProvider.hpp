#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "VindrelPlatform/System/AccessibilityInterface.hpp"

namespace vindrel {

// Maps an Accessibility window element to its window-server number, where the Accessibility interface
// offers that lookup. Made once at start-up and copied to every component that matches Accessibility
// windows to window-server windows; without the lookup they rely on other evidence.
struct NativeWindowIDProvider {
    static constexpr std::string_view disableEnvironmentVariable = "VINDREL_DISABLE_PRIVATE_WINDOW_ID";

    std::optional<AXWindowNumberFunction> function;
    // The lookup was turned off by the environment or by the caller.
    bool isDisabled = false;

    // Without a lookup and not turned off: what a system without the lookup gives.
    NativeWindowIDProvider() = default;
    // The lookup comes only from the interface, never from a symbol search. The environment variable
    // turns it off for exactly the value "1".
    NativeWindowIDProvider(const std::map<std::string, std::string>& environment, bool forceUnavailable,
                           AccessibilityInterface& accessibility);

    bool isAvailable() const { return function.has_value(); }

    // The window's number; none without the lookup, when the lookup fails, or for the number 0.
    std::optional<std::uint32_t> windowID(const AXElement& element) const;
};

}  // namespace vindrel
