#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// How an application takes part in the desktop: with windows and a place in switchers, as a
// menu-bar-style helper, or as a background process.
enum class ApplicationActivationPolicy { regular, accessory, prohibited };

// One running application as the workspace reports it. Every optional field may be missing.
struct RunningApplicationInfo {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    std::optional<std::string> bundleURL;
    ApplicationActivationPolicy activationPolicy = ApplicationActivationPolicy::regular;
    bool isHidden = false;
    bool isActive = false;
    bool isTerminated = false;
    std::optional<Date> launchDate;

    bool operator==(const RunningApplicationInfo&) const = default;
};

}  // namespace vindrel
