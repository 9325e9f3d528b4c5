/*
 * Runs the life of one diagnostics capture at a time. Starting creates a session, attaches it to
 * the hub and arms two triggers, a deadline and an optional sleep observer, which both end in
 * stop. Appending calls go from the header's templates, which check isRecording, to the Now
 * methods here, which stamp them with the controller's clock. A session can cease recording during
 * any such call, so each is followed by finishCaptureIfNeeded, which detaches, disarms and
 * notifies. The finished session stays in recording_ until it is discarded or replaced.
 */
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"

#include <mutex>
#include <stdexcept>

namespace vindrel {
namespace {

std::mutex sharedMutex;
// The mutex guards this slot and not the controller in it; shared returns a copy, so a caller's
// controller outlives a later replacement.
std::shared_ptr<DiagnosticCaptureController>& sharedSlot() {
    static std::shared_ptr<DiagnosticCaptureController> controller;
    return controller;
}

}  // namespace

// Fills in a missing notification center and hub, but throws without an executor, which also
// supplies the clock when none is given. The result must be owned by a shared_ptr because start
// calls weak_from_this.
std::shared_ptr<DiagnosticCaptureController> DiagnosticCaptureController::create(Dependencies dependencies) {
    if (!dependencies.executor) throw std::invalid_argument("a capture controller needs a main executor");
    if (!dependencies.notificationCenter) dependencies.notificationCenter = NotificationCenter::shared();
    if (!dependencies.hub) dependencies.hub = &WindowQueryDiagnostics::shared();
    return std::shared_ptr<DiagnosticCaptureController>(new DiagnosticCaptureController(std::move(dependencies)));
}

// The clock is copied from the member because the parameter has already been moved from; this
// relies on dependencies_ being declared before clock_.
DiagnosticCaptureController::DiagnosticCaptureController(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), clock_(dependencies_.clock) {}

std::shared_ptr<DiagnosticCaptureController> DiagnosticCaptureController::shared() {
    std::lock_guard guard(sharedMutex);
    return sharedSlot();
}

void DiagnosticCaptureController::installShared(std::shared_ptr<DiagnosticCaptureController> controller) {
    std::lock_guard guard(sharedMutex);
    sharedSlot() = std::move(controller);
}

void DiagnosticCaptureController::postStateDidChange() {
    dependencies_.notificationCenter->post(stateDidChange, this);
}

void DiagnosticCaptureController::start(const DiagnosticRecordingLimits& limits) {
    stop(DiagnosticStopReason::userStopped);
    const Date startedAt = clock().date();
    const double uptime = clock().now();
    recording_ = std::make_shared<ConcurrentDiagnosticSession>(startedAt, uptime, limits);
    // A session that is not recording from the outset is kept and announced, but never attached or
    // armed.
    if (!recording_->isRecording()) {
        postStateDidChange();
        return;
    }
    const Uuid sessionID = recording_->sessionID();
    dependencies_.hub->setSession(recording_);

    std::weak_ptr<DiagnosticCaptureController> weakSelf = weak_from_this();
    // Handlers of a replaced or discarded capture find another session and do nothing.
    auto stopIfCurrent = [weakSelf, sessionID](DiagnosticStopReason reason) {
        auto self = weakSelf.lock();
        if (!self || !self->recording_ || self->recording_->sessionID() != sessionID) return;
        self->stop(reason);
    };
    deadlineTask_ = dependencies_.executor->schedule(
        limits.durationSeconds(), [stopIfCurrent] { stopIfCurrent(DiagnosticStopReason::timeLimit); });
    if (dependencies_.sleepNotices) {
        std::weak_ptr<MainExecutor> weakExecutor = dependencies_.executor;
        // The notice only posts to the executor, so the stop runs there and not inside the
        // observer's callback. Both captures are weak, so a pending observer keeps neither object
        // alive.
        sleepObserver_ = dependencies_.sleepNotices->observeWillSleep([weakExecutor, stopIfCurrent] {
            if (auto executor = weakExecutor.lock())
                executor->post([stopIfCurrent] { stopIfCurrent(DiagnosticStopReason::sleep); });
        });
    }
    postStateDidChange();
}

// Closes an open sidebar interaction as completed before stopping the session, since nothing can
// be appended afterwards. That last event may itself end the recording, hence the second
// isRecording check; the given reason is then not applied. Also works with no capture at all.
void DiagnosticCaptureController::stop(DiagnosticStopReason reason) {
    dependencies_.hub->clearSession(recording_);
    if (isRecording() && sidebarInput_) {
        recording_->finish(*sidebarInput_, DiagnosticOutcome::completed, clock(), {});
        finishCaptureIfNeeded();
    }
    // Cleared even when the capture had already ended, so the next one begins its own interaction.
    sidebarInput_.reset();
    if (isRecording()) recording_->stop(reason, clock());
    finishCaptureIfNeeded();
}

void DiagnosticCaptureController::finishCaptureIfNeeded() {
    if (isRecording()) return;
    // Being armed marks an end not yet announced. Disarming comes before the notice, so repeated
    // calls, including one from an observer, return here.
    if (!isArmed()) return;
    dependencies_.hub->clearSession(recording_);
    if (deadlineTask_) deadlineTask_->cancel();
    deadlineTask_.reset();
    sleepObserver_.reset();
    postStateDidChange();
}

void DiagnosticCaptureController::markIssue() {
    if (!isRecording()) return;
    recording_->markIssue(clock());
    finishCaptureIfNeeded();
    postStateDidChange();
}

// Observers of a running capture hear twice: first with the finished session still present, then
// with none.
void DiagnosticCaptureController::discard() {
    stop(DiagnosticStopReason::userStopped);
    recording_.reset();
    postStateDidChange();
}

std::optional<DiagnosticInteraction> DiagnosticCaptureController::beginNow(DiagnosticInteractionKind kind,
                                                                          DiagnosticMetrics metrics) {
    // Held here so that an observer of the end-of-capture notice cannot release the session under us.
    const auto session = recording_;
    auto interaction = session->begin(kind, clock(), std::move(metrics));
    finishCaptureIfNeeded();
    return interaction;
}

void DiagnosticCaptureController::recordNow(DiagnosticEventName name, const DiagnosticInteraction& interaction,
                                            DiagnosticMetrics metrics) {
    const auto session = recording_;
    session->record(name, interaction, clock(), std::move(metrics));
    finishCaptureIfNeeded();
}

void DiagnosticCaptureController::finishNow(const DiagnosticInteraction& interaction, DiagnosticOutcome outcome,
                                            DiagnosticMetrics metrics) {
    const auto session = recording_;
    session->finish(interaction, outcome, clock(), std::move(metrics));
    finishCaptureIfNeeded();
}

bool DiagnosticCaptureController::openSidebarInput() {
    if (!sidebarInput_) sidebarInput_ = beginNow(DiagnosticInteractionKind::sidebarInput, {});
    // Beginning the interaction may yield nothing or end the capture, so both are checked again
    // before the caller builds metrics.
    return isRecording() && sidebarInput_.has_value();
}

void DiagnosticCaptureController::recordSidebarInputNow(DiagnosticEventName name, DiagnosticMetrics metrics) {
    const auto session = recording_;
    const auto interaction = *sidebarInput_;
    session->record(name, interaction, clock(), std::move(metrics));
    finishCaptureIfNeeded();
}

}  // namespace vindrel
