/*
 * Forwards each call to the one recording it owns, holding the mutex from before the clock is read
 * until the recording returns. A caller gets an interaction from begin and hands it back to record
 * and finish, which may run on other threads. The mutex is not recursive, so nothing called under
 * it may enter the session again.
 */
#include "VindrelCore/Diagnostics/ConcurrentDiagnosticSession.hpp"

namespace vindrel {

// Takes no lock, as no other thread can hold the object yet.
ConcurrentDiagnosticSession::ConcurrentDiagnosticSession(Date startedAt, double uptime,
                                                         DiagnosticRecordingLimits limits, Uuid sessionID)
    : recording_(sessionID, startedAt, uptime, limits) {}

Uuid ConcurrentDiagnosticSession::sessionID() const {
    std::lock_guard guard(lock_);
    return recording_.sessionID();
}

// The answer can be outdated once the lock is released, since another thread may stop the capture
// in between.
bool ConcurrentDiagnosticSession::isRecording() const {
    std::lock_guard guard(lock_);
    return recording_.isRecording();
}

// Built in a single hold of the lock, so it cannot show an append from another thread half done.
std::optional<DiagnosticRecordingSnapshot> ConcurrentDiagnosticSession::snapshot() const {
    std::lock_guard guard(lock_);
    return recording_.snapshot();
}

void ConcurrentDiagnosticSession::stop(DiagnosticStopReason reason, const Clock& uptime) {
    std::lock_guard guard(lock_);
    // The clock is read as an argument, after the guard was taken; reading it before the lock
    // would let a later caller get in first with a later time.
    recording_.stop(reason, uptime.now());
}

void ConcurrentDiagnosticSession::markIssue(const Clock& uptime) {
    std::lock_guard guard(lock_);
    recording_.markIssue(uptime.now());
}

std::optional<DiagnosticInteraction> ConcurrentDiagnosticSession::begin(DiagnosticInteractionKind kind,
                                                                        const Clock& uptime,
                                                                        DiagnosticMetrics metrics) {
    std::lock_guard guard(lock_);
    // The interaction is returned as an optional, so callers must check it before passing it to
    // record or finish.
    return recording_.begin(kind, uptime.now(), std::move(metrics));
}

void ConcurrentDiagnosticSession::record(DiagnosticEventName name, const DiagnosticInteraction& interaction,
                                         const Clock& uptime, DiagnosticMetrics metrics) {
    std::lock_guard guard(lock_);
    recording_.record(name, interaction, uptime.now(), std::move(metrics));
}

void ConcurrentDiagnosticSession::finish(const DiagnosticInteraction& interaction, DiagnosticOutcome outcome,
                                         const Clock& uptime, DiagnosticMetrics metrics) {
    std::lock_guard guard(lock_);
    recording_.finish(interaction, outcome, uptime.now(), std::move(metrics));
}

}  // namespace vindrel
