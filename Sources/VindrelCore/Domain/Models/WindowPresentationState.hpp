#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// How a window is presented; stored by case name.
enum class WindowPresentationState { ordinary, unclassified, auxiliary, phantom };

// Only primary windows are listed without further conditions.
inline bool isNormallyPresented(WindowPresentationState state) { return state == WindowPresentationState::ordinary; }

template <>
struct EnumNames<WindowPresentationState> {
    static constexpr std::array<std::pair<WindowPresentationState, std::string_view>, 4> table{{
        {WindowPresentationState::ordinary, "ordinary"},
        {WindowPresentationState::unclassified, "unclassified"},
        {WindowPresentationState::auxiliary, "auxiliary"},
        {WindowPresentationState::phantom, "phantom"},
    }};
};

}  // namespace vindrel
