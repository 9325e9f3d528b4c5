#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// How a switcher source preparation ended; built from text only on an exact case name.
enum class WindowSwitcherPreparationOutcome {
    // The focused source window was read and verified.
    verifiedSource,
    // No source window was confirmed, but nothing contradicted the source; also what a bypassed preparation
    // (a switcher session already open) hands out.
    reconciledFallback,
};

template <>
struct EnumNames<WindowSwitcherPreparationOutcome> {
    using E = WindowSwitcherPreparationOutcome;
    static constexpr std::array<std::pair<E, std::string_view>, 2> table{{
        {E::verifiedSource, "verifiedSource"},
        {E::reconciledFallback, "reconciledFallback"},
    }};
};

// What one finished switcher preparation hands to the switcher, to be tested later for still being current.
struct WindowSwitcherPreparationResult {
    // Fresh and random per finished preparation; names the preparation.
    Uuid token;
    WindowSwitcherPreparationOutcome outcome = WindowSwitcherPreparationOutcome::reconciledFallback;

    bool operator==(const WindowSwitcherPreparationResult&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::WindowSwitcherPreparationResult> {
    std::size_t operator()(const vindrel::WindowSwitcherPreparationResult& result) const noexcept {
        return vindrel::hashValues(result.token, static_cast<int>(result.outcome));
    }
};
