#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "VindrelCore/Domain/Windowing/WindowActivationResult.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// How one coordinated activation ended.
enum class WindowActivationResolution {
    // Focus on the requested window confirmed by evidence that names that window.
    exactWindow,
    // Focus confirmed only because the process has exactly one primary window.
    inferredWindow,
    // The target's application in front with one of its blocking modal windows focused.
    modalWindow,
    // The target's application in front; the exact window not reachable or not provable.
    applicationFallback,
    // The window neither reached nor proven; the result says why.
    failed,
    // The choice was replaced by a newer one, or the activation was cancelled.
    superseded,
    // The target window closed and no further candidate was used.
    targetClosed,
};

// Named by case in log lines.
template <>
struct EnumNames<WindowActivationResolution> {
    using E = WindowActivationResolution;
    static constexpr std::array<std::pair<E, std::string_view>, 7> table{{
        {E::exactWindow, "exactWindow"},
        {E::inferredWindow, "inferredWindow"},
        {E::modalWindow, "modalWindow"},
        {E::applicationFallback, "applicationFallback"},
        {E::failed, "failed"},
        {E::superseded, "superseded"},
        {E::targetClosed, "targetClosed"},
    }};
};

// What one user choice of a window came to, for the switcher and the sidebar.
struct CoordinatedWindowActivation {
    // The first activation call of the first candidate (for an own window, its own activation).
    WindowActivationResult initialResult;
    // After verification, re-activation or finalisation; its message is what the user may be shown.
    WindowActivationResult result;
    WindowActivationResolution resolution = WindowActivationResolution::failed;
    // Activation calls over every candidate of the choice; 0 when it was cancelled before the first.
    std::int64_t activationAttempts = 0;

    bool operator==(const CoordinatedWindowActivation&) const = default;
};

}  // namespace vindrel
