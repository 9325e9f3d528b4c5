/*
 * Answers the registry interface from lists and flags a test fills in, and logs each call made
 * through that interface's non-const methods. Synchronous calls answer at once. Asynchronous ones
 * go through a static coroutine that holds a shared pointer to the registry, calls note, yields
 * once and only then takes its answer, so a script changed by the hook still counts. The
 * activation calls share one request book, which decides whether a request is still current. The
 * asynchronous calls use shared_from_this, so the object must already be owned by a shared
 * pointer.
 */
#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"

#include <algorithm>

namespace vindrel::test_support {

// This initializer wins over the default one in the class, so observer tokens come from the
// generator given 1,000,000 and not from one built like the book's.
ScriptedWindowListRegistry::ScriptedWindowListRegistry(const Clock& clock)
    : book(clock, sequentialUuidGenerator()), makeToken_(sequentialUuidGenerator(1'000'000)) {}

// The call is logged before the hook runs, so a hook that asks count for its own call already
// finds it there.
void ScriptedWindowListRegistry::note(const std::string& call, const RequestPointer& request) {
    calls.push_back(call);
    // An empty std::function throws when called, hence the test; a registry without a hook just
    // logs.
    if (onCall) onCall(call, request);
}

// Names must match exactly: with calls holding begin, activate, activate, asking for activate
// gives 2.
std::size_t ScriptedWindowListRegistry::count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// Scripted {a, b} answers a, then b, then b again for as long as it is asked.
template <class T>
T ScriptedWindowListRegistry::next(std::deque<T>& answers) {
    // An empty list gives a value-initialized answer, which for the optional preparation results
    // means no result.
    if (answers.empty()) return T{};
    T answer = answers.front();
    if (answers.size() > 1) answers.pop_front();
    return answer;
}

// Activation.

ScriptedWindowListRegistry::RequestPointer ScriptedWindowListRegistry::beginActivationRequest(const WindowItem& item) {
    // Logged directly and not through note, so onCall does not run for the synchronous activation
    // calls other than continue.
    calls.push_back("begin");
    auto request = book.begin(item);
    // The cancel acts on the book's current request, so it must follow begin. The request is still
    // returned, and the caller learns of the closed window from it, not from a null pointer.
    if (closedOnBegin.contains(item.title)) book.cancelCurrent(WindowActivationCancellationReason::targetClosed);
    return request;
}

ScriptedWindowListRegistry::RequestPointer ScriptedWindowListRegistry::continueActivationRequest(
    const RequestPointer& previous, const WindowItem& item) {
    // The hook gets the previous request before the book is asked, so a cancellation made there is
    // in place when continueActivation runs.
    note("continue", previous);
    auto following = book.continueActivation(previous, item);
    // The book has already opened the follow-up here. Returning null without cancelling it would
    // leave a current request that no caller holds.
    if (following && refusesContinuation) {
        book.cancelCurrent(WindowActivationCancellationReason::superseded);
        return nullptr;
    }
    return following;
}

void ScriptedWindowListRegistry::cancelActivationRequest() {
    calls.push_back("cancel");
    book.cancelCurrent(WindowActivationCancellationReason::superseded);
}

void ScriptedWindowListRegistry::finishActivationRequest(const RequestPointer& request) {
    calls.push_back("finish");
    // The title is read through the pointer, so the request must not be null.
    finishedTitles.push_back(request->item().title);
    book.finish(request);
}

void ScriptedWindowListRegistry::recordVerifiedFocus(const RequestPointer& request, Date at, TimeInterval uptime) {
    calls.push_back("record");
    // A cancelled request is logged in calls but adds no focus entry, so "record" can be counted
    // more often than recordedFocus has entries.
    if (!request->isCancelled()) recordedFocus.push_back({request->item().title, at, uptime});
}

WindowActivationResult ScriptedWindowListRegistry::nextActivation(const RequestPointer& request) {
    WindowActivationResult result = next(activations);
    // The scripted item is overwritten, so a test needs to script only the outcome.
    result.item = request->item();
    // Taken once, before the cancellations below can change the book's current request.
    const bool current = book.current() == request;
    activationWasCurrent.push_back(current);
    // Only the current request may cancel here; a late answer to a superseded request must not
    // cancel its successor.
    if (current && result.failureReason == WindowActivationFailureReason::targetClosed)
        book.cancelCurrent(WindowActivationCancellationReason::targetClosed);
    if (current && result.failureReason == WindowActivationFailureReason::targetUnavailable)
        book.cancelCurrent(WindowActivationCancellationReason::targetUnavailable);
    return result;
}

// A static coroutine with self as a parameter keeps the registry alive in its frame while
// suspended, which a member coroutine's plain this would not.
Task<WindowActivationResult> ScriptedWindowListRegistry::answerActivation(std::shared_ptr<ScriptedWindowListRegistry> self,
                                                                          RequestPointer request) {
    self->note("activate", request);
    co_await yieldNow();
    // The book is consulted after the yield, so a request superseded during it is noted as not
    // current.
    co_return self->nextActivation(request);
}

Task<WindowFocusVerificationResult> ScriptedWindowListRegistry::answerVerification(
    std::shared_ptr<ScriptedWindowListRegistry> self, RequestPointer request) {
    self->note("verify", request);
    co_await yieldNow();
    co_return next(self->verifications);
}

Task<WindowActivationResult> ScriptedWindowListRegistry::answerFinalization(
    std::shared_ptr<ScriptedWindowListRegistry> self, RequestPointer request, WindowActivationResult result) {
    self->note("finalize", request);
    co_await yieldNow();
    // The result is moved only when a finalize function is set; otherwise it goes back as it came.
    co_return self->finalize ? self->finalize(std::move(result)) : result;
}

Task<WindowActivationResult> ScriptedWindowListRegistry::activateWindow(RequestPointer request) {
    return answerActivation(shared_from_this(), std::move(request));
}

Task<WindowFocusVerificationResult> ScriptedWindowListRegistry::verifyFocusedWindowWithoutBlocking(RequestPointer request) {
    return answerVerification(shared_from_this(), std::move(request));
}

Task<WindowActivationResult> ScriptedWindowListRegistry::finalizeActivationFailure(RequestPointer request,
                                                                                   WindowActivationResult result) {
    return answerFinalization(shared_from_this(), std::move(request), std::move(result));
}

// Window lists.

void ScriptedWindowListRegistry::publish(WindowIndexSnapshot published) {
    // Stored before anyone is told, so an observer that asks for currentSnapshot gets the new
    // list.
    snapshot = std::move(published);
    loaded = true;
    // An observer may add or remove observers: each one registered now is called once, if still there.
    std::vector<Uuid> tokens;
    for (const auto& [token, observer] : observers) tokens.push_back(token);
    for (const Uuid& token : tokens) {
        const auto found = observers.find(token);
        if (found == observers.end()) continue;
        // A copy is called, because an observer that removes itself would otherwise destroy the
        // function while it runs.
        const SnapshotObserver observer = found->second;
        // The member is passed, so after a nested publish the remaining observers of the outer
        // round get the newer snapshot.
        observer(snapshot);
    }
}

Uuid ScriptedWindowListRegistry::observe(SnapshotObserver observer) {
    calls.push_back("observe");
    const Uuid token = makeToken_();
    // The new observer is not called with the snapshot already held; it first hears of the next
    // publish.
    observers.emplace(token, std::move(observer));
    return token;
}

void ScriptedWindowListRegistry::removeObserver(const std::optional<Uuid>& token) {
    calls.push_back("removeObserver");
    if (token) observers.erase(*token);
}

Task<std::optional<WindowSwitcherPreparationResult>> ScriptedWindowListRegistry::answerPreparation(
    std::shared_ptr<ScriptedWindowListRegistry> self, PreparationProgress onProgress) {
    self->note("prepare", nullptr);
    // Phases are reported before the yield, and the loop walks the member itself, so onProgress
    // must not add or remove phases.
    for (const WindowSwitcherPreparationPhase phase : self->preparationPhases)
        if (onProgress) onProgress(phase);
    const auto resumed = co_await yieldNow();
    // When the yield reports false, the answer is empty and no scripted preparation is used up.
    if (!resumed) co_return std::nullopt;
    co_return next(self->preparations);
}

Task<std::optional<WindowSwitcherPreparationResult>> ScriptedWindowListRegistry::answerRevalidation(
    std::shared_ptr<ScriptedWindowListRegistry> self) {
    self->note("revalidate", nullptr);
    co_await yieldNow();
    const TimeInterval delay = self->revalidationDelay;
    if (delay > 0) {
        co_await sleepFor(delay);
    }
    co_return next(self->revalidations);
}

Task<std::optional<WindowSwitcherPreparationResult>> ScriptedWindowListRegistry::prepareForSwitcher(
    PreparationProgress onProgress) {
    return answerPreparation(shared_from_this(), std::move(onProgress));
}

Task<std::optional<WindowSwitcherPreparationResult>> ScriptedWindowListRegistry::revalidateSwitcherPreparation(
    WindowSwitcherPreparationResult result) {
    // Recorded here and in isSwitcherPreparationCurrent, so the list holds the checks of both
    // kinds in call order.
    checkedPreparations.push_back(result);
    return answerRevalidation(shared_from_this());
}

bool ScriptedWindowListRegistry::isSwitcherPreparationCurrent(const WindowSwitcherPreparationResult& result) {
    calls.push_back("isPreparationCurrent");
    checkedPreparations.push_back(result);
    return preparationIsCurrent;
}

WindowIndexSnapshot ScriptedWindowListRegistry::beginSwitcherSession() {
    calls.push_back("beginSession");
    ++openSessions;
    ++sessionsBegun;
    // A session counts as loading the list, even if nothing was ever published.
    loaded = true;
    return sessionSnapshot.value_or(snapshot);
}

void ScriptedWindowListRegistry::endSwitcherSession() {
    calls.push_back("endSession");
    // Stops at zero, so an extra end cannot hide a later unbalanced begin; sessionsBegun is not
    // lowered.
    openSessions = std::max<std::int64_t>(0, openSessions - 1);
}

void ScriptedWindowListRegistry::requestRefresh(RefreshReason reason, TimeInterval delay) {
    calls.push_back("refresh");
    refreshes.push_back({reason, delay});
}

void ScriptedWindowListRegistry::retryWindowEngine() {
    calls.push_back("retryEngine");
    ++engineRetries;
}

WindowServerQueryDeferralLease ScriptedWindowListRegistry::deferQueriesForAnimation() {
    calls.push_back("deferQueries");
    ++activeDeferralLeases;
    // The lease holds only a weak pointer: it does not keep the registry alive, and one released
    // later changes nothing.
    std::weak_ptr<ScriptedWindowListRegistry> weakSelf = weak_from_this();
    return WindowServerQueryDeferralLease([weakSelf] {
        if (auto self = weakSelf.lock()) --self->activeDeferralLeases;
    });
}

bool ScriptedWindowListRegistry::isApplicationAvailable(const ApplicationRecord& application) {
    calls.push_back("isApplicationAvailable");
    return !unavailableProcesses.contains(application.processIdentifier);
}

bool ScriptedWindowListRegistry::removeUnavailableApplication(const ApplicationRecord& application) {
    calls.push_back("removeApplication");
    if (!unavailableProcesses.contains(application.processIdentifier)) return false;
    // The process stays in unavailableProcesses, so asking again answers true again and adds a
    // second entry.
    removedApplications.push_back(application.processIdentifier);
    return true;
}

Task<WindowActionResult> ScriptedWindowListRegistry::answerWindowAction(std::shared_ptr<ScriptedWindowListRegistry> self,
                                                                        WindowAction action, WindowItem item) {
    self->note("windowAction", nullptr);
    self->performedActions.push_back({action, item.title});
    co_await yieldNow();
    WindowActionResult result;
    // With nothing scripted the action succeeds, unlike the other lists, where next would give a
    // default result.
    if (self->actionResults.empty()) {
        result.success = true;
        result.accessibilityTrusted = true;
    } else {
        result = next(self->actionResults);
    }
    // Action and item come from the call, whatever the scripted result held.
    result.action = action;
    result.item = std::move(item);
    co_return result;
}

Task<WindowActionResult> ScriptedWindowListRegistry::performWindowAction(WindowAction action, WindowItem item) {
    return answerWindowAction(shared_from_this(), action, std::move(item));
}

WindowActivationResult unconfirmedResult() {
    WindowActivationResult result;
    result.accessibilityTrusted = true;
    result.usedAccessibility = true;
    result.usedApplicationFallback = true;
    result.raisedWindow = true;
    result.message = "Activated app; exact window was not available.";
    return result;
}

// Starts from the unconfirmed result and adds the focus fields, so both report the same
// accessibility and raise flags.
WindowActivationResult focusedResult(WindowFocusVerificationEvidence evidence) {
    WindowActivationResult result = unconfirmedResult();
    result.success = true;
    result.setFocusedWindow = true;
    result.targetWindowFocused = true;
    result.focusVerificationEvidence = evidence;
    result.message = "Activated window.";
    return result;
}

WindowActivationResult closedResult() {
    WindowActivationResult result;
    result.accessibilityTrusted = true;
    result.failureReason = WindowActivationFailureReason::targetClosed;
    result.message = "This window has closed.";
    return result;
}

}  // namespace vindrel::test_support
