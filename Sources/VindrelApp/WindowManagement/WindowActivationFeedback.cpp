/*
 * Decides what the user is told after a coordinated activation, and under which kind the
 * diagnostics count it. make drops superseded choices first and then goes by the resolution, so a
 * title and message come out only for a failed activation or a closed target. feedbackKind
 * translates the kind of such a feedback and looks at nothing else. Neither function keeps state.
 */
#include "VindrelApp/WindowManagement/WindowActivationFeedback.hpp"

namespace vindrel {

std::optional<WindowActivationFeedback> WindowActivationFeedback::make(const CoordinatedWindowActivation& activation,
                                                                       WindowActivationInteraction interaction,
                                                                       const WindowActivationRequest& request) {
    if (activation.resolution == WindowActivationResolution::superseded) return std::nullopt;
    // A replaced choice never shows feedback, whatever its outcome.
    if (request.cancellationReason() == WindowActivationCancellationReason::superseded) return std::nullopt;

    // There is no default label, so a compiler's switch warning can point here when a resolution
    // is added.
    switch (activation.resolution) {
    case WindowActivationResolution::failed:
        // The result is asked before its reason is looked at, so a quiet failure shows nothing
        // even when the target was unavailable.
        if (!activation.result.shouldPresentFailureFeedback()) return std::nullopt;
        if (activation.result.failureReason == WindowActivationFailureReason::targetUnavailable)
            return WindowActivationFeedback{Kind::windowUnavailable, "Window Unavailable", activation.result.message};
        return WindowActivationFeedback{Kind::couldNotSwitch, "Could Not Switch Window", activation.result.message};
    case WindowActivationResolution::targetClosed:
        if (interaction == WindowActivationInteraction::closedWindowRecovery) return std::nullopt;
        // Unlike the failures above, this text is fixed and the result's own message is not used.
        return WindowActivationFeedback{Kind::windowClosed, "Window Closed", "This window has closed."};
    case WindowActivationResolution::exactWindow:
    case WindowActivationResolution::inferredWindow:
    case WindowActivationResolution::modalWindow:
    case WindowActivationResolution::applicationFallback:
    // Already returned at the top; the label only keeps the switch complete.
    case WindowActivationResolution::superseded:
        return std::nullopt;
    }
    return std::nullopt;
}

WindowSwitchFeedbackKind feedbackKind(WindowActivationFeedback::Kind kind) {
    switch (kind) {
    case WindowActivationFeedback::Kind::windowClosed:
        return WindowSwitchFeedbackKind::windowClosed;
    case WindowActivationFeedback::Kind::windowUnavailable:
        return WindowSwitchFeedbackKind::windowUnavailable;
    case WindowActivationFeedback::Kind::couldNotSwitch:
        return WindowSwitchFeedbackKind::couldNotSwitch;
    }
    // Reached only by a value outside the enumerators, which then counts as the struct's default
    // kind.
    return WindowSwitchFeedbackKind::couldNotSwitch;
}

}  // namespace vindrel
