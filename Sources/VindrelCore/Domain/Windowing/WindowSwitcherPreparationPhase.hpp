#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// How far the switcher's source preparation got, stored and printed by case name.
enum class WindowSwitcherPreparationPhase {
    readingFocus,
    checkingAnchor,
    checkingClosure,
    refreshingFocus,
};

template <>
struct EnumNames<WindowSwitcherPreparationPhase> {
    using E = WindowSwitcherPreparationPhase;
    static constexpr std::array<std::pair<E, std::string_view>, 4> table{{
        {E::readingFocus, "readingFocus"},
        {E::checkingAnchor, "checkingAnchor"},
        {E::checkingClosure, "checkingClosure"},
        {E::refreshingFocus, "refreshingFocus"},
    }};
};

// The code a diagnostics recording stores for the phase: 0 to 3 in declaration order.
constexpr double diagnosticCode(WindowSwitcherPreparationPhase phase) {
    return static_cast<double>(static_cast<int>(phase));
}

}  // namespace vindrel
