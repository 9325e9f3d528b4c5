/*
 * Turns one switching problem into two forms: numeric metrics for a recording and a line of text
 * for the log. The constructor filters the duration once, so both outputs need only ask whether
 * one is present. Kinds and surfaces travel as their enumerator positions stored in a double, and
 * the two lookup functions map such numbers back. Reordering the enumerators would change what
 * recorded numbers mean.
 */
#include "VindrelCore/Diagnostics/WindowSwitchFeedbackEvent.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace vindrel {

std::optional<WindowSwitchFeedbackKind> windowSwitchFeedbackKind(double raw) {
    // Compares whole values without rounding: 2 gives couldNotSwitch, while 2.5, -1 and NaN match
    // nothing.
    for (auto kind : allWindowSwitchFeedbackKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::optional<WindowSwitchFeedbackSurface> windowSwitchFeedbackSurface(double raw) {
    for (auto surface : allWindowSwitchFeedbackSurfaces)
        if (rawValue(surface) == raw) return surface;
    return std::nullopt;
}

std::string_view diagnosticName(WindowSwitchFeedbackKind kind) {
    switch (kind) {
        case WindowSwitchFeedbackKind::windowClosed: return "windowClosed";
        case WindowSwitchFeedbackKind::windowUnavailable: return "windowUnavailable";
        case WindowSwitchFeedbackKind::couldNotSwitch: return "couldNotSwitch";
        case WindowSwitchFeedbackKind::sourceTimeout: return "sourceTimeout";
        case WindowSwitchFeedbackKind::sourceChanged: return "sourceChanged";
        case WindowSwitchFeedbackKind::cyclingClosedNoOp: return "cyclingClosedNoOp";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new kind has no name here.
    return {};
}

std::string_view diagnosticName(WindowSwitchFeedbackSurface surface) {
    switch (surface) {
        case WindowSwitchFeedbackSurface::switcher: return "switcher";
        case WindowSwitchFeedbackSurface::sidebar: return "sidebar";
        case WindowSwitchFeedbackSurface::hiddenHold: return "hiddenHold";
    }
    return {};
}

// An unusable duration (NaN, infinite or negative) is dropped without rejecting the event, which
// keeps its kind, surface and phase.
WindowSwitchFeedbackEvent::WindowSwitchFeedbackEvent(WindowSwitchFeedbackKind kindValue,
                                                     WindowSwitchFeedbackSurface surfaceValue,
                                                     std::optional<WindowSwitcherPreparationPhase> phaseValue,
                                                     std::optional<double> durationValue)
    : kind(kindValue), surface(surfaceValue), phase(phaseValue) {
    // Negative zero is not below zero and is kept.
    if (durationValue && std::isfinite(*durationValue) && !(*durationValue < 0)) duration = durationValue;
}

DiagnosticMetrics WindowSwitchFeedbackEvent::diagnosticMetrics() const {
    DiagnosticMetrics metrics{{DiagnosticMetric::feedbackKind, rawValue(kind)},
                              {DiagnosticMetric::feedbackSurface, rawValue(surface)}};
    // A missing phase or duration leaves its metric out instead of storing a zero, so a reader can
    // tell unknown from 0.
    if (phase) metrics.set(DiagnosticMetric::phase, diagnosticCode(*phase));
    // Seconds become milliseconds without rounding here: 0.0125 is recorded as 12.5, while the log
    // line shows 13.
    if (duration) metrics.set(DiagnosticMetric::durationMs, *duration * 1000);
    return metrics;
}

std::string WindowSwitchFeedbackEvent::logDescription() const {
    std::string text = "kind=";
    text += diagnosticName(kind);
    text += " surface=";
    text += diagnosticName(surface);
    if (phase) {
        text += " phase=";
        text += toString(*phase);
    }
    if (duration) {
        // A duration so large that its milliseconds overflow is written as the largest finite number,
        // never as an infinity.
        const double milliseconds = std::min(std::round(*duration * 1000), std::numeric_limits<double>::max());
        // The largest double has 309 digits in fixed notation, so 400 characters hold every value
        // that can arrive and the conversion cannot run out of room.
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), milliseconds, std::chars_format::fixed, 0);
        text += " durationMs=";
        text.append(buffer, result.ptr);
    }
    return text;
}

}  // namespace vindrel
