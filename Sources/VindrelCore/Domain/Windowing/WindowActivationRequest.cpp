/*
 * Keeps track of which window activation is under way and decides when a newer choice, a closed
 * target or a later click ends it. After begin or continueActivation, current_ and latestRequest_
 * point to the same request; cancelling or finishing clears only current_, so the latest request
 * stays available for a continuation. A generation counter ties requests to one user intent:
 * superseding advances it, and requests carrying an older number can no longer be continued.
 * Executors holding a request learn of all this by polling its locked reason and finished flag.
 */
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"

#include <utility>

namespace vindrel {

WindowActivationRequest::WindowActivationRequest(Uuid id, WindowItem item, TimeInterval startedAt,
                                                 TimeInterval intentStartedAt, std::uint64_t intentGeneration)
    : id_(id),
      item_(std::move(item)),
      startedAt_(startedAt),
      intentStartedAt_(intentStartedAt),
      intentGeneration_(intentGeneration) {}

bool WindowActivationRequest::isCancelled() const {
    std::lock_guard guard(lock_);
    // Finishing counts as well, so a polling executor stops even when no reason was ever set.
    return reason_.has_value() || finished_;
}

bool WindowActivationRequest::isFinished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

std::optional<WindowActivationCancellationReason> WindowActivationRequest::cancellationReason() const {
    std::lock_guard guard(lock_);
    return reason_;
}

bool WindowActivationRequest::claimApplicationSpaceStabilityWait() {
    // The exchange returns the old flag: the first call sees false and answers true, later calls
    // see true and answer false. No lock is taken, so claims belong on the main thread.
    return !std::exchange(hasWaitedForApplicationSpaceStability_, true);
}

bool WindowActivationRequest::claimPreviewRecovery() { return !std::exchange(hasAttemptedPreviewRecovery_, true); }

bool WindowActivationRequest::claimApplicationFrontmostFallback() {
    return !std::exchange(hasClaimedApplicationFrontmostFallback_, true);
}

TimeInterval WindowActivationRequest::recordApplicationActivationRequest(TimeInterval at) {
    // Calls at 10.0 and then 10.4 both answer 10.0, so repeated activation requests do not push
    // the settle wait back.
    if (!applicationActivationRequestedAt_) applicationActivationRequestedAt_ = at;
    return *applicationActivationRequestedAt_;
}

void WindowActivationRequest::recordApplicationFrontmostFallbackWrite(TimeInterval at) {
    applicationFrontmostFallbackWrittenAt_ = at;
}

std::optional<TimeInterval> WindowActivationRequest::applicationActivationSettleStartedAt() const {
    // With a request at 10.0 and a fallback write at 10.3, settling counts from 10.3, because the
    // later write restarts the application switch.
    if (applicationFrontmostFallbackWrittenAt_) return applicationFrontmostFallbackWrittenAt_;
    return applicationActivationRequestedAt_;
}

void WindowActivationRequest::setReasonIfNone(WindowActivationCancellationReason reason) {
    std::lock_guard guard(lock_);
    if (!reason_) reason_ = reason;
}

void WindowActivationRequest::overwriteReason(WindowActivationCancellationReason reason) {
    std::lock_guard guard(lock_);
    reason_ = reason;
}

void WindowActivationRequest::markFinished() {
    std::lock_guard guard(lock_);
    finished_ = true;
}

WindowActivationRequests::WindowActivationRequests(const Clock& clock, UuidGenerator makeId)
    : clock_(&clock), makeId_(std::move(makeId)) {}

std::shared_ptr<WindowActivationRequest> WindowActivationRequests::makeRequest(const WindowItem& item,
                                                                               TimeInterval intentStartedAt) {
    // The constructor is private to the book, so make_shared cannot reach it.
    return std::shared_ptr<WindowActivationRequest>(
        new WindowActivationRequest(makeId_(), item, clock_->now(), intentStartedAt, intentGeneration_));
}

std::shared_ptr<WindowActivationRequest> WindowActivationRequests::begin(const WindowItem& item) {
    // Has to run before makeRequest, which copies intentGeneration_. In the other order the new
    // request would carry the old generation and could not be continued after its target closed.
    cancelCurrent(WindowActivationCancellationReason::superseded);
    const TimeInterval startedAt = clock_->now();
    // makeRequest reads the clock again for the request's own startedAt, which may therefore lie
    // slightly after this intent start.
    intentStartedAt_ = startedAt;
    auto request = makeRequest(item, startedAt);
    current_ = request;
    latestRequest_ = request;
    return request;
}

bool WindowActivationRequests::cancelCurrent(WindowActivationCancellationReason reason) {
    const bool supersedes = reason == WindowActivationCancellationReason::superseded;
    if (current_) {
        if (supersedes) {
            ++intentGeneration_;  // unsigned: wraps
            current_->overwriteReason(reason);
        } else {
            current_->setReasonIfNone(reason);
        }
        // latestRequest_ is left alone, so a request stopped with targetClosed can still be found
        // by pendingClosedRequest.
        current_.reset();
        return true;
    }
    if (!supersedes) return false;
    // Looked up before the counter moves, since pendingClosedRequest compares generations and
    // would find nothing afterwards. The counter advances even when nothing is pending.
    auto pending = pendingClosedRequest();
    ++intentGeneration_;
    if (!pending) return false;
    pending->overwriteReason(WindowActivationCancellationReason::superseded);
    return true;
}

std::shared_ptr<WindowActivationRequest> WindowActivationRequests::pendingClosedRequest() const {
    if (current_ || !latestRequest_) return nullptr;
    if (latestRequest_->intentGeneration() != intentGeneration_) return nullptr;
    // The finished flag is not consulted: a request whose target closed stays pending even after
    // finish() was called on it.
    if (latestRequest_->cancellationReason() != WindowActivationCancellationReason::targetClosed) return nullptr;
    return latestRequest_;
}

std::shared_ptr<WindowActivationRequest> WindowActivationRequests::continueActivation(
    const std::shared_ptr<WindowActivationRequest>& previous, const WindowItem& item) {
    if (!previous) return nullptr;
    if (previous->intentGeneration() != intentGeneration_) return nullptr;
    // After a continuation latestRequest_ is the follow-up, so a second call with the same
    // previous request gets nothing.
    if (latestRequest_ != previous) return nullptr;
    if (previous->cancellationReason() != WindowActivationCancellationReason::targetClosed) return nullptr;
    if (current_ && current_ != previous) return nullptr;
    previous->markFinished();
    // The original intent start is handed on, so input made between the two requests still counts.
    // With an intent begun at 5.0 and a follow-up made at 5.6, a key press at 5.3 makes
    // keyPressedDuring true for the follow-up.
    auto request = makeRequest(item, previous->intentStartedAt());
    request->foregroundProcessIdentifierAtStart = previous->foregroundProcessIdentifierAtStart;
    current_ = request;
    latestRequest_ = request;
    return request;
}

bool WindowActivationRequests::finish(const std::shared_ptr<WindowActivationRequest>& request) {
    if (!request) return false;
    // Marked before the identity test, so a superseded request is finished too, while its late
    // finish cannot clear the request that replaced it.
    request->markFinished();
    if (current_ != request) return false;
    current_.reset();
    return true;
}

bool WindowActivationRequests::cancelCurrentIfStartedBefore(TimeInterval time) {
    // A closed target waiting for its continuation can be cancelled too; otherwise a click in that
    // gap would be ignored and the next candidate would still come forward.
    if (!current_ && !pendingClosedRequest()) return false;
    // An unordered comparison (NaN on either side) cancels nothing.
    if (!intentStartedAt_ || !(time >= *intentStartedAt_)) return false;
    cancelCurrent(WindowActivationCancellationReason::superseded);
    return true;
}

void WindowActivationRequests::recordKeyPress(TimeInterval time) {
    // Reports may come out of order; the latest press counts.
    if (!lastKeyPressAt_ || time > *lastKeyPressAt_) lastKeyPressAt_ = time;
}

bool WindowActivationRequests::keyPressedDuring(const WindowActivationRequest& request) const {
    // An unordered comparison (NaN) counts as no press.
    return lastKeyPressAt_ && *lastKeyPressAt_ >= request.intentStartedAt();
}

}  // namespace vindrel
