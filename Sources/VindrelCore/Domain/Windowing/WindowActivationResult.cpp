/*
 * Answers what an activation's recorded fields amount to, and carries them through JSON. The three
 * queries are independent readings of the same flags: whether a step took the request up, whether
 * the requested window counts as reached, and whether the user should hear of a failure.
 * markWindowSelectionUnconfirmed rewrites those flags when focus could not be confirmed, after
 * which the window no longer counts as reached and feedback is due.
 */
#include "VindrelCore/Domain/Windowing/WindowActivationResult.hpp"

namespace vindrel {

bool WindowActivationResult::activationRequestAccepted() const {
    using enum WindowActivationFailureReason;
    // An empty failureReason equals none of these. Other reasons, such as
    // windowSelectionUnconfirmed, fall through, so a failed activation can still count as
    // accepted.
    if (failureReason == superseded || failureReason == targetClosed || failureReason == targetUnavailable)
        return false;
    return usedAccessibility || usedApplicationFallback;
}

bool WindowActivationResult::canRecordRequestedWindow() const {
    // Items that need keyboard focus evidence take this stricter test alone; the application
    // fallback further down never suffices for them.
    if (requiresKeyboardFocusEvidence(item))
        return !failureReason && success && targetWindowFocused &&
               focusVerificationEvidence == WindowFocusVerificationEvidence::accessibilityFocusedWindow;
    if (failureReason) return false;
    if (targetWindowFocused) return true;
    // With accessibility trusted, an unfocused target settles the matter. Without it, bringing the
    // application forward is enough: no failure, no focused target and usedApplicationFallback set
    // gives true when untrusted, false when trusted.
    if (accessibilityTrusted) return false;
    return usedApplicationFallback;
}

bool WindowActivationResult::shouldPresentFailureFeedback() const {
    using enum WindowActivationFailureReason;
    if (success) return false;
    // These failures stay silent; a missing reason, targetUnavailable and
    // windowSelectionUnconfirmed all lead to feedback.
    if (failureReason == applicationUnavailable || failureReason == superseded || failureReason == targetClosed)
        return false;
    return true;
}

void WindowActivationResult::markWindowSelectionUnconfirmed(bool applicationIsFrontmost) {
    success = false;
    targetWindowFocused = false;
    focusedModalWindow = false;
    // Overwritten rather than combined, so an earlier true is lost when the application is not
    // frontmost. usedAccessibility and the flags for steps such as raising stay as they were,
    // which means activationRequestAccepted can still answer true.
    usedApplicationFallback = applicationIsFrontmost;
    failureReason = WindowActivationFailureReason::windowSelectionUnconfirmed;
    message = applicationIsFrontmost
                  ? item.applicationName + " is active, but the selected window's keyboard focus could not be confirmed."
                  : "Could not focus the selected window in " + item.applicationName + ".";
}

Json WindowActivationResult::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("success", success)
        .set("accessibilityTrusted", accessibilityTrusted)
        .set("usedAccessibility", usedAccessibility)
        .set("usedApplicationFallback", usedApplicationFallback)
        .set("raisedWindow", raisedWindow)
        .set("madeMainWindow", madeMainWindow)
        .set("setFocusedWindow", setFocusedWindow)
        .set("targetWindowFocused", targetWindowFocused)
        .set("focusVerificationEvidence", focusVerificationEvidence)
        .set("focusVerificationStatus", focusVerificationStatus)
        .set("focusedModalWindow", focusedModalWindow)
        .set("restoredMinimizedWindow", restoredMinimizedWindow)
        .set("restoredHiddenApplication", restoredHiddenApplication)
        .set("failureReason", failureReason)
        .set("message", message)
        .set("item", item)
        .take();
}

WindowActivationResult WindowActivationResult::fromJson(const JsonDecoder& decoder) {
    // The keys mirror those set in toJson, so a new field needs a line in both.
    WindowActivationResult result;
    result.success = decoder.required<bool>("success");
    result.accessibilityTrusted = decoder.required<bool>("accessibilityTrusted");
    result.usedAccessibility = decoder.required<bool>("usedAccessibility");
    result.usedApplicationFallback = decoder.required<bool>("usedApplicationFallback");
    result.raisedWindow = decoder.required<bool>("raisedWindow");
    result.madeMainWindow = decoder.required<bool>("madeMainWindow");
    result.setFocusedWindow = decoder.required<bool>("setFocusedWindow");
    result.targetWindowFocused = decoder.required<bool>("targetWindowFocused");
    result.focusVerificationEvidence = decoder.required<WindowFocusVerificationEvidence>("focusVerificationEvidence");
    result.focusVerificationStatus = decoder.optional<WindowFocusVerificationStatus>("focusVerificationStatus");
    result.focusedModalWindow = decoder.required<bool>("focusedModalWindow");
    result.restoredMinimizedWindow = decoder.required<bool>("restoredMinimizedWindow");
    result.restoredHiddenApplication = decoder.required<bool>("restoredHiddenApplication");
    result.failureReason = decoder.optional<WindowActivationFailureReason>("failureReason");
    result.message = decoder.required<std::string>("message");
    result.item = decoder.required<WindowItem>("item");
    return result;
}

}  // namespace vindrel
