/*
 * Passes each switching-feedback event to a running tally, then to the log, then to a diagnostic
 * capture if a controller is available.
 */
#include "VindrelApp/Diagnostics/WindowSwitchFeedbackDiagnostics.hpp"

namespace vindrel {

WindowSwitchFeedbackDiagnostics::WindowSwitchFeedbackDiagnostics(std::shared_ptr<DiagnosticCaptureController> capture)
    : capture_(std::move(capture)) {}

WindowSwitchFeedbackDiagnostics& WindowSwitchFeedbackDiagnostics::shared() {
    static WindowSwitchFeedbackDiagnostics diagnostics;
    return diagnostics;
}

const Logger& WindowSwitchFeedbackDiagnostics::logger() {
    static const Logger logger("SwitchFeedback");
    return logger;
}

void WindowSwitchFeedbackDiagnostics::record(const WindowSwitchFeedbackEvent& event) {
    tally_.record(event);
    logger().info("Switch feedback " + std::string(isShownToUser(event.kind) ? "shown" : "silent") + " " +
                  event.logDescription());
    // Looked up for each event, after counting and logging, so a missing controller loses only the
    // capture entry.
    const auto capture = capture_ ? capture_ : DiagnosticCaptureController::shared();
    if (!capture) return;
    // The metrics callback holds the event by reference, so it is valid only while the caller's
    // event lives.
    const auto interaction =
        capture->begin(DiagnosticInteractionKind::switchFeedback, [&event] { return event.diagnosticMetrics(); });
    capture->finish(interaction, DiagnosticOutcome::failed);
}

}  // namespace vindrel
