/*
 * Carries out window activation, focus checks and window actions on other applications, keeping
 * main-thread decisions apart from blocking Accessibility calls. Public members hand a shared
 * context to static coroutines; an activation builds an attempt, wraps it in operations and lets
 * the transaction call them. An activation step that blocks copies its inputs into a work closure,
 * awaits it on the executor, then asks again whether the request still counts before using the
 * answer. Application activation has operations of its own but shares the request, so cancellation
 * reaches both. `finalize` settles the outcome against the application in front at the end.
 */
#include "VindrelPlatform/Windowing/WindowRegistryActionCoordinator.hpp"

#include <chrono>
#include <limits>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "VindrelCore/Domain/Windowing/RegistryWindowFocusVerificationPolicy.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRetryPolicy.hpp"
#include "VindrelCore/Presentation/WindowActionMessagePresentation.hpp"
#include "VindrelPlatform/Accessibility/AccessibilityPermission.hpp"
#include "VindrelPlatform/Windowing/RegistryAXActionOutcome.hpp"
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatform/Windowing/RegistryProcessIdentityPolicy.hpp"
#include "VindrelPlatform/Windowing/RegistryRunningApplicationSource.hpp"
#include "VindrelPlatform/Windowing/WindowServerTargetActivating.hpp"
#include "VindrelPlatform/Windowing/WorkspaceApplicationActivationObservation.hpp"

namespace vindrel {

using Coordinator = WindowRegistryActionCoordinator;

namespace {

using Status = WindowFocusVerificationStatus;
using Evidence = WindowFocusVerificationEvidence;

// In seconds. It bounds how long a write to an unresponsive application can hold an executor
// thread.
constexpr float applicationMessagingTimeout = 0.2f;
// Bounds only the trace's own observation of an activation; the activation itself waits by the
// retry policy's settle budget.
constexpr TimeInterval activationTraceTimeout = 1;
constexpr std::string_view supersededMessage = "Window activation was superseded.";
constexpr std::string_view applicationGoneMessage = "The application is no longer running.";

// The answer when a check was cancelled or brought no reading. It carries no evidence, so it must
// not be taken as proof that the window lacks focus.
WindowFocusVerificationResult indeterminate() { return {Status::indeterminate, Evidence::none}; }

// This and the next function stand in for callbacks the caller left empty, since calling an empty
// `std::function` throws.
Task<std::shared_ptr<RegistryFrontmostFallbackPermit>> noPermit() { co_return nullptr; }
Task<bool> targetStaysValid() { co_return true; }

// Turns a chrono duration into fractional seconds for the timer: 50 milliseconds become 0.05.
TimeInterval seconds(WindowActivationRetryPolicy::Duration duration) {
    return std::chrono::duration<TimeInterval>(duration).count();
}

}  // namespace

// What the work on the activation executor's threads uses. It never owns the executor, so the last
// reference to it may go on any thread.
struct WorkerTools {
    std::shared_ptr<AccessibilityInterface> accessibility;
    std::shared_ptr<WindowListInterface> windowList;
    NativeWindowIDProvider provider;
    RegistryProcessAccess processAccess;
    // Borrowed from the main executor, which must therefore outlive work still running on the
    // executor's threads. It is read from those threads as well as from the main one.
    const Clock* clock = nullptr;

    TimeInterval now() const { return clock->now(); }
    // The item's process still runs and is the same run.
    bool isCurrent(const WindowItem& item) const { return processAccess.isCurrent(item.identity); }
    // A new application element that waits at most the short messaging timeout; whether the write succeeded.
    bool writeApplication(std::int32_t processIdentifier, const std::string& attribute, bool value) const {
        const AXElement application = accessibility->createApplication(processIdentifier);
        accessibility->setMessagingTimeout(application, applicationMessagingTimeout);
        return accessibility->setAttributeValue(application, attribute, AXValue{value}) == AXErrorCode::success;
    }
};

// The state behind the coordinator, fixed once the constructor is done. Running coroutines share
// it, so they can go on after the coordinator is gone. It owns the executor, which is why work
// closures take only `tools` from it: a closure holding the context could drop the last reference
// to the executor on one of the executor's own threads.
struct WindowRegistryActionCoordinator::Context {
    std::shared_ptr<const WorkerTools> tools;
    std::shared_ptr<WorkspaceInterface> workspace;
    std::shared_ptr<WindowServerTargetActivating> targetActivator;
    std::function<bool()> isTrusted;
    // Not owned: either the process-wide switches or the ones passed to the constructor, which
    // must outlive the context and the traces copied from it.
    const RegistryActivationTraceSwitches* switches = nullptr;
    std::shared_ptr<RegistryBlockingAXExecutor> executor;
    MainExecutor* mainExecutor = nullptr;

    TimeInterval now() const { return mainExecutor->clock().now(); }

    // With no application in front the answer is false, whichever process is asked about.
    bool isFrontmost(std::int32_t processIdentifier) const {
        const auto frontmost = workspace->frontmostApplication();
        return frontmost && frontmost->processIdentifier == processIdentifier;
    }

    std::optional<std::int32_t> frontmostProcessIdentifier() const {
        const auto frontmost = workspace->frontmostApplication();
        if (!frontmost) return std::nullopt;
        return frontmost->processIdentifier;
    }

    // The item's running application, only while its process instance is the one the item names.
    std::optional<RunningApplicationInfo> runningApplication(const WindowItem& item) const {
        // Asked first, and again by callers after a suspension, because the process may have ended
        // in between.
        if (!tools->isCurrent(item)) return std::nullopt;
        auto application = workspace->runningApplication(item.identity.processIdentifier);
        if (!application || application->isTerminated) return std::nullopt;
        // A pid can be handed to another process, which would pass the lookup above. Comparing the
        // identity keeps a request for the old run from reaching the new one.
        if (!RegistryProcessIdentityPolicy::matches(item.identity, RegistryRunningApplicationSource::record(*application)))
            return std::nullopt;
        return application;
    }

