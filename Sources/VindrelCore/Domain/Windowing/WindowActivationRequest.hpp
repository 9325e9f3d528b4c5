#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

enum class WindowActivationCancellationReason { superseded, targetClosed, targetUnavailable };

class WindowActivationRequests;

// One attempt to bring one window to the front with keyboard focus, compared by identity (shared
// pointer). Only the cancellation reason and the finished flag are guarded, by the request's own mutex,
// so executor threads may poll isCancelled(); every other member is main-thread state.
class WindowActivationRequest {
public:
    WindowActivationRequest(const WindowActivationRequest&) = delete;
    WindowActivationRequest& operator=(const WindowActivationRequest&) = delete;

    const Uuid& id() const { return id_; }
    const WindowItem& item() const { return item_; }
    // Uptime seconds when the request was made.
    TimeInterval startedAt() const { return startedAt_; }
    // Uptime seconds when the intent began; every request of one intent shares it.
    TimeInterval intentStartedAt() const { return intentStartedAt_; }

    // A reason is set, or the request has finished. Safe from any thread.
    bool isCancelled() const;
    bool isFinished() const;
    std::optional<WindowActivationCancellationReason> cancellationReason() const;

    // Each claim answers true on its first call only.
    bool claimApplicationSpaceStabilityWait();
    bool claimPreviewRecovery();
    bool claimApplicationFrontmostFallback();

    // The first activation request time is kept; answers the time kept.
    TimeInterval recordApplicationActivationRequest(TimeInterval at);
    // The last fallback write wins.
    void recordApplicationFrontmostFallbackWrite(TimeInterval at);
    std::optional<TimeInterval> applicationActivationRequestedAt() const { return applicationActivationRequestedAt_; }
    std::optional<TimeInterval> applicationFrontmostFallbackWrittenAt() const {
        return applicationFrontmostFallbackWrittenAt_;
    }
    // Where the settle wait counts from: the fallback write, else the activation request.
    std::optional<TimeInterval> applicationActivationSettleStartedAt() const;

    // Set by the registry service once it recorded verified focus for this request.
    bool hasConfirmedFocus = false;
    // Set when the frontmost application's process is the target window's.
    bool hasObservedTargetApplication = false;
    // The frontmost application's process when the request began.
    std::optional<std::int32_t> foregroundProcessIdentifierAtStart;
    // When one of this program's own windows was frontmost as the request began: the application that window
    // stood in front of. Closing our window makes the window manager hand the focus back to it, which is no
    // choice of the user's and does not supersede the request.
    std::optional<std::int32_t> focusHandBackProcessIdentifier;

private:
    friend class WindowActivationRequests;
    WindowActivationRequest(Uuid id, WindowItem item, TimeInterval startedAt, TimeInterval intentStartedAt,
                            std::uint64_t intentGeneration);

    std::uint64_t intentGeneration() const { return intentGeneration_; }
    // Under the lock: the first reason stays.
    void setReasonIfNone(WindowActivationCancellationReason reason);
    void overwriteReason(WindowActivationCancellationReason reason);
    void markFinished();

    Uuid id_;
    WindowItem item_;
    TimeInterval startedAt_;
    TimeInterval intentStartedAt_;
    std::uint64_t intentGeneration_;
    mutable std::mutex lock_;
    std::optional<WindowActivationCancellationReason> reason_;
    bool finished_ = false;
    std::optional<TimeInterval> applicationActivationRequestedAt_;
    std::optional<TimeInterval> applicationFrontmostFallbackWrittenAt_;
    bool hasClaimedApplicationFrontmostFallback_ = false;
    bool hasWaitedForApplicationSpaceStability_ = false;
    bool hasAttemptedPreviewRecovery_ = false;
};

// The one book of activation requests: the current request, its supersession, the continuation of an
// intent after its target closed, and whether a click came after the intent began. Main thread only.
class WindowActivationRequests {
public:
    explicit WindowActivationRequests(const Clock& clock = SystemClock::shared(),
                                      UuidGenerator makeId = randomUuidGenerator());
    WindowActivationRequests(const WindowActivationRequests&) = delete;
    WindowActivationRequests& operator=(const WindowActivationRequests&) = delete;

    const std::shared_ptr<WindowActivationRequest>& current() const { return current_; }

    // Supersedes whatever is under way and starts a new intent.
    std::shared_ptr<WindowActivationRequest> begin(const WindowItem& item);
    // Whether a request was cancelled. Superseding always advances the intent generation.
    bool cancelCurrent(WindowActivationCancellationReason reason);
    // The latest request of this intent, stopped because its target closed, while nothing is current.
    std::shared_ptr<WindowActivationRequest> pendingClosedRequest() const;
    // The follow-up request of the same intent for the next candidate, or none when continuing is not allowed.
    std::shared_ptr<WindowActivationRequest> continueActivation(const std::shared_ptr<WindowActivationRequest>& previous,
                                                                const WindowItem& item);
    // Marks the request finished; whether it was the current one.
    bool finish(const std::shared_ptr<WindowActivationRequest>& request);
    // Cancels the intent as superseded when `time` is at or after its start (a click after it began).
    bool cancelCurrentIfStartedBefore(TimeInterval time);

    // Whether focus moving away from a request's target, by itself, is a newer choice that supersedes it. True
    // unless the system reports the choices made meanwhile (key presses, other programs' activation requests):
    // there a window manager may refocus a window of its own accord after our desktop switch, which the
    // verification then overcomes, and only focus that moves after the user pressed a key supersedes.
    void setFocusChangesAreChoices(bool areChoices) { focusChangesAreChoices_ = areChoices; }
    bool focusChangesAreChoices() const { return focusChangesAreChoices_; }
    // A key pressed anywhere, at that uptime.
    void recordKeyPress(TimeInterval time);
    // Whether a key was pressed since the request's intent began.
    bool keyPressedDuring(const WindowActivationRequest& request) const;

private:
    std::shared_ptr<WindowActivationRequest> makeRequest(const WindowItem& item, TimeInterval intentStartedAt);

    const Clock* clock_;
    UuidGenerator makeId_;
    std::shared_ptr<WindowActivationRequest> current_;
    std::uint64_t intentGeneration_ = 0;
    std::optional<TimeInterval> intentStartedAt_;
    std::shared_ptr<WindowActivationRequest> latestRequest_;
    bool focusChangesAreChoices_ = true;
    std::optional<TimeInterval> lastKeyPressAt_;
};

}  // namespace vindrel
