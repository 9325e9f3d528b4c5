#pragma once

#include <mutex>
#include <optional>

#include "VindrelCore/Diagnostics/DiagnosticRecording.hpp"
#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// The one object through which every thread appends to a running capture. Each operation runs whole
// under one lock and reads the uptime from the given clock inside it, so events reach the recording in
// lock order with times that never go back. The lock is never held while another is taken: the clock
// must not call back into the session.
class ConcurrentDiagnosticSession {
public:
    ConcurrentDiagnosticSession(Date startedAt, double uptime, DiagnosticRecordingLimits limits,
                                Uuid sessionID = Uuid::random());
    ConcurrentDiagnosticSession(const ConcurrentDiagnosticSession&) = delete;
    ConcurrentDiagnosticSession& operator=(const ConcurrentDiagnosticSession&) = delete;

    Uuid sessionID() const;
    bool isRecording() const;
    std::optional<DiagnosticRecordingSnapshot> snapshot() const;

    void stop(DiagnosticStopReason reason, const Clock& uptime);
    void markIssue(const Clock& uptime);
    std::optional<DiagnosticInteraction> begin(DiagnosticInteractionKind kind, const Clock& uptime,
                                               DiagnosticMetrics metrics);
    void record(DiagnosticEventName name, const DiagnosticInteraction& interaction, const Clock& uptime,
                DiagnosticMetrics metrics);
    void finish(const DiagnosticInteraction& interaction, DiagnosticOutcome outcome, const Clock& uptime,
                DiagnosticMetrics metrics);

private:
    mutable std::mutex lock_;
    DiagnosticRecording recording_;
};

}  // namespace vindrel
