#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vindrel {

// The application that the current-application window list targets.
struct FrontmostApplicationInfo {
    std::int32_t processIdentifier = 0;
    // Empty when the system gives no name.
    std::string localizedName;

    // The name without surrounding white space and line breaks, or "Current App" when nothing is left.
    std::string displayName() const;

    bool operator==(const FrontmostApplicationInfo& other) const;
};

namespace FrontmostApplicationResolver {

// The current candidate unless it is this process itself, else the fallback on the same condition.
// Names play no part.
std::optional<FrontmostApplicationInfo> currentApplication(const std::optional<FrontmostApplicationInfo>& current,
                                                           const std::optional<FrontmostApplicationInfo>& fallback,
                                                           std::int32_t ownProcessIdentifier);

}  // namespace FrontmostApplicationResolver

}  // namespace vindrel
