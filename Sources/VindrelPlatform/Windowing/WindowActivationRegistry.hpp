#pragma once

#include <memory>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationResult.hpp"
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Task.hpp"

namespace vindrel {

// What the activation coordinator holds of the registry service: opening, continuing, cancelling and
// finishing activation requests, one activation call, one passive focus check, the settling of a failed
// activation and the recording of verified focus. Main thread only; the tasks resume on the main executor.
//
// Any member taking a request may be called after that request was cancelled or superseded; it then
// answers with a result built from the cancellation instead of acting. Nothing here throws for an
// activation that went wrong: every outcome is a result with a message.
class WindowActivationRegistry {
public:
    using RequestPointer = std::shared_ptr<WindowActivationRequest>;

    virtual ~WindowActivationRegistry() = default;

    // Supersedes the current request, if any, and opens a new intent for the item, stamped with the
    // frontmost process. The request comes back already cancelled (as closed) when the window is gone.
    virtual RequestPointer beginActivationRequest(const WindowItem& item) = 0;
    // The follow-up request of the same intent for the next candidate after `previous` found its target
    // closed; none when the chain ends (the intent was superseded, no application is in front, or the one in
    // front is neither the previous target's nor the one in front when `previous` began).
    virtual RequestPointer continueActivationRequest(const RequestPointer& previous, const WindowItem& item) = 0;
    // Cancels the current request (or a pending closed one) as superseded.
    virtual void cancelActivationRequest() = 0;
    // The request ended; called once on every path, whatever its outcome.
    virtual void finishActivationRequest(const RequestPointer& request) = 0;
    // The request's window was reached: advances the focus sequence and the activity ledger. `at` is the
    // wall-clock date the record stores; `uptime` (monotonic seconds, read together with it) orders focus,
    // so a clock step never reorders it. Nothing is recorded for a cancelled request.
    virtual void recordVerifiedFocus(const RequestPointer& request, Date at, TimeInterval uptime) = 0;

    // One activation call for the request's window.
    virtual Task<WindowActivationResult> activateWindow(RequestPointer request) = 0;
    // One passive focus check of the request's window; it never raises, focuses or activates anything.
    virtual Task<WindowFocusVerificationResult> verifyFocusedWindowWithoutBlocking(RequestPointer request) = 0;
    // Settles a failed activation: the final result may say the target closed or is unavailable (the
    // request is then cancelled so), or report a late success.
    virtual Task<WindowActivationResult> finalizeActivationFailure(RequestPointer request,
                                                                   WindowActivationResult result) = 0;
};

}  // namespace vindrel
