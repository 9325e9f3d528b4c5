/*
 * Drives one user choice of a window to a final outcome: the registry is asked to activate it,
 * focus is verified on a schedule, and activation is asked for again when focus is elsewhere.
 * Three coroutines nest: activateIntent walks the candidates, activateCandidate adds finalisation
 * and finishing to one request, and performCandidateActivation makes the calls and checks. They
 * share a constant configuration, and a state per candidate keeps the confirmation to one
 * delivery. Cancellation is tested again after each wait for activation, verification or
 * finalisation, before the answer decides the outcome.
 */
#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

// Built once by the constructor and then shared as const, so tasks running at the same time read
// the same policy and operations without changing them.
struct WindowActivationCoordinator::Configuration {
    WindowActivationRetryPolicy policy;
    std::shared_ptr<WindowActivationRegistry> registry;
    Operations operations;
};

namespace {

using Configuration = WindowActivationCoordinator::Configuration;
using ConfigurationPointer = std::shared_ptr<const Configuration>;
using RequestPointer = WindowActivationCoordinator::RequestPointer;
using ConfirmationHandler = WindowActivationCoordinator::ConfirmationHandler;
using Resolution = WindowActivationResolution;
using Reason = WindowActivationFailureReason;
using Status = WindowFocusVerificationStatus;
using Evidence = WindowFocusVerificationEvidence;

const char* const supersededMessage = "Window activation was superseded.";

const Logger& activationLogger() {
    static const Logger logger("WindowActivation");
    return logger;
}

// One candidate's confirmation: delivered at most once, whichever step reaches the window first.
struct CandidateState {
    bool confirmationDelivered = false;
};
using CandidateStatePointer = std::shared_ptr<CandidateState>;

// A stopped task ends the whole choice. A request can also be cancelled because its target closed,
// which activateIntent may answer with the next candidate, so the two are kept apart.
bool taskCancelled() { return currentStopToken().stop_requested(); }
bool isCancelled(const RequestPointer& request) { return taskCancelled() || request->isCancelled(); }

// With these reasons another activation call for the same window is not tried; the candidate
// leaves through stoppedOutcome.
bool isStopReason(const std::optional<Reason>& reason) {
    return reason == Reason::superseded || reason == Reason::targetClosed || reason == Reason::targetUnavailable;
}

std::int32_t targetProcess(const RequestPointer& request) { return request->item().identity.processIdentifier; }
// Only for log fields: -1 stands for an item without a window number, as it does in pidField for
// an unknown process.
std::int64_t windowNumberOrNone(const WindowItem& item) { return item.identity.windowNumber.value_or(-1); }
// Bundle identifiers stand for the applications: names from other programs stay out of the log.
std::string appField(const WindowItem& item) { return text::printableAscii(item.identity.bundleIdentifier); }
std::int64_t pidField(const std::optional<std::int32_t>& pid) { return pid.value_or(-1); }

// An unknown frontmost process counts as not in front, so missing information does not confirm a
// window.
bool isFrontmost(const Configuration& configuration, std::int32_t pid) {
    const auto frontmost = configuration.operations.frontmostProcessIdentifier();
    return frontmost && *frontmost == pid;
}

// Everything except solePrimaryWindow maps to exactWindow, even Evidence::none, so callers must
// have established focus before asking.
Resolution focusedResolution(Evidence evidence) {
    return evidence == Evidence::solePrimaryWindow ? Resolution::inferredWindow : Resolution::exactWindow;
}

CoordinatedWindowActivation outcome(WindowActivationResult initial, WindowActivationResult result,
                                    Resolution resolution, std::int64_t attempts) {
    return CoordinatedWindowActivation{std::move(initial), std::move(result), resolution, attempts};
}

// Turns an early stop into one outcome with a fixed precedence: a stopped task or a newer choice
// beats a closed target, which beats an unavailable one. For example, a request cancelled as
// superseded whose latest result says targetClosed comes out as superseded, so activateIntent
// returns it instead of trying the next candidate.
CoordinatedWindowActivation stoppedOutcome(const RequestPointer& request, WindowActivationResult initial,
                                           WindowActivationResult latest, std::int64_t attempts) {
    enum class Stop { superseded, closed, unavailable };
    const auto reason = request->cancellationReason();
    Stop stop = Stop::superseded;
    if (taskCancelled() || reason == WindowActivationCancellationReason::superseded)
        stop = Stop::superseded;
    else if (reason == WindowActivationCancellationReason::targetClosed || latest.failureReason == Reason::targetClosed)
        stop = Stop::closed;
    else if (latest.failureReason == Reason::targetUnavailable ||
             reason == WindowActivationCancellationReason::targetUnavailable)
        stop = Stop::unavailable;

    // The latest result may still claim success or focus from before the stop; clearing the claims
    // keeps a stopped outcome from reading as a reached window.
    latest.success = false;
    latest.targetWindowFocused = false;
    latest.focusedModalWindow = false;
    latest.focusVerificationEvidence = Evidence::none;
    switch (stop) {
    // The message is left as the latest result had it; cancelledBeforeStart has already put its
    // own there.
    case Stop::superseded:
        latest.failureReason = Reason::superseded;
        return outcome(std::move(initial), std::move(latest), Resolution::superseded, attempts);
    case Stop::closed:
        latest.failureReason = Reason::targetClosed;
        latest.message = "This window has closed.";
        return outcome(std::move(initial), std::move(latest), Resolution::targetClosed, attempts);
    // This is the one stop that resolves as failed, so activateCandidate still finalises it unless
    // the request has been cancelled.
    case Stop::unavailable:
        latest.failureReason = Reason::targetUnavailable;
        latest.message = "This window is temporarily unavailable. Try again.";
        return outcome(std::move(initial), std::move(latest), Resolution::failed, attempts);
    }
    return outcome(std::move(initial), std::move(latest), Resolution::superseded, attempts);
}

// Windows that need keyboard-focus evidence do not count as reached on a claim alone.
WindowActivationResult checkedResult(const Configuration& configuration, const RequestPointer& request,
                                     WindowActivationResult result) {
    const WindowItem& item = request->item();
    // Windows without the evidence requirement pass unchanged, and so does a result that already
    // names its failure, which would otherwise lose its more precise reason.
    if (!requiresKeyboardFocusEvidence(item) || result.failureReason) return result;
    // A trusted result that claims neither success nor focus has nothing to withdraw. An untrusted
    // one goes on even without a claim, so that it can be marked unconfirmed below.
    if (!result.success && !result.targetWindowFocused && result.accessibilityTrusted) return result;

    const bool frontmost = isFrontmost(configuration, item.identity.processIdentifier);
    // Claims are believed only while the target process is in front. The evidence is wrapped as a
    // matched verification so that confirmsTarget applies the same rule here as in the later
    // checks.
    if (frontmost) {
        if (result.focusedModalWindow) return result;
        if (result.targetWindowFocused &&
            WindowFocusVerificationResult{Status::matched, result.focusVerificationEvidence}.confirmsTarget(item))
            return result;
    }
    // For an accepted request the claims are withdrawn without adding a failure reason, which
    // leaves room for later evidence. An untrusted or unaccepted result is marked unconfirmed
    // instead, along with whether the application is in front.
    if (result.accessibilityTrusted && result.activationRequestAccepted()) {
        result.success = false;
        result.targetWindowFocused = false;
        result.focusedModalWindow = false;
    } else {
        result.markWindowSelectionUnconfirmed(frontmost);
    }
    return result;
}

// Success here covers the application alone, and the cleared focus flag and evidence keep it apart
// from a reached window. This step records no focus and sends no confirmation.
WindowActivationResult applicationFallbackResult(WindowActivationResult result) {
    result.success = true;
    result.targetWindowFocused = false;
    result.focusVerificationEvidence = Evidence::none;
    result.focusedModalWindow = false;
    result.failureReason.reset();
    result.message = result.accessibilityTrusted
                         ? "Activated app; exact window was not available."
                         : "Activated app. Enable Accessibility for more precise window switching.";
    return result;
}

void recordVerifiedFocus(const Configuration& configuration, const RequestPointer& request) {
    // Date and uptime are read together: the uptime orders focus, the date fills the record.
    const Date at = configuration.operations.date();
    const TimeInterval uptime = configuration.operations.uptime();
    configuration.registry->recordVerifiedFocus(request, at, uptime);
}

// The flag is set before the handler runs, so a missing or throwing handler also counts as
// delivered and a later step does not try again.
void confirm(CandidateState& state, const RequestPointer& request, const ConfirmationHandler& onConfirmed) {
    state.confirmationDelivered = true;
    if (onConfirmed) onConfirmed(request->item());
}

// Focus is recorded only for a result that says the window holds it; the confirmation goes out whenever the
// result may count as having reached the window (an untrusted application fallback too).
void deliverConfirmationIfNeeded(const Configuration& configuration, const RequestPointer& request,
                                 const WindowActivationResult& result, CandidateState& state,
                                 const ConfirmationHandler& onConfirmed) {
    // The cancellation test keeps a replaced choice from being recorded or confirmed, even when
    // its window was in fact reached.
    if (state.confirmationDelivered || !result.canRecordRequestedWindow() || isCancelled(request)) return;
    if (result.targetWindowFocused) recordVerifiedFocus(configuration, request);
    confirm(state, request, onConfirmed);
}

// Turns one verification into a final outcome, or gives nothing when the checks must go on. The
// target process must also be in front at this moment, because a window can hold the focus within
// its application while another application is in front.
std::optional<CoordinatedWindowActivation> settledOutcome(const Configuration& configuration,
                                                          const WindowFocusVerificationResult& verification,
                                                          const RequestPointer& request,
                                                          const WindowActivationResult& initial,
                                                          const WindowActivationResult& latest, std::int64_t attempts,
                                                          CandidateState& state, const ConfirmationHandler& onConfirmed) {
    const WindowItem& item = request->item();
    if (!isFrontmost(configuration, item.identity.processIdentifier)) return std::nullopt;

    // A dialog that blocks the window ends the checks as a success of its own kind: activating
    // again would not get past it. Neither focus nor a confirmation is recorded for the requested
    // window here.
    if (verification.status == Status::blockedByModalWindow) {
        WindowActivationResult result = latest;
        result.success = true;
        result.targetWindowFocused = false;
        result.focusVerificationEvidence = Evidence::none;
        result.focusedModalWindow = true;
        result.failureReason.reset();
        result.message = "Activated app with its active dialog.";
        activationLogger().info(LogFormat::render("Activation settled on modal window app=%{public}s window=%ld",
                                                  {appField(item), windowNumberOrNone(item)}));
        return outcome(initial, std::move(result), Resolution::modalWindow, attempts);
    }
    if (verification.confirmsTarget(item)) {
        WindowActivationResult result = latest;
        result.success = true;
        result.targetWindowFocused = true;
        result.focusVerificationEvidence = verification.evidence;
        result.focusedModalWindow = false;
        result.failureReason.reset();
        result.message = latest.usedApplicationFallback ? "Activated window." : "Brought window forward with Accessibility.";
        // If an earlier activation result has already sent the confirmation, neither the record
        // nor the handler runs again. Otherwise focus is recorded without testing
        // targetWindowFocused, which was set just above.
        if (!state.confirmationDelivered && result.canRecordRequestedWindow() && !isCancelled(request)) {
            recordVerifiedFocus(configuration, request);
            confirm(state, request, onConfirmed);
        }
        activationLogger().info(LogFormat::render("Activation settled on requested window app=%{public}s window=%ld",
                                                  {appField(item), windowNumberOrNone(item)}));
        return outcome(initial, std::move(result), focusedResolution(verification.evidence), attempts);
    }
    return std::nullopt;
}

// Supplies a complete result naming the item for a request cancelled before an activation call
// could produce one.
WindowActivationResult cancelledBeforeStart(const RequestPointer& request) {
    WindowActivationResult result;
    result.failureReason = Reason::superseded;
    result.message = supersededMessage;
    result.item = request->item();
    return result;
}

void logInitialActivation(const WindowItem& item, const WindowActivationResult& result) {
    activationLogger().info(LogFormat::render(
        "Initial activation app=%{public}s window=%ld accepted=%{bool}d path=verified-ax-selection "
        "applicationFallback=%{bool}d madeMain=%{bool}d raised=%{bool}d setFocused=%{bool}d targetFocused=%{bool}d "
        "modalFocused=%{bool}d",
        {appField(item), windowNumberOrNone(item), result.activationRequestAccepted(), result.usedApplicationFallback,
         result.madeMainWindow, result.raisedWindow, result.setFocusedWindow, result.targetWindowFocused,
         result.focusedModalWindow}));
}

// The immediate decision after the first activation call, when the first result already settles it.
std::optional<CoordinatedWindowActivation> immediateOutcome(const RequestPointer& request,
                                                            const WindowActivationResult& initial,
                                                            bool wasFrontmostBefore) {
    // The order of these tests matters: a focused modal window settles the candidate even when
    // Accessibility is not trusted or the request was not accepted.
    if (initial.focusedModalWindow) return outcome(initial, initial, Resolution::modalWindow, 1);
    // Without Accessibility trust the verification loop is skipped, and a success counts for the
    // application only.
    if (!initial.accessibilityTrusted)
        return outcome(initial, initial, initial.success ? Resolution::applicationFallback : Resolution::failed, 1);
    if (initial.failureReason == Reason::windowSelectionUnconfirmed || !initial.activationRequestAccepted())
        return outcome(initial, initial, Resolution::failed, 1);
    // A focus claim settles at once only if the application was already in front before the call,
    // or the window is of the kind whose claims checkedResult screens. Otherwise the switch may
    // still be settling. For example, with target process 500 and process 300 in front before the
    // call, an ordinary window's claim gives no decision here and goes on to the verification
    // loop.
    if (initial.targetWindowFocused && (wasFrontmostBefore || requiresKeyboardFocusEvidence(request->item())))
        return outcome(initial, initial, focusedResolution(initial.focusVerificationEvidence), 1);
    return std::nullopt;
}

// Takes one candidate through the own-window path or through a first activation call followed by a
// bounded series of checks. The attempts value counts activation calls, not checks. Arguments are
// taken by value so that the coroutine frame owns them across its waits. A failed outcome is
// provisional, because activateCandidate still finalises it.
Task<CoordinatedWindowActivation> performCandidateActivation(ConfigurationPointer configuration,
                                                             RequestPointer request, CandidateStatePointer state,
                                                             ConfirmationHandler onConfirmed) {
    const Configuration& c = *configuration;
    const WindowItem item = request->item();
    const std::int32_t pid = item.identity.processIdentifier;

    // No activation call has been made yet, so the outcome reports 0 attempts.
    if (isCancelled(request)) {
        const WindowActivationResult blank = cancelledBeforeStart(request);
        co_return stoppedOutcome(request, blank, blank, 0);
    }
    activationLogger().debug(LogFormat::render("Activation request=%s pid=%d window=%ld",
                                               {request->id().uuidString(), pid, windowNumberOrNone(item)}));

    // Own windows are tried before the registry. A result ends the candidate after one attempt,
    // even if it is a failure; no result means the item belongs elsewhere. A closed own window
    // leaves as failed, and only if the finalised result still says targetClosed does
    // activateCandidate turn it into a closed-target outcome that lets the next candidate be
    // tried.
    if (c.operations.activateOwnWindow) {
        if (auto own = c.operations.activateOwnWindow(item)) {
            deliverConfirmationIfNeeded(c, request, *own, *state, onConfirmed);
            const Resolution resolution = own->targetWindowFocused ? Resolution::exactWindow : Resolution::failed;
            co_return outcome(*own, *own, resolution, 1);
        }
    }

    // Must be read before the activation call: afterwards an application that was already in front
    // looks the same as one the call brought forward. Both the immediate decision and the first
    // delay depend on the difference.
    const std::optional<std::int32_t> frontmostBefore = c.operations.frontmostProcessIdentifier();
    const bool wasFrontmostBefore = frontmostBefore && *frontmostBefore == pid;

    auto first = co_await c.registry->activateWindow(request);
    const WindowActivationResult initial = checkedResult(c, request, std::move(first));
    // The first answer stays in initial for the final report, while latest is replaced after each
    // retry.
    WindowActivationResult latest = initial;
    std::int64_t attempts = 1;
    // Comes before the confirmation, so a cancelled request or a closed target is not reported as
    // reached.
    if (isCancelled(request) || isStopReason(initial.failureReason))
        co_return stoppedOutcome(request, initial, initial, attempts);

    deliverConfirmationIfNeeded(c, request, initial, *state, onConfirmed);
    logInitialActivation(item, initial);
    if (auto decided = immediateOutcome(request, initial, wasFrontmostBefore)) co_return std::move(*decided);

    const WindowActivationRetryPolicy& policy = c.policy;
    // Computed once, after the first call; the policy gets it on each check together with the
    // previous verification, which is empty on the first one.
    const auto initialDelay =
        policy.initialVerificationDelay(wasFrontmostBefore, request->applicationActivationSettleStartedAt(),
                                        c.operations.uptime());
    std::optional<WindowFocusVerificationResult> lastVerification;
    // A retry uses up the check that led to it and does not lengthen the loop. With a count of 3
    // and a policy that allows every retry, checks 0, 1 and 2 can raise attempts from 1 to 4, and
    // no further check follows the third retry. A count of 0 runs no check at all.
    for (std::int64_t check = 0; check < policy.verificationCount(); ++check) {
        auto wait = c.operations.sleep(policy.verificationDelay(check, initialDelay, lastVerification));
        co_await std::move(wait);
        // The choice may have been replaced during the wait, and then the registry should not be
        // queried for it any more.
        if (isCancelled(request)) co_return stoppedOutcome(request, initial, latest, attempts);

        const auto verification = co_await c.registry->verifyFocusedWindowWithoutBlocking(request);
        lastVerification = verification;
        if (isCancelled(request)) co_return stoppedOutcome(request, initial, latest, attempts);

        if (auto settled = settledOutcome(c, verification, request, initial, latest, attempts, *state, onConfirmed))
            co_return std::move(*settled);
        // An unavailable target is not activated again; the next check asks once more, after a
        // delay that takes this status into account.
        if (verification.status == Status::targetUnavailable) continue;

        const auto frontmost = c.operations.frontmostProcessIdentifier();
        // Focus counts as elsewhere if a different window holds it, or if the target process is
        // not in front or the front process is unknown. For target process 500 with indeterminate
        // status, 500 in front means waiting for better evidence, while 300 in front means
        // activating again if the policy allows it.
        const bool elsewhere = verification.status == Status::differentWindow || !frontmost || *frontmost != pid;
        if (elsewhere && policy.allowsReactivation(attempts)) {
            // Keeps the count from before the retry for the log lines: the first retry is logged
            // as attempt 1, while the outcome then reports 2 calls.
            const std::int64_t attempt = attempts;
            activationLogger().info(LogFormat::render(
                "Retrying target activation attempt=%ld app=%{public}s window=%ld status=%{public}s "
                "evidence=%{public}s frontmostPID=%d",
                {attempt, appField(item), windowNumberOrNone(item), toString(verification.status),
                 toString(verification.evidence), pidField(frontmost)}));
            auto again = co_await c.registry->activateWindow(request);
            latest = checkedResult(c, request, std::move(again));
            attempts += 1;
            if (isCancelled(request) || isStopReason(latest.failureReason))
                co_return stoppedOutcome(request, initial, latest, attempts);
            deliverConfirmationIfNeeded(c, request, latest, *state, onConfirmed);
            // Unlike the first call, a retry that claims focus ends the loop at once, without a
            // confirming check.
            if (latest.targetWindowFocused) {
                activationLogger().info(
                    LogFormat::render("Activation verified during retry attempt=%ld app=%{public}s window=%ld",
                                      {attempt, appField(item), windowNumberOrNone(item)}));
                co_return outcome(initial, latest, focusedResolution(latest.focusVerificationEvidence), attempts);
            }
            if (latest.focusedModalWindow) {
                activationLogger().info(
                    LogFormat::render("Activation retry reached modal window attempt=%ld app=%{public}s window=%ld",
                                      {attempt, appField(item), windowNumberOrNone(item)}));
                co_return outcome(initial, latest, Resolution::modalWindow, attempts);
            }
            // These two reasons end the loop early. Other unsuccessful results still get the
            // remaining checks, since the window may come forward late.
            if (latest.failureReason == Reason::applicationUnavailable ||
                latest.failureReason == Reason::windowSelectionUnconfirmed)
                co_return outcome(initial, latest, Resolution::failed, attempts);
            continue;
        }
        activationLogger().info(LogFormat::render(
            "Waiting for focus evidence check=%ld app=%{public}s window=%ld status=%{public}s evidence=%{public}s "
            "frontmostPID=%d",
            {check, appField(item), windowNumberOrNone(item), toString(verification.status),
             toString(verification.evidence), pidField(frontmost)}));
    }

    // Read afresh because a retry in the last check may have changed which application is in
    // front. The last verification, by contrast, still dates from before that retry.
    const auto frontmost = c.operations.frontmostProcessIdentifier();
    const bool targetInFront = frontmost && *frontmost == pid;
    const WindowFocusVerificationResult last =
        lastVerification.value_or(WindowFocusVerificationResult{Status::indeterminate, Evidence::none});
    const bool needsFocusEvidence = requiresKeyboardFocusEvidence(item);
    // The fallback needs all four conditions: an ordinary window, evidence that speaks only for
    // the application, the application in front now, and an accepted request. If one is missing,
    // the candidate fails.
    if (!needsFocusEvidence && last.isApplicationOnlyEvidence() && targetInFront && latest.activationRequestAccepted()) {
        activationLogger().info(LogFormat::render(
            "Activation completed with application fallback app=%{public}s window=%ld status=%{public}s attempts=%ld",
            {appField(item), windowNumberOrNone(item), toString(last.status), attempts}));
        co_return outcome(initial, applicationFallbackResult(latest), Resolution::applicationFallback, attempts);
    }
    // A window that needs focus evidence does not get the application fallback, even with its
    // application in front; it is marked unconfirmed instead.
    if (needsFocusEvidence) latest.markWindowSelectionUnconfirmed(targetInFront);
    activationLogger().info(LogFormat::render(
        "Activation verification failed app=%{public}s window=%ld status=%{public}s evidence=%{public}s frontmostPID=%d",
        {appField(item), windowNumberOrNone(item), toString(last.status), toString(last.evidence), pidField(frontmost)}));
    co_return outcome(initial, latest, Resolution::failed, attempts);
}

// Finishes the request when the candidate's steps end, on every path: a return, an exception, or a task
// whose frames are dropped while it waits.
class FinishOnExit {
public:
    FinishOnExit(std::shared_ptr<WindowActivationRegistry> registry, RequestPointer request)
        : registry_(std::move(registry)), request_(std::move(request)) {}
    // A copy would finish the same request a second time.
    FinishOnExit(const FinishOnExit&) = delete;
    FinishOnExit& operator=(const FinishOnExit&) = delete;
    ~FinishOnExit() { finish(); }
    // Taking the pointer out first makes repeated calls harmless: after an explicit finish the
    // destructor finds nothing left to do.
    void finish() {
        if (auto registry = std::exchange(registry_, nullptr)) registry->finishActivationRequest(request_);
    }

private:
    std::shared_ptr<WindowActivationRegistry> registry_;
    RequestPointer request_;
};

// Runs one candidate to its end and gives the registry a last chance to settle a failure. Outcomes
// other than failed pass through unchanged.
Task<CoordinatedWindowActivation> activateCandidate(ConfigurationPointer configuration, RequestPointer request,
                                                    ConfirmationHandler onConfirmed) {
    const Configuration& c = *configuration;
    // Created before the first wait, so the request is finished even if the task is dropped during
    // that wait.
    FinishOnExit finishing(c.registry, request);
    // Shared with the inner coroutine, so a confirmation sent there is not repeated after
    // finalisation.
    auto state = std::make_shared<CandidateState>();

    auto performed = co_await performCandidateActivation(configuration, request, state, onConfirmed);
    CoordinatedWindowActivation result = std::move(performed);
    // A cancelled request is not finalised, because its outcome already says why it stopped.
    if (result.resolution == Resolution::failed && !isCancelled(request)) {
        auto finalized = co_await c.registry->finalizeActivationFailure(request, result.result);
        // Finalisation can claim focus too, so its answer passes the same screening as an
        // activation call's.
        const WindowActivationResult settled = checkedResult(c, request, std::move(finalized));
        if (isCancelled(request) || isStopReason(settled.failureReason)) {
            result = stoppedOutcome(request, result.initialResult, settled, result.activationAttempts);
        } else {
            // The finalised result replaces the provisional one. A focus or modal claim lifts the
            // resolution out of failed; without either it stays failed, with the finalised
            // message.
            result.result = settled;
            if (settled.targetWindowFocused)
                result.resolution = focusedResolution(settled.focusVerificationEvidence);
            else if (settled.focusedModalWindow)
                result.resolution = Resolution::modalWindow;
            deliverConfirmationIfNeeded(c, request, settled, *state, onConfirmed);
            // An activation that was taken up but never brought the application forward says so, instead
            // of reading like an application-only success.
            if (result.resolution == Resolution::failed && !settled.failureReason &&
                !isFrontmost(c, targetProcess(request)))
                result.result.message = "Could not activate the app.";
        }
    }
    // The request is finished before control returns to activateIntent, which may then ask the
    // registry to continue from it with another candidate.
    finishing.finish();
    co_return result;
}

// Tries the requested window first and then the fallbacks in their given order, moving on only
// when a target has closed. Any other outcome ends the choice. The loop is limited by a number of
// skips, a time budget and the supply of candidates.
Task<CoordinatedWindowActivation> activateIntent(ConfigurationPointer configuration, RequestPointer request,
                                                 std::vector<WindowItem> candidates, ConfirmationHandler onConfirmed) {
    const Configuration& c = *configuration;
    std::vector<WindowIdentity> attempted{request->item().identity};
    RequestPointer current = std::move(request);
    std::optional<WindowActivationResult> firstInitialResult;
    std::int64_t callsSoFar = 0;
    std::optional<TimeInterval> recoveryStart;
    const TimeInterval recoveryBudget = WindowActivationRetryPolicy::seconds(c.policy.closedTargetRecoveryBudget);

    while (true) {
        auto candidateOutcome = co_await activateCandidate(configuration, current, onConfirmed);
        CoordinatedWindowActivation result = std::move(candidateOutcome);
        if (!firstInitialResult) firstInitialResult = result.initialResult;
        // The report covers the whole choice: the first candidate's initial result and the sum of
        // all calls. If the first window closes after 2 calls and the second is reached after 1,
        // the outcome carries the first window's initial result and 3 attempts.
        result.initialResult = *firstInitialResult;
        result.activationAttempts = callsSoFar + result.activationAttempts;
        if (result.resolution != Resolution::targetClosed || taskCancelled()) co_return result;

        // The budget runs from the first closed target, so time spent on the requested window
        // before that does not count against recovery.
        if (!recoveryStart) recoveryStart = c.operations.uptime();
        // Drops every fallback that matches a window already tried, duplicates included. This
        // comes before the empty test, so a list holding only tried windows ends the search.
        std::erase_if(candidates, [&](const WindowItem& candidate) {
            return std::any_of(attempted.begin(), attempted.end(), [&](const WindowIdentity& identity) {
                return identity.matchesSelection(candidate.identity);
            });
        });
        // The attempted list includes the requested window, so a limit of 2 allows two fallbacks:
        // sizes 1 and 2 go on, size 3 stops. Recovery time exactly equal to the budget still goes
        // on. When a limit is reached, the closed-target outcome is returned as it stands.
        if (static_cast<std::int64_t>(attempted.size()) > c.policy.maximumClosedTargetSkips ||
            c.operations.uptime() - *recoveryStart > recoveryBudget || candidates.empty())
            co_return result;

        WindowItem candidate = candidates.front();
        candidates.erase(candidates.begin());
        auto next = c.registry->continueActivationRequest(current, candidate);
        // No continued request is taken to mean that the choice was replaced. Success and focus
        // flags need no reset, because a closed-target outcome comes from stoppedOutcome, which
        // has cleared them.
        if (!next) {
            result.resolution = Resolution::superseded;
            result.result.failureReason = Reason::superseded;
            result.result.message = supersededMessage;
            co_return result;
        }
        attempted.push_back(candidate.identity);
        current = std::move(next);
        // The total already includes the earlier candidates' calls, so it is assigned, not added.
        callsSoFar = result.activationAttempts;
    }
}

// The duration is a by-value parameter, so it lives in this coroutine's frame for as long as the
// wait lasts.
Task<void> sleepOnExecutor(WindowActivationRetryPolicy::Duration duration) {
    co_await sleepFor(WindowActivationRetryPolicy::seconds(duration));
}

}  // namespace