    // The trace is copied by value into work closures, so it carries plain values and borrowed
    // pointers rather than a reference to the request.
    RegistryActivationTrace trace(const WindowActivationRequest& request) const {
        RegistryActivationTrace trace;
        trace.requestID = request.id();
        trace.requestedAt = request.startedAt();
        trace.processIdentifier = request.item().identity.processIdentifier;
        // An item without a window number shows up in the trace as -1; that value goes nowhere
        // else.
        trace.windowNumber = request.item().identity.windowNumber.value_or(-1);
        trace.switches = switches;
        trace.clock = &mainExecutor->clock();
        return trace;
    }
};

// One attempt's state, shared by its operations. Main thread only.
struct WindowRegistryActionCoordinator::Attempt {
    std::shared_ptr<const Context> context;
    RequestPointer request;
    WindowItem item;
    RegistryAXElementRef cachedElement;
    FocusIdentities focusIdentities;
    FrontmostFallbackPermitSource frontmostFallbackPermit;
    RegistryActivationTrace trace;
    // The running task's cancellation.
    std::stop_token stopToken;
    // How many focus checks the attempt made.
    int verificationCount = 0;

    // The task that built the attempt, or the one running an operation now, may be the cancelled one.
    bool isCurrent() const {
        return !stopToken.stop_requested() && !currentStopToken().stop_requested() && !request->isCancelled();
    }
    std::int32_t processIdentifier() const { return item.identity.processIdentifier; }
    // Captures the request alone, so the executor can ask without touching main-thread attempt
    // state. It says nothing of the task's own stop tokens; `isCurrent` looks at those after the
    // await.
    std::function<bool()> requestCancellation() const {
        return [request = request] { return request->isCancelled(); };
    }
};

// One application activation's state, shared by its operations. Main thread only.
struct WindowRegistryActionCoordinator::PreparedApplication {
    std::shared_ptr<const Context> context;
    WindowItem item;
    RequestPointer request;
    RegistryActivationTrace trace;
    FrontmostFallbackPermitSource frontmostFallbackPermit;
    std::stop_token stopToken;
    // The time origin that the trace uses for both the observed activation and the final decision.
    TimeInterval startedAt = 0;

