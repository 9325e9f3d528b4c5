#pragma once

#include <optional>
#include <string>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// The version text shown by the version query, the About window and the support summary.
struct VindrelVersion {
    static constexpr const char* developmentFallback = "1.0.2-dev";

    // Read from the main bundle on every call.
    static std::string current();
    static std::string formatted(const std::optional<Json>& infoDictionary);
};

}  // namespace vindrel
