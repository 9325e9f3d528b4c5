#pragma once

#include <optional>

namespace vindrel {

// The traced window-server query kinds; the raw value is what a trace's queryKind metric stores.
enum class WindowQueryDiagnosticKind {
    inventory,
    target,
    state,
    activation,
};

constexpr double rawValue(WindowQueryDiagnosticKind kind) { return static_cast<double>(static_cast<int>(kind)); }

// Exactly 0, 1, 2 and 3; any other number gives nothing.
constexpr std::optional<WindowQueryDiagnosticKind> windowQueryDiagnosticKind(double raw) {
    if (raw == 0) return WindowQueryDiagnosticKind::inventory;
    if (raw == 1) return WindowQueryDiagnosticKind::target;
    if (raw == 2) return WindowQueryDiagnosticKind::state;
    if (raw == 3) return WindowQueryDiagnosticKind::activation;
    return std::nullopt;
}

}  // namespace vindrel