    // Says nothing about whether the process still runs. Operations that act on the application
    // ask `runningApplication` separately.
    bool isCancelled() const {
        return stopToken.stop_requested() || currentStopToken().stop_requested() || request->isCancelled();
    }
    std::int32_t processIdentifier() const { return item.identity.processIdentifier; }
};

namespace {

// The common base of results built here: it sets trust and item and leaves the flags, reason and
// message at their defaults, so each caller adds only what differs.
WindowActivationResult attemptResult(const WindowItem& item, bool trusted) {
    WindowActivationResult result;
    result.accessibilityTrusted = trusted;
    result.item = item;
    return result;
}

WindowActivationResult supersededResult(const WindowItem& item, bool trusted) {
    WindowActivationResult result = attemptResult(item, trusted);
    result.failureReason = WindowActivationFailureReason::superseded;
    result.message = supersededMessage;
    return result;
}

WindowActivationResult applicationUnavailableResult(const WindowItem& item, bool trusted) {
    WindowActivationResult result = attemptResult(item, trusted);
    result.failureReason = WindowActivationFailureReason::applicationUnavailable;
    result.message = applicationGoneMessage;
    return result;
}

WindowActionResult actionResult(WindowAction action, const WindowItem& item, bool success, bool trusted,
                                std::string message) {
    return WindowActionResult{action, success, trusted, std::move(message), item};
}

// The order decides when several flags are set: an active dialog wins over a focused target. A
// focused target reached with the application fallback reads "Activated window.", and the fallback
// without a focused window says the exact window was missing.
std::string_view outcomeMessage(const WindowActivationResult& result) {
    if (result.focusedModalWindow) return "Activated app with its active dialog.";
    if (result.targetWindowFocused)
        return result.usedApplicationFallback ? "Activated window." : "Brought window forward with Accessibility.";
    return result.usedApplicationFallback ? "Activated app; exact window was not available."
                                          : "Could not activate the app.";
}

}  // namespace

WindowRegistryActionCoordinator::WindowRegistryActionCoordinator(
    Services services, NativeWindowIDProvider nativeWindowIDProvider, RegistryProcessAccess processAccess,
    std::shared_ptr<RegistryBlockingAXExecutor> accessibilityExecutor, MainExecutor& mainExecutor) {
    // The accessibility pointer is copied here, not moved, because the default trust check below
    // needs it too.
    auto tools = std::make_shared<WorkerTools>(WorkerTools{services.accessibility, services.windowList,
                                                           std::move(nativeWindowIDProvider), std::move(processAccess),
                                                           &mainExecutor.clock()});
    auto context = std::make_shared<Context>();
    context->tools = std::move(tools);
    context->workspace = std::move(services.workspace);
    context->targetActivator = std::move(services.targetActivator);
    context->isTrusted = std::move(services.isTrusted);
    if (!context->isTrusted) {
        // The closure owns its reference, since `services` ends with the constructor while the
        // check is called for as long as the context lives.
        context->isTrusted = [accessibility = services.accessibility] {
            return AccessibilityPermission::isTrusted(*accessibility);
        };
    }
    // A null pointer selects the process-wide switches, so later code may dereference `switches`
    // without a test.
    context->switches =
        services.traceSwitches ? services.traceSwitches : &RegistryActivationTraceSwitches::process();
    context->executor = std::move(accessibilityExecutor);
    context->mainExecutor = &mainExecutor;
    context_ = std::move(context);
}

std::shared_ptr<RegistryBlockingAXExecutor> WindowRegistryActionCoordinator::makeAccessibilityExecutor() {
    return RegistryBlockingAXExecutor::make(RegistryAXExecutors::activation);
}

// The reference points into the shared context and stays valid only while this coordinator, or a
// task holding the same context, is alive.
const NativeWindowIDProvider& WindowRegistryActionCoordinator::nativeWindowIDProvider() const {
    return context_->tools->provider;
}
const RegistryProcessAccess& WindowRegistryActionCoordinator::processAccess() const {
    return context_->tools->processAccess;
}
RegistryBlockingAXExecutor& WindowRegistryActionCoordinator::accessibilityExecutor() const {
    return *context_->executor;
}

Task<WindowActivationResult> WindowRegistryActionCoordinator::activateWindow(
    RequestPointer request, RegistryAXElementRef cachedElement, FocusIdentities focusIdentities,
    PreviewRecoveryClaim claimPreviewRecovery, UnresolvedTargetValidation validateUnresolvedTarget,
    FrontmostFallbackPermitSource frontmostFallbackPermit) const {
    // Not a coroutine itself: it passes the context by value to the static one, so the returned
    // task does not depend on `this`. The other public members that return tasks do the same.
    return activateWindow(context_, std::move(request), std::move(cachedElement), std::move(focusIdentities),
                          std::move(claimPreviewRecovery), std::move(validateUnresolvedTarget),
                          std::move(frontmostFallbackPermit));
}

RegistryWindowActivationTransaction::Operations WindowRegistryActionCoordinator::activationOperations(
    RequestPointer request, RegistryAXElementRef cachedElement, FocusIdentities focusIdentities,
    PreviewRecoveryClaim claimPreviewRecovery, UnresolvedTargetValidation validateUnresolvedTarget,
    FrontmostFallbackPermitSource frontmostFallbackPermit) const {
    // Builds the same operations an activation uses, without the checks for trust and a running
    // process that `activateWindow` makes first. The attempt remembers the stop token of the task
    // that is current at this call.
    auto attempt = makeAttempt(context_, std::move(request), std::move(cachedElement), std::move(focusIdentities),
                               std::move(frontmostFallbackPermit));
    return operations(std::move(attempt), std::move(claimPreviewRecovery), std::move(validateUnresolvedTarget));
}

Task<std::optional<RegistryApplicationActivationResult>> WindowRegistryActionCoordinator::activatePreparedApplication(
    WindowItem item, RequestPointer cancellation, RegistryActivationTrace trace,
    FrontmostFallbackPermitSource frontmostFallbackPermit) const {
    // The static coroutine expects a callable source. Attempts get this default in `makeAttempt`;
    // a direct call has to get it here.
    if (!frontmostFallbackPermit) frontmostFallbackPermit = [] { return noPermit(); };
    return activatePreparedApplication(context_, std::move(item), std::move(cancellation), std::move(trace),
                                       std::move(frontmostFallbackPermit));
}

RegistryActivationTrace WindowRegistryActionCoordinator::activationTrace(const WindowActivationRequest& request) const {
    return context_->trace(request);
}

Task<WindowActionResult> WindowRegistryActionCoordinator::performWindowAction(WindowAction action, WindowItem item,
                                                                              RegistryAXElementRef cachedElement) const {
    return performWindowAction(context_, action, std::move(item), std::move(cachedElement));
}

Task<WindowFocusVerificationResult> WindowRegistryActionCoordinator::verifyFocusedWindow(
    RequestPointer request, FocusIdentities focusIdentities, RegistryAXElementRef cachedElement) const {
    // The static coroutine calls this without a test, both before and after the reading.
    if (!focusIdentities) focusIdentities = [] { return RegistryFocusIdentities{}; };
    return verifyFocusedWindow(context_, std::move(request), std::move(focusIdentities), std::move(cachedElement));
}

// Weighs the transaction's result against whether the application is in front now. A target
// reported as focused while another application is in front ends with `targetWindowFocused` and
// `success` both false, as keyboard focus counts only in the frontmost application.
WindowActivationResult WindowRegistryActionCoordinator::finalize(const WindowActivationResult& result,
                                                                 bool isFrontmost) {
    WindowActivationResult finalized = result;
    finalized.targetWindowFocused = result.targetWindowFocused && isFrontmost;
    finalized.focusedModalWindow = result.focusedModalWindow && isFrontmost;
    finalized.success = isFrontmost && (result.targetWindowFocused || result.focusedModalWindow);
    // Marked again with the present frontmost state, because the transaction marked it from an
    // earlier one.
    if (result.failureReason == WindowActivationFailureReason::windowSelectionUnconfirmed) {
        finalized.markWindowSelectionUnconfirmed(isFrontmost);
        return finalized;
    }
    // A result that already has a reason keeps its reason and message; only the flags above were
    // corrected.
    if (result.failureReason) return finalized;
    // This application's windows count as reached only with keyboard-focus evidence or an accepted request.
    if (requiresKeyboardFocusEvidence(result.item) && !finalized.success && !result.activationRequestAccepted()) {
        finalized.markWindowSelectionUnconfirmed(isFrontmost);
        return finalized;
    }
    // Worded from the corrected flags. A focused target that lost the front, without fallback,
    // reads "Could not activate the app." instead of claiming the window came forward.
    finalized.message = outcomeMessage(finalized);
    return finalized;
}

// MARK: - Activation

Task<WindowActivationResult> WindowRegistryActionCoordinator::activateWindow(
    std::shared_ptr<const Context> context, RequestPointer request, RegistryAXElementRef cachedElement,
    FocusIdentities focusIdentities, PreviewRecoveryClaim claimPreviewRecovery,
    UnresolvedTargetValidation validateUnresolvedTarget, FrontmostFallbackPermitSource frontmostFallbackPermit) {
    // Context and request are copied or moved with care: the context is still needed below, and
    // the references taken next point into the attempt, which this coroutine's frame keeps alive.
    auto attempt = makeAttempt(context, request, std::move(cachedElement), std::move(focusIdentities),
                               std::move(frontmostFallbackPermit));
    const WindowItem& item = attempt->item;
    const std::int32_t pid = attempt->processIdentifier();
    const RegistryActivationTrace& trace = attempt->trace;
    const TimeInterval t0 = context->now();
    // Read once, so one attempt does not change course if the permission changes halfway.
    const bool trusted = context->isTrusted();
    // Each exit goes through here, so the whole attempt is traced once whatever its outcome.
    const auto finish = [&trace, &context, t0](WindowActivationResult result) {
        trace.record("attempt", t0, context->now());
        return result;
    };

    // Asked before looking for the application, so a superseded request is reported as such even
    // if its application has also quit.
    if (!attempt->isCurrent()) co_return finish(supersededResult(item, trusted));
    const auto application = context->runningApplication(item);
    if (!application) co_return finish(applicationUnavailableResult(item, trusted));
    // Both states are taken before anything is changed, since the transaction needs to know how
    // the application stood at the start.
    const bool applicationWasHidden = application->isHidden;
    const bool applicationWasFrontmost = context->isFrontmost(pid);
    trace.record("preflight", t0, context->now());

    if (!trusted) {
        // Without trust only the application can be shown.
        WindowActivationResult result = attemptResult(item, false);
        // Unhiding comes before activation, and its answer is only recorded; it does not decide
        // success.
        if (applicationWasHidden) result.restoredHiddenApplication = context->workspace->unhide(pid);
        // An application already in front needs no request and counts as activated.
        const bool activated = applicationWasFrontmost || context->workspace->activate(pid, false);
        // Looked up again because the application may have quit during the calls above, and
        // because a fresh `isActive` is needed below.
        const auto stillRunning = context->runningApplication(item);
        if (!stillRunning) co_return finish(applicationUnavailableResult(item, false));
        result.success = activated;
        result.usedApplicationFallback = activated;
        result.message = activated ? "Activated app. Enable Accessibility for more precise window switching."
                                   : "Could not activate the app.";
        // For such an item, showing the application does not prove that its window has the
        // keyboard, so the plain success set above is replaced by an unconfirmed selection.
        if (requiresKeyboardFocusEvidence(item)) {
            result.markWindowSelectionUnconfirmed(stillRunning->isActive);
            result.message += " Enable Accessibility to verify window focus.";
        }
        co_return finish(std::move(result));
    }

    auto operations = WindowRegistryActionCoordinator::operations(attempt, std::move(claimPreviewRecovery),
                                                                  std::move(validateUnresolvedTarget));
    auto transaction = RegistryWindowActivationTransaction::run(item, applicationWasFrontmost, applicationWasHidden,
                                                                WindowActivationRetryPolicy::standard(),
                                                                std::move(operations));
    const auto outcome = co_await std::move(transaction);
    // An absent outcome means the transaction stopped without a result. The attempt is also asked
    // directly, since the request may have been cancelled just as the transaction finished.
    if (!outcome || !attempt->isCurrent()) co_return finish(supersededResult(item, true));
    if (!context->runningApplication(item)) co_return finish(applicationUnavailableResult(item, true));
    // The frontmost state is read after the last suspension, so the result describes the end of
    // the attempt and not its start.
    co_return finish(finalize(*outcome, context->isFrontmost(pid)));
}

std::shared_ptr<WindowRegistryActionCoordinator::Attempt> WindowRegistryActionCoordinator::makeAttempt(
    std::shared_ptr<const Context> context, RequestPointer request, RegistryAXElementRef cachedElement,
    FocusIdentities focusIdentities, FrontmostFallbackPermitSource frontmostFallbackPermit) {
    auto attempt = std::make_shared<Attempt>();
    // Trace and item are read through `request`, so these two lines must stay ahead of the move of
    // the request; likewise the trace must be built before `context` is moved.
    attempt->trace = context->trace(*request);
    attempt->item = request->item();
    attempt->context = std::move(context);
    attempt->request = std::move(request);
    attempt->cachedElement = std::move(cachedElement);
    attempt->focusIdentities = std::move(focusIdentities);
    if (!attempt->focusIdentities) attempt->focusIdentities = [] { return RegistryFocusIdentities{}; };
    attempt->frontmostFallbackPermit = std::move(frontmostFallbackPermit);
    if (!attempt->frontmostFallbackPermit) attempt->frontmostFallbackPermit = [] { return noPermit(); };
    // Kept because an operation may later run in another task, whose current token would not show
    // that this one was cancelled.
    attempt->stopToken = currentStopToken();
    return attempt;
}

RegistryWindowActivationTransaction::Operations WindowRegistryActionCoordinator::operations(
    std::shared_ptr<Attempt> attempt, PreviewRecoveryClaim claimPreviewRecovery,
    UnresolvedTargetValidation validateUnresolvedTarget) {
    const RegistryActivationTraceSwitches& switches = *attempt->context->switches;
    // The closures share ownership of the attempt, so it lives as long as the transaction holds
    // its operations. The attempt does not hold them in return, which would form a cycle.
    RegistryWindowActivationTransaction::Operations operations;
    operations.isCurrent = [attempt] { return attempt->isCurrent(); };
    operations.isApplicationFrontmost = [attempt] {
        return attempt->context->isFrontmost(attempt->processIdentifier());
    };
    operations.verifyFocus = [attempt](RegistryAXElementRef element) { return verifyFocus(attempt, std::move(element)); };
    operations.resolveTarget = [attempt] { return resolveTarget(attempt); };
    operations.selectTarget = [attempt](RegistryAXElementRef element, PermitPointer permit) {
        return selectTarget(attempt, std::move(element), std::move(permit));
    };
    operations.verifySelection = [attempt](RegistryAXElementRef element) {
        return verifySelection(attempt, std::move(element));
    };
    operations.raiseTarget = [attempt](RegistryAXElementRef element) { return raiseTarget(attempt, std::move(element)); };
    operations.activateApplication = [attempt] { return activateApplication(attempt); };
    operations.waitForSelectionRetry = [] { return waitForSelectionRetry(); };
    // The one step here that acts on the target without a task: it runs to its end on the main
    // thread, so a plain reference to the attempt is enough.
    operations.activateTarget = [attempt] { return activateTarget(*attempt); };
    // Needs both the general switch and its own, and is fixed when the operations are built; with
    // either off, the transaction is told not to use directed activation.
    operations.allowsTargetActivation = switches.isEnabled && switches.enablesDirectedTargetActivation;
    operations.claimPreviewRecovery = std::move(claimPreviewRecovery);
    operations.validateUnresolvedTarget = std::move(validateUnresolvedTarget);

    // By default there is no recovery permit, and an attempt whose target did not resolve may go
    // on.
    if (!operations.claimPreviewRecovery) operations.claimPreviewRecovery = [] { return PermitPointer(); };
    if (!operations.validateUnresolvedTarget) operations.validateUnresolvedTarget = [] { return targetStaysValid(); };
    return operations;
}

Task<WindowFocusVerificationResult> WindowRegistryActionCoordinator::verifyFocus(std::shared_ptr<Attempt> attempt,
                                                                                 RegistryAXElementRef element) {
    // Only an invalidated element ends the check here. A null one goes through, and the reading is
    // then made without a known element.
    if (element && element->isInvalidated()) co_return WindowFocusVerificationResult{Status::targetUnavailable, Evidence::none};
    const Context& context = *attempt->context;
    // The third check of an attempt raises the count to 3 and is traced as "focus-after", like the
    // second. A check refused above is not counted.
    const std::string stage = ++attempt->verificationCount == 1 ? "focus-before" : "focus-after";
    const TimeInterval started = context.now();
    // The registry's map is taken before and after the blocking read, so the policy can judge the
    // reading against both and not trust a map that changed meanwhile.
    const RegistryFocusIdentities before = attempt->focusIdentities();

    // Captures are copies, so the worker thread reads no attempt state, which belongs to the main
    // thread.
    auto work = [tools = context.tools, item = attempt->item, element, trace = attempt->trace,
                 workerStage = stage + ".worker"](RegistryAXCancellation& cancellation) {
        const TimeInterval workStarted = tools->now();
        std::optional<RegistryWindowFocusSnapshot> reading;
        // Asked on the worker, because the process may have ended while the work waited its turn.
        // Without a reading the check ends as indeterminate.
        if (tools->isCurrent(item)) {
            const RegistryAXShouldContinue shouldContinue = [&cancellation] { return cancellation.shouldContinue(); };
            const auto read = RegistryAccessibilityBridge::readFocusSnapshot(
                *tools->accessibility, *tools->windowList, item.identity.processIdentifier, item, element,
                tools->provider, shouldContinue);
            if (read) reading = read->snapshot;
        }
        trace.record(workerStage, workStarted, tools->now());
        return reading;
    };
    const auto isCancelled = attempt->requestCancellation();
    const auto reading = co_await context.executor->run(attempt->processIdentifier(), std::move(work), isCancelled);

    WindowFocusVerificationResult result = indeterminate();
    // The element can be invalidated while the worker reads, which would make the snapshot
    // describe a window that is gone.
    const bool current = attempt->isCurrent() && !(element && element->isInvalidated());
    // Two levels: the outer value is absent when the executor gave no result, the inner one when
    // the worker could read nothing.
    if (current && reading && *reading) {
        const RegistryFocusIdentities after = attempt->focusIdentities();
        result = RegistryWindowFocusVerificationPolicy::evaluate(**reading, attempt->item.identity, before, after);
    }
    attempt->trace.record(stage, started, context.now());
    co_return result;
}

Task<RegistryAXElementRef> WindowRegistryActionCoordinator::resolveTarget(std::shared_ptr<Attempt> attempt) {
    const Context& context = *attempt->context;
    const TimeInterval started = context.now();
    // The cached element is only handed on as a starting point; `resolveElement` decides which
    // element is returned.
    auto work = [tools = context.tools, item = attempt->item, cachedElement = attempt->cachedElement,
                 trace = attempt->trace](RegistryAXCancellation& cancellation) {
        const TimeInterval workStarted = tools->now();
        RegistryAXElementRef element;
        if (tools->isCurrent(item)) {
            const RegistryAXShouldContinue shouldContinue = [&cancellation] { return cancellation.shouldContinue(); };
            element = RegistryAccessibilityBridge::resolveElement(*tools->accessibility, item, cachedElement,
                                                                  tools->provider, shouldContinue);
        }
        trace.record("resolve.worker", workStarted, tools->now());
        return element;
    };
    const auto isCancelled = attempt->requestCancellation();
    const auto resolved = co_await context.executor->run(attempt->processIdentifier(), std::move(work), isCancelled);
    attempt->trace.record("resolve", started, context.now());
    // Null stands for a cancelled run, a superseded attempt and a window that was not found alike,
    // so callers that must tell them apart have to ask `isCurrent`.
    if (!resolved || !attempt->isCurrent()) co_return nullptr;
    co_return *resolved;
}

Task<RegistryWindowPreparationResult> WindowRegistryActionCoordinator::selectTarget(std::shared_ptr<Attempt> attempt,
                                                                                    RegistryAXElementRef element,
                                                                                    PermitPointer permit) {
    const Context& context = *attempt->context;
    const TimeInterval started = context.now();
    auto work = [tools = context.tools, item = attempt->item, element, permit,
                 trace = attempt->trace](RegistryAXCancellation& cancellation) {
        const TimeInterval workStarted = tools->now();
        const std::int32_t pid = item.identity.processIdentifier;
        // A skipped selection returns with all flags false, just like one in which no step
        // succeeded.
        bool skipped = !element;
        if (!skipped && permit) {
            // The recovery writes keys to exactly the target: its number must be proven first.
            const auto& number = item.identity.windowNumber;
            // A spent permit, an item without a number or a missing provider each leave the target
            // unproven, and then nothing is written.
            if (permit->isSpent() || !number || !tools->provider.function) {
                skipped = true;
            } else {
                const AXWindowNumberRead read = (*tools->provider.function)(element->value());
                // A read that succeeds with 0 names no window. Otherwise both numbers are compared
                // as 64-bit values: an item with number 812 goes on only if the element also reads
                // 812.
                skipped = read.error != AXErrorCode::success || read.windowNumber == 0 ||
                          static_cast<std::int64_t>(read.windowNumber) != *number;
            }
        }
        RegistryWindowPreparationResult preparation;
        if (!skipped) {
            // Asked during the selection, not just before it, so the steps can stop halfway.
            // Capturing by reference is fine because the bridge call ends before these locals do.
            const RegistryAXShouldContinue shouldContinue = [&cancellation, &tools, &item, &element, &permit, pid] {
                if (cancellation.isCancelled() || element->isInvalidated() || !tools->isCurrent(item)) return false;
                if (!permit) return true;
                // With a permit the application must be known to be in front; an absent answer
                // does not equal true and stops the work. Cancellation and permit are asked again
                // because reading the state may itself have blocked.
                return RegistryAccessibilityBridge::applicationFrontmostState(*tools->accessibility, pid) == true &&
                       !cancellation.isCancelled() && !permit->isSpent();
            };
            preparation = RegistryAccessibilityBridge::selectWindowForActivation(*tools->accessibility, *element, trace,
                                                                                 shouldContinue);
        }
        trace.record("prepare.worker", workStarted, tools->now());
        return preparation;
    };
    const auto isCancelled = attempt->requestCancellation();
    const auto prepared = co_await context.executor->run(attempt->processIdentifier(), std::move(work), isCancelled);
    attempt->trace.record(permit ? "preview.select-key" : "prepare", started, context.now());
    // A superseded attempt reports no step as done, although some may already have taken effect in
    // the other process.
    if (!prepared || !attempt->isCurrent()) co_return RegistryWindowPreparationResult{};
    co_return *prepared;
}

Task<WindowFocusVerificationResult> WindowRegistryActionCoordinator::verifySelection(std::shared_ptr<Attempt> attempt,
                                                                                     RegistryAXElementRef element) {
    // Stricter than `verifyFocus`: a selection can only be checked against a known element, so a
    // null one is refused too.
    if (!element || element->isInvalidated())
        co_return WindowFocusVerificationResult{Status::targetUnavailable, Evidence::none};
    const Context& context = *attempt->context;
    const RegistryFocusIdentities before = attempt->focusIdentities();
    auto work = [tools = context.tools, item = attempt->item, element](RegistryAXCancellation& cancellation) {
        std::optional<RegistryWindowFocusSnapshot> snapshot;
        if (tools->isCurrent(item)) {
            const RegistryAXShouldContinue shouldContinue = [&cancellation] { return cancellation.shouldContinue(); };
            snapshot = RegistryAccessibilityBridge::selectionSnapshot(*tools->accessibility, item, *element,
                                                                      tools->provider, shouldContinue);
        }
        return snapshot;
    };
    const auto isCancelled = attempt->requestCancellation();
    const auto snapshot = co_await context.executor->run(attempt->processIdentifier(), std::move(work), isCancelled);
    // A superseded check leaves no selection entry in the trace, whereas one that merely failed to
    // read is recorded just below without a snapshot.
    if (!attempt->isCurrent() || element->isInvalidated()) co_return indeterminate();
    if (!snapshot || !*snapshot) {
        attempt->trace.recordSelection(indeterminate(), std::nullopt);
        co_return indeterminate();
    }
    const RegistryFocusIdentities after = attempt->focusIdentities();
    const auto result =
        RegistryWindowFocusVerificationPolicy::evaluateSelection(**snapshot, attempt->item.identity, before, after);
    attempt->trace.recordSelection(result, **snapshot);
    co_return result;
}

Task<bool> WindowRegistryActionCoordinator::raiseTarget(std::shared_ptr<Attempt> attempt, RegistryAXElementRef element) {
    const Context& context = *attempt->context;
    const TimeInterval started = context.now();
    auto work = [tools = context.tools, item = attempt->item, element](RegistryAXCancellation& cancellation) {
        // The last look before the action: the element or process may have gone while the work was
        // queued, and a raise cannot be taken back.
        if (cancellation.isCancelled() || !element || element->isInvalidated() || !tools->isCurrent(item)) return false;
        return tools->accessibility->performAction(element->value(), "AXRaise") == AXErrorCode::success;
    };
    const auto isCancelled = attempt->requestCancellation();
    const auto raised = co_await context.executor->run(attempt->processIdentifier(), std::move(work), isCancelled);
    attempt->trace.record("prepare.raise", started, context.now());
    // A raise that succeeded for an attempt superseded meanwhile still answers false, so the
    // transaction does not build on it.
    co_return raised.value_or(false) && attempt->isCurrent();
}

Task<std::optional<RegistryApplicationActivationResult>> WindowRegistryActionCoordinator::activateApplication(
    std::shared_ptr<Attempt> attempt) {
    const TimeInterval started = attempt->context->now();
    // Hands over the attempt's own request and trace, so claims and recorded times made during
    // application activation stay with the request across its attempts.
    auto activation = activatePreparedApplication(attempt->context, attempt->item, attempt->request, attempt->trace,
                                                  attempt->frontmostFallbackPermit);
    const auto result = co_await std::move(activation);
    attempt->trace.record("application", started, attempt->context->now());
    if (!attempt->isCurrent()) co_return std::nullopt;
    co_return result;
}

Task<void> WindowRegistryActionCoordinator::waitForSelectionRetry() {
    // A cancelled pause ends early; the transaction's own check follows.
    co_await sleepFor(seconds(WindowActivationRetryPolicy::standard().selectionRetryInterval));
}

bool WindowRegistryActionCoordinator::activateTarget(const Attempt& attempt) {
    const Context& context = *attempt.context;
    const TimeInterval started = context.now();
    // Passed to the activator as well, so it can ask again between its own steps. Captured by
    // reference, which holds because the call below returns before this function does.
    const auto mayContinue = [&attempt, &context] { return attempt.isCurrent() && context.tools->isCurrent(attempt.item); };
    const auto& number = attempt.item.identity.windowNumber;
    bool activated = false;
    // Only a number the window server can hold goes out: anything else would name another window.
    if (mayContinue() && number && *number >= 0 && *number <= std::numeric_limits<std::uint32_t>::max() &&
        context.targetActivator) {
        // The range test above makes this cast exact: 4294967295 still fits, whereas 4294967296
        // would turn into 0.
        activated = context.targetActivator->activate(static_cast<std::uint32_t>(*number),
                                                      attempt.processIdentifier(), mayContinue);
    }
    attempt.trace.record("application.target", started, context.now());
    return activated;
}

// MARK: - Application activation

Task<std::optional<RegistryApplicationActivationResult>> WindowRegistryActionCoordinator::activatePreparedApplication(
    std::shared_ptr<const Context> context, WindowItem item, RequestPointer cancellation, RegistryActivationTrace trace,
    FrontmostFallbackPermitSource frontmostFallbackPermit) {
    // Shared by the closures below, some of which run after a suspension, so it cannot be a local
    // of this coroutine.
    auto prepared = std::make_shared<PreparedApplication>();
    prepared->context = context;
    prepared->item = std::move(item);
    prepared->request = std::move(cancellation);
    prepared->trace = trace;
    prepared->frontmostFallbackPermit = std::move(frontmostFallbackPermit);
    prepared->stopToken = currentStopToken();
    prepared->startedAt = context->now();
    // No result, as opposed to a failed one, tells the caller that nothing was tried: either the
    // request was already cancelled or the item's run is gone.
    if (prepared->isCancelled()) co_return std::nullopt;
    if (!context->runningApplication(prepared->item)) co_return std::nullopt;

    // Requests to the application go only to the run the item names; a relaunch under its pid is another one.
    RegistryApplicationActivation::Operations operations;
    operations.isCancelled = [prepared] { return prepared->isCancelled(); };
    operations.isFrontmost = [prepared] { return prepared->context->isFrontmost(prepared->processIdentifier()); };
    // An application that is gone, or was replaced under its pid, counts as not hidden, so no
    // unhide is attempted for it.
    operations.isHidden = [prepared] {
        const auto application = prepared->context->runningApplication(prepared->item);
        return application && application->isHidden;
    };
    // The identity is checked right before the call, since the workspace is addressed by pid
    // alone.
    operations.unhide = [prepared] {
        return prepared->context->runningApplication(prepared->item) &&
               prepared->context->workspace->unhide(prepared->processIdentifier());
    };
    operations.observeActivation = [prepared]() -> std::shared_ptr<RegistryApplicationActivationObservation> {
        const Context& shared = *prepared->context;
        // The trace watches the activation on its own, alongside the observation returned below,
        // which is the one the activation uses.
        prepared->trace.observeApplicationActivation(prepared->startedAt, activationTraceTimeout, shared.workspace,
                                                     *shared.mainExecutor);
        // Held weakly, so the observation does not keep the state alive. Once the state is gone,
        // its callbacks answer "not in front" and "cancelled", so a leftover observation has no
        // reason to go on waiting.
        const std::weak_ptr<const PreparedApplication> weak = prepared;
        return WorkspaceApplicationActivationObservation::make(
            prepared->processIdentifier(), shared.workspace,
            [weak] {
                const auto live = weak.lock();
                return live && live->context->isFrontmost(live->processIdentifier());
            },
            [weak] {
                const auto live = weak.lock();
                return !live || live->isCancelled();
            },
            *shared.mainExecutor, [clock = &shared.mainExecutor->clock()] { return clock->now(); });
    };
    // The answer says only that the request was accepted. Whether the application really came to
    // the front is learned from `isFrontmost` and the observation.
    operations.requestActivation = [prepared] {
        const Context& shared = *prepared->context;
        const TimeInterval started = shared.now();
        const bool accepted =
            shared.runningApplication(prepared->item) && shared.workspace->activate(prepared->processIdentifier(), false);
        prepared->trace.record("application.appkit", started, shared.now());
        return accepted;
    };
    operations.recordActivationRequest = [prepared](TimeInterval at) {
        return prepared->request->recordApplicationActivationRequest(at);
    };
    operations.frontmostFallbackPermit = [prepared] { return prepared->frontmostFallbackPermit(); };
    // The claim is kept on the request, not on this activation, so attempts for the same request
    // draw on the same one.
    operations.claimFrontmostFallback = [prepared] { return prepared->request->claimApplicationFrontmostFallback(); };
    operations.performFallback = [prepared](bool restoreHidden, PermitPointer permit) {
        return performFallback(prepared, restoreHidden, std::move(permit));
    };
    operations.recordFrontmostFallbackWrite = [prepared](TimeInterval at) {
        prepared->request->recordApplicationFrontmostFallbackWrite(at);
    };
    operations.now = [prepared] { return prepared->context->now(); };
    // Reads the frontmost process at the moment of the decision, which shows in the trace who was
    // in front if the activation did not take.
    operations.recordDecision = [prepared](RegistryApplicationActivationWaitOutcome wait, bool accepted,
                                           RegistryFrontmostFallbackDecision decision) {
        prepared->trace.recordApplicationDecision(toString(wait), prepared->context->frontmostProcessIdentifier(),
                                                  accepted, toString(decision), prepared->startedAt);
    };

    // The fallback is turned off only when the switches as a whole are enabled and this one is
    // set; otherwise it stays available.
    const bool disablesFrontmostFallback = context->switches->isEnabled && context->switches->disablesAXFrontmostFallback;
    auto activation = RegistryApplicationActivation::run(WindowActivationRetryPolicy::standard().newlyActivatedSettleBudget,
                                                         disablesFrontmostFallback, std::move(operations));
    const auto result = co_await std::move(activation);
    // A cancellation during the run outweighs its result, so a superseded request cannot report an
    // activation.
    if (prepared->isCancelled()) co_return std::nullopt;
    co_return result;
}

Task<std::optional<RegistryApplicationFallbackResult>> WindowRegistryActionCoordinator::performFallback(
    std::shared_ptr<const PreparedApplication> prepared, bool restoreHidden, PermitPointer permit) {
    const Context& context = *prepared->context;
    auto work = [tools = context.tools, item = prepared->item, trace = prepared->trace, restoreHidden,
                 permit](RegistryAXCancellation& cancellation) {
        const TimeInterval workStarted = tools->now();
        const std::int32_t pid = item.identity.processIdentifier;
        RegistryApplicationFallbackResult result;
        if (!cancellation.isCancelled()) {
            // Unhiding needs no permit, and its failure does not stop the frontmost write below;
            // the two outcomes are reported separately.
            if (restoreHidden && tools->isCurrent(item)) result.unhidden = tools->writeApplication(pid, "AXHidden", false);
            // Only an application that says it is definitely not frontmost is made so, and only with a live permit.
            const bool frontmostWriteAllowed =
                permit && !cancellation.isCancelled() && tools->isCurrent(item) &&
                RegistryAccessibilityBridge::applicationFrontmostState(*tools->accessibility, pid) == false &&
                !cancellation.isCancelled() && !permit->isSpent();
            // Cancellation and permit were asked again after the state read, which may block. That
            // leaves only the write itself between the last check and its effect.
            if (frontmostWriteAllowed && tools->writeApplication(pid, "AXFrontmost", true)) {
                result.frontmost = true;
                // Taken on the worker right after the write, from the same clock the main thread
                // uses, so it can be compared with times recorded there.
                result.frontmostWrittenAt = tools->now();
            }
        }
        trace.record("application.fallback.worker", workStarted, tools->now());
        return result;
    };
    // The closure holds just the request, since the cancellation question needs nothing else of
    // the prepared state.
    auto request = prepared->request;
    auto isCancelled = [request] { return request->isCancelled(); };
    const auto result = co_await context.executor->run(prepared->processIdentifier(), std::move(work), isCancelled);
    // No result is given for a cancelled request even if a write went through, so its time is not
    // reported to the caller either.
    if (prepared->isCancelled()) co_return std::nullopt;
    co_return result;
}

// MARK: - Window actions and focus checks

Task<WindowActionResult> WindowRegistryActionCoordinator::performWindowAction(std::shared_ptr<const Context> context,
                                                                              WindowAction action, WindowItem item,
                                                                              RegistryAXElementRef cachedElement) {
    const bool trusted = context->isTrusted();
    const std::stop_token stopToken = currentStopToken();
    const std::int32_t pid = item.identity.processIdentifier;
    // A cancelled task and an application that is gone share one answer, and neither changes
    // anything.
    if (stopToken.stop_requested() || !context->runningApplication(item))
        co_return actionResult(action, item, false, trusted, WindowActionMessagePresentation::unavailableApp());

    switch (action) {
        // Both of these need the window's element and therefore trust. Hiding and quitting address
        // the whole process and are first tried through the workspace.
        case WindowAction::close:
        case WindowAction::minimize: {
            if (!trusted)
                co_return actionResult(action, item, false, false,
                                       WindowActionMessagePresentation::missingAccessibilityPermission(action));
            auto work = [tools = context->tools, item, cachedElement, action](RegistryAXCancellation& cancellation) {
                const auto current = [&cancellation, &tools, &item] {
                    return !cancellation.isCancelled() && tools->isCurrent(item);
                };
                // The first flag says whether the target was found, the second whether the action
                // succeeded. The first one selects the wording of the message below.
                if (!tools->isCurrent(item)) return RegistryAXActionOutcome{false, false};
                const RegistryAXShouldContinue shouldContinue = [&cancellation] { return cancellation.shouldContinue(); };
                const auto element = RegistryAccessibilityBridge::resolveElement(*tools->accessibility, item, cachedElement,
                                                                                 tools->provider, shouldContinue);
                // A cancellation that arrives during the lookup is reported as "not found",
                // because nothing was done to the window.
                if (!element || !current()) return RegistryAXActionOutcome{false, false};
                AccessibilityInterface& accessibility = *tools->accessibility;
                if (action == WindowAction::minimize) {
                    const AXError error = accessibility.setAttributeValue(element->value(), "AXMinimized", AXValue{true});
                    return RegistryAXActionOutcome{true, error == AXErrorCode::success};
                }
                // `current` is asked anew before each further call into the application, so a
                // cancelled close does not go on to press a button.
                if (current() && accessibility.performAction(element->value(), "AXClose") == AXErrorCode::success)
                    return RegistryAXActionOutcome{true, true};
                // Windows without the close action usually still have a close button.
                if (!current()) return RegistryAXActionOutcome{true, false};
                const auto button = RegistryAccessibilityBridge::elementAttribute(accessibility, "AXCloseButton", element->value());
                // Without a close button the window still counts as found, so the message speaks
                // of a failed close and not of a missing window.
                if (!button || !current()) return RegistryAXActionOutcome{true, false};
                return RegistryAXActionOutcome{true, accessibility.performAction(*button, "AXPress") == AXErrorCode::success};
            };
            const auto outcome = co_await context->executor->run(pid, std::move(work));
            const bool success = outcome && outcome->succeeded;
            // An absent outcome, as after a cancelled run, counts as not found and gets the
            // message for an unavailable window.
            const bool found = outcome && outcome->foundTarget;
            co_return actionResult(action, item, success, true,
                                   found ? WindowActionMessagePresentation::completion(action, success)
                                         : WindowActionMessagePresentation::unavailableWindow(action));
        }
        case WindowAction::hideApplication: {
            const bool hidden = context->workspace->hide(pid);
            // Without trust the second way below is closed, so the refusal is final. A success
            // needs no further step.
            if (hidden || !trusted)
                co_return actionResult(action, item, hidden, trusted,
                                       WindowActionMessagePresentation::completion(action, hidden));
            // The application refused: its hidden attribute may still be written.
            auto work = [tools = context->tools, item](RegistryAXCancellation& cancellation) {
                // The process is checked again on the worker, as it may have quit between the
                // workspace's refusal and this write.
                if (cancellation.isCancelled() || !tools->isCurrent(item)) return false;
                return tools->writeApplication(item.identity.processIdentifier, "AXHidden", true);
            };
            const auto written = co_await context->executor->run(pid, std::move(work));
            const bool success = written.value_or(false);
            co_return actionResult(action, item, success, trusted, WindowActionMessagePresentation::completion(action, success));
        }
        case WindowAction::quitApplication: {
            // Success repeats what the workspace answered. Nothing here waits for the application
            // to exit, so it may still be running when the result arrives.
            const bool requested = context->workspace->terminate(pid);
            co_return actionResult(action, item, requested, trusted,
                                   WindowActionMessagePresentation::completion(action, requested));
        }
    }
    // Each case above returns, so this is reached only by a value outside the handled actions, and
    // it reports a failure.
    co_return actionResult(action, item, false, trusted, WindowActionMessagePresentation::completion(action, false));
}

Task<WindowFocusVerificationResult> WindowRegistryActionCoordinator::verifyFocusedWindow(
    std::shared_ptr<const Context> context, RequestPointer request, FocusIdentities focusIdentities,
    RegistryAXElementRef cachedElement) {
    // Taken before the suspension, so the check after it looks at the token of the task that
    // started the reading.
    const std::stop_token stopToken = currentStopToken();
    const WindowItem item = request->item();
    // As in `verifyFocus`, the map is read on both sides of the blocking call. This check belongs
    // to no attempt, so it neither traces nor counts itself.
    const RegistryFocusIdentities before = focusIdentities();
    auto work = [tools = context->tools, item, cachedElement](RegistryAXCancellation& cancellation) {
        std::optional<RegistryWindowFocusSnapshot> reading;
        // A process that ended before the work ran gives an empty reading, which ends as
        // indeterminate below.
        if (!tools->isCurrent(item)) return reading;
        const RegistryAXShouldContinue shouldContinue = [&cancellation] { return cancellation.shouldContinue(); };
        const auto read = RegistryAccessibilityBridge::readFocusSnapshot(*tools->accessibility, *tools->windowList,
                                                                         item.identity.processIdentifier, item,
                                                                         cachedElement, tools->provider, shouldContinue);
        if (read) reading = read->snapshot;
        return reading;
    };
    auto isCancelled = [request] { return request->isCancelled(); };
    const auto reading = co_await context->executor->run(item.identity.processIdentifier, std::move(work), isCancelled);
    // Tested before the second map is read: a cancelled request gets no verdict, even when the
    // reading itself succeeded.
    if (stopToken.stop_requested() || request->isCancelled() || !reading || !*reading) co_return indeterminate();
    const RegistryFocusIdentities after = focusIdentities();
    co_return RegistryWindowFocusVerificationPolicy::evaluate(**reading, item.identity, before, after);
}

}  // namespace vindrel
