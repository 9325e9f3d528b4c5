/*
 * Answers window activation calls from scripted lists while keeping a real request book, so code
 * under test can be led through success, failure and interruption. Each call adds its name to a
 * shared list; the asynchronous ones then yield once and pick their answer on resuming, by which
 * time the current request may have changed. The activation list has to be filled before the first
 * activation.
 */
#include "VindrelAppTests/WindowManagement/ScriptedActivationRegistry.hpp"

#include <algorithm>

namespace vindrel::test_support {

ScriptedActivationRegistry::ScriptedActivationRegistry(const Clock& clock) : book(clock, sequentialUuidGenerator()) {}

// The name is stored before the callback runs, so the callback already finds this call in the
// list. Begin, cancel, finish and record add their names directly and do not run it.
void ScriptedActivationRegistry::note(const std::string& call, const RequestPointer& request) {
    calls.push_back(call);
    if (onCall) onCall(call, request);
}

std::size_t ScriptedActivationRegistry::count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

ScriptedActivationRegistry::RequestPointer ScriptedActivationRegistry::beginActivationRequest(const WindowItem& item) {
    calls.push_back("begin");
    return book.begin(item);
}

ScriptedActivationRegistry::RequestPointer ScriptedActivationRegistry::continueActivationRequest(
    const RequestPointer& previous, const WindowItem& item) {
    // The callback receives the previous request and runs before the book continues it, so a test
    // can cancel or replace it first.
    note("continue", previous);
    auto next = book.continueActivation(previous, item);
    // A refusal lets the book continue first and then cancels its current request, so the caller
    // gets null and the book records it as superseded. If the book itself declines, its null is
    // returned without a further cancel.
    if (next && refusesContinuation) {
        book.cancelCurrent(WindowActivationCancellationReason::superseded);
        return nullptr;
    }
    return next;
}

void ScriptedActivationRegistry::cancelActivationRequest() {
    calls.push_back("cancel");
    book.cancelCurrent(WindowActivationCancellationReason::superseded);
}

void ScriptedActivationRegistry::finishActivationRequest(const RequestPointer& request) {
    calls.push_back("finish");
    finishedTitles.push_back(request->item().title);
    book.finish(request);
}

void ScriptedActivationRegistry::recordVerifiedFocus(const RequestPointer& request, Date at, TimeInterval uptime) {
    calls.push_back("record");
    // A cancelled request still leaves "record" in the calls, but no focus entry.
    if (!request->isCancelled()) recordedFocus.push_back({request->item().title, at, uptime});
}

WindowActivationResult ScriptedActivationRegistry::nextActivation(const RequestPointer& request) {
    // The list must not be empty, as front() on an empty deque is undefined. With answers A and B,
    // the calls get A, B, B and so on.
    WindowActivationResult result = activations.front();
    if (activations.size() > 1) activations.pop_front();
    // Overwrites the scripted item, so a script need not fill it in.
    result.item = request->item();
    // Read before the cancels below, which could change it. A request that has been superseded
    // must not cancel the newer one that took its place.
    const bool current = book.current() == request;
    activationWasCurrent.push_back(current);
    if (current && result.failureReason == WindowActivationFailureReason::targetClosed)
        book.cancelCurrent(WindowActivationCancellationReason::targetClosed);
    if (current && result.failureReason == WindowActivationFailureReason::targetUnavailable)
        book.cancelCurrent(WindowActivationCancellationReason::targetUnavailable);
    return result;
}

WindowFocusVerificationResult ScriptedActivationRegistry::nextVerification() {
    WindowFocusVerificationResult result = verifications.front();
    if (verifications.size() > 1) verifications.pop_front();
    return result;
}

// Static, with the registry passed as a shared pointer by value: the coroutine keeps its own copy,
// so the registry stays alive while the task is suspended. The request is held by value for the
// same reason.
Task<WindowActivationResult> ScriptedActivationRegistry::answerActivation(std::shared_ptr<ScriptedActivationRegistry> self,
                                                                          RequestPointer request) {
    self->note("activate", request);
    co_await yieldNow();
    co_return self->nextActivation(request);
}

Task<WindowFocusVerificationResult> ScriptedActivationRegistry::answerVerification(
    std::shared_ptr<ScriptedActivationRegistry> self, RequestPointer request) {
    self->note("verify", request);
    co_await yieldNow();
    co_return self->nextVerification();
}

Task<WindowActivationResult> ScriptedActivationRegistry::answerFinalization(
    std::shared_ptr<ScriptedActivationRegistry> self, RequestPointer request, WindowActivationResult result) {
    self->note("finalize", request);
    co_await yieldNow();
    // Without a finalize function the failed result comes back as it was given.
    co_return self->finalize ? self->finalize(std::move(result)) : result;
}

Task<WindowActivationResult> ScriptedActivationRegistry::activateWindow(RequestPointer request) {
    // Requires the registry to be owned by a shared pointer; on a stack object shared_from_this
    // throws.
    return answerActivation(shared_from_this(), std::move(request));
}

Task<WindowFocusVerificationResult> ScriptedActivationRegistry::verifyFocusedWindowWithoutBlocking(RequestPointer request) {
    return answerVerification(shared_from_this(), std::move(request));
}

Task<WindowActivationResult> ScriptedActivationRegistry::finalizeActivationFailure(RequestPointer request,
                                                                                   WindowActivationResult result) {
    return answerFinalization(shared_from_this(), std::move(request), std::move(result));
}

}  // namespace vindrel::test_support
