#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// One window-server re-query of a single window: still reported, reported gone, or not answerable now.
enum class RegistryNativeWindowPresence { present, absent, unknown };

template <>
struct EnumNames<RegistryNativeWindowPresence> {
    static constexpr std::array<std::pair<RegistryNativeWindowPresence, std::string_view>, 3> table{{
        {RegistryNativeWindowPresence::present, "present"},
        {RegistryNativeWindowPresence::absent, "absent"},
        {RegistryNativeWindowPresence::unknown, "unknown"},
    }};
};

}  // namespace vindrel
