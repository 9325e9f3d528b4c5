#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// One desktop or full-screen space.
struct SpaceInfo {
    enum class Kind { desktop, fullScreen };

    std::uint64_t id = 0;
    Kind kind = Kind::desktop;
    // The number the user knows a desktop by (1, 2, ...); absent for full-screen spaces.
    std::optional<std::int64_t> desktopNumber;

    bool operator==(const SpaceInfo&) const = default;

    Json toJson(const JsonCoding& coding) const;
    static SpaceInfo fromJson(const JsonDecoder& decoder);
};

template <>
struct EnumNames<SpaceInfo::Kind> {
    static constexpr std::array<std::pair<SpaceInfo::Kind, std::string_view>, 2> table{{
        {SpaceInfo::Kind::desktop, "desktop"},
        {SpaceInfo::Kind::fullScreen, "fullScreen"},
    }};
};

}  // namespace vindrel
