#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

enum class WindowActivationFailureReason {
    applicationUnavailable,
    superseded,
    windowSelectionUnconfirmed,
    targetClosed,
    targetUnavailable,
};

template <>
struct EnumNames<WindowActivationFailureReason> {
    static constexpr std::array<std::pair<WindowActivationFailureReason, std::string_view>, 5> table{{
        {WindowActivationFailureReason::applicationUnavailable, "applicationUnavailable"},
        {WindowActivationFailureReason::superseded, "superseded"},
        {WindowActivationFailureReason::windowSelectionUnconfirmed, "windowSelectionUnconfirmed"},
        {WindowActivationFailureReason::targetClosed, "targetClosed"},
        {WindowActivationFailureReason::targetUnavailable, "targetUnavailable"},
    }};
};

// The outcome of one activation of one window: the steps taken, what verification found, why it failed
// and the message for the user. Producers fill every field and change single ones afterwards.
struct WindowActivationResult {
    bool success = false;
    bool accessibilityTrusted = false;
    bool usedAccessibility = false;
    bool usedApplicationFallback = false;
    bool raisedWindow = false;
    bool madeMainWindow = false;
    bool setFocusedWindow = false;
    bool targetWindowFocused = false;
    WindowFocusVerificationEvidence focusVerificationEvidence = WindowFocusVerificationEvidence::none;
    // None when no verification ran.
    std::optional<WindowFocusVerificationStatus> focusVerificationStatus;
    bool focusedModalWindow = false;
    bool restoredMinimizedWindow = false;
    bool restoredHiddenApplication = false;
    std::optional<WindowActivationFailureReason> failureReason;
    std::string message;
    WindowItem item;

    // The request was taken up: some step acted, and it was not superseded or its target gone.
    bool activationRequestAccepted() const;
    // Whether the activation may count as having reached the requested window.
    bool canRecordRequestedWindow() const;
    bool shouldPresentFailureFeedback() const;
    // Focus on the exact window was not confirmed: the result becomes a failure with its message.
    void markWindowSelectionUnconfirmed(bool applicationIsFrontmost);

    bool operator==(const WindowActivationResult&) const = default;

    Json toJson(const JsonCoding& coding) const;
    // "focusVerificationStatus" and "failureReason" may be missing; every other key is required.
    static WindowActivationResult fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
