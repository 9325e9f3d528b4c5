/*
 * Names the possible sources of a window record and ties each to the text it is stored under.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// Which observation layer reported a window; stored by case name.
enum class WindowItemSource { unknown, coreGraphics, accessibility, windowServer, merged };

template <>
struct EnumNames<WindowItemSource> {
    // Keep one row per enumerator and the size in step; renaming a string changes the stored form.
    static constexpr std::array<std::pair<WindowItemSource, std::string_view>, 5> table{{
        {WindowItemSource::unknown, "unknown"},
        {WindowItemSource::coreGraphics, "coreGraphics"},
        {WindowItemSource::accessibility, "accessibility"},
        {WindowItemSource::windowServer, "windowServer"},
        {WindowItemSource::merged, "merged"},
    }};
};

}  // namespace vindrel
