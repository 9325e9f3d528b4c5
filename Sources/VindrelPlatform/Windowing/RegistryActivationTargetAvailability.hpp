#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// Whether a window that a gesture or an activation relies on is still there: seen, known closed, or not
// decidable now.
enum class RegistryActivationTargetAvailability { available, closed, uncertain };

template <>
struct EnumNames<RegistryActivationTargetAvailability> {
    static constexpr std::array<std::pair<RegistryActivationTargetAvailability, std::string_view>, 3> table{{
        {RegistryActivationTargetAvailability::available, "available"},
        {RegistryActivationTargetAvailability::closed, "closed"},
        {RegistryActivationTargetAvailability::uncertain, "uncertain"},
    }};
};

}  // namespace vindrel
