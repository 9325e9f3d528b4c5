#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "VindrelCore/Diagnostics/DiagnosticMetrics.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationPhase.hpp"

namespace vindrel {

// What went wrong when switching; the raw value is the recorded feedbackKind.
enum class WindowSwitchFeedbackKind {
    windowClosed,
    windowUnavailable,
    couldNotSwitch,
    sourceTimeout,
    sourceChanged,
    cyclingClosedNoOp,
};

inline constexpr std::array<WindowSwitchFeedbackKind, 6> allWindowSwitchFeedbackKinds{
    WindowSwitchFeedbackKind::windowClosed,  WindowSwitchFeedbackKind::windowUnavailable,
    WindowSwitchFeedbackKind::couldNotSwitch, WindowSwitchFeedbackKind::sourceTimeout,
    WindowSwitchFeedbackKind::sourceChanged, WindowSwitchFeedbackKind::cyclingClosedNoOp,
};

// Where the problem was reported; the raw value is the recorded feedbackSurface.
enum class WindowSwitchFeedbackSurface {
    switcher,
    sidebar,
    hiddenHold,
};

inline constexpr std::array<WindowSwitchFeedbackSurface, 3> allWindowSwitchFeedbackSurfaces{
    WindowSwitchFeedbackSurface::switcher, WindowSwitchFeedbackSurface::sidebar,
    WindowSwitchFeedbackSurface::hiddenHold,
};

constexpr double rawValue(WindowSwitchFeedbackKind kind) { return static_cast<double>(static_cast<int>(kind)); }
constexpr double rawValue(WindowSwitchFeedbackSurface surface) {
    return static_cast<double>(static_cast<int>(surface));
}
// Exactly 0 to 5; anything else gives nothing.
std::optional<WindowSwitchFeedbackKind> windowSwitchFeedbackKind(double raw);
// Exactly 0, 1 and 2.
std::optional<WindowSwitchFeedbackSurface> windowSwitchFeedbackSurface(double raw);

std::string_view diagnosticName(WindowSwitchFeedbackKind kind);
std::string_view diagnosticName(WindowSwitchFeedbackSurface surface);
// Every kind but the silent cycling no-op shows the user a message.
constexpr bool isShownToUser(WindowSwitchFeedbackKind kind) {
    return kind != WindowSwitchFeedbackKind::cyclingClosedNoOp;
}

// One switching problem as a reporter saw it.
struct WindowSwitchFeedbackEvent {
    WindowSwitchFeedbackKind kind;
    WindowSwitchFeedbackSurface surface;
    std::optional<WindowSwitcherPreparationPhase> phase;
    // Seconds; only a finite duration not below zero is kept.
    std::optional<double> duration;

    WindowSwitchFeedbackEvent(WindowSwitchFeedbackKind kind, WindowSwitchFeedbackSurface surface,
                              std::optional<WindowSwitcherPreparationPhase> phase = std::nullopt,
                              std::optional<double> duration = std::nullopt);

    DiagnosticMetrics diagnosticMetrics() const;
    // "kind=… surface=…[ phase=…][ durationMs=…]", with the milliseconds rounded half away from zero.
    std::string logDescription() const;

    bool operator==(const WindowSwitchFeedbackEvent&) const = default;
};

}  // namespace vindrel