// Binds the operations to the running system. The workspace and own windows are held by shared
// pointers, but the clock is captured by address and must outlive every copy of these operations.
WindowActivationCoordinator::Operations WindowActivationCoordinator::Operations::live(
    std::shared_ptr<WorkspaceInterface> workspace, const Clock& clock,
    std::shared_ptr<const SwitchableOwnWindows> ownWindows) {
    Operations operations;
    operations.frontmostProcessIdentifier = [workspace]() -> std::optional<std::int32_t> {
        // A missing workspace and a missing frontmost application give the same empty answer,
        // which the coordinator reads as the target not being in front.
        if (!workspace) return std::nullopt;
        const auto application = workspace->frontmostApplication();
        if (!application) return std::nullopt;
        return application->processIdentifier;
    };
    operations.sleep = [](Duration duration) { return sleepOnExecutor(duration); };
    operations.uptime = [clock = &clock] { return clock->now(); };
    operations.date = [clock = &clock] { return clock->date(); };
    operations.activateOwnWindow = [ownWindows](const WindowItem& item) -> std::optional<WindowActivationResult> {
        // Without own windows each item goes on to the registry.
        if (!ownWindows) return std::nullopt;
        return ownWindows->activate(item);
    };
    return operations;
}

// The registry and the frontmost, sleep, uptime and date operations are used without a test and
// must be set; only activateOwnWindow may be empty.
WindowActivationCoordinator::WindowActivationCoordinator(std::shared_ptr<WindowActivationRegistry> registry,
                                                         Operations operations, WindowActivationRetryPolicy policy)
    : configuration_(std::make_shared<const Configuration>(
          Configuration{std::move(policy), std::move(registry), std::move(operations)})) {}

const WindowActivationRetryPolicy& WindowActivationCoordinator::policy() const { return configuration_->policy; }

const std::shared_ptr<WindowActivationRegistry>& WindowActivationCoordinator::registry() const {
    return configuration_->registry;
}

Task<CoordinatedWindowActivation> WindowActivationCoordinator::activate(RequestPointer request,
                                                                        std::vector<WindowItem> fallbackCandidates,
                                                                        ConfirmationHandler onConfirmed) const {
    // The task gets its own share of the configuration and no reference to this object, so it can
    // outlive the coordinator. The request must not be null, since its item is read at once.
    return activateIntent(configuration_, std::move(request), std::move(fallbackCandidates), std::move(onConfirmed));
}

}  // namespace vindrel
