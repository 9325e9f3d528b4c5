#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "VindrelCore/Diagnostics/DiagnosticEvent.hpp"
#include "VindrelCore/Diagnostics/DiagnosticInteraction.hpp"
#include "VindrelCore/Diagnostics/DiagnosticRecordingLimits.hpp"
#include "VindrelCore/Diagnostics/DiagnosticRecordingSnapshot.hpp"
#include "VindrelCore/Diagnostics/DiagnosticStopReason.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// The bounded recorder of one capture. A plain value without locking: its one owner (the concurrent
// session) performs every operation under its lock. Uptimes are the caller's monotonic seconds; the
// recording never reads a clock. Refusals are silent and show only in the counters and the stop reason.
class DiagnosticRecording {
public:
    // The largest metric value kept; anything above it, negative or not finite, is refused.
    static constexpr double maximumMetricValue = 1e15;

    // A non-finite uptime gives a recording that is stopped from birth with clockDiscontinuity.
    DiagnosticRecording(Uuid sessionID, Date startedAt, double uptime, DiagnosticRecordingLimits limits);

    bool isRecording() const { return !stopReason_.has_value(); }
    // True when the recording still runs after judging the uptime.
    bool checkTime(double uptime);
    void stop(DiagnosticStopReason reason, double uptime);
    void markIssue(double uptime);
    std::optional<DiagnosticInteraction> begin(DiagnosticInteractionKind kind, double uptime,
                                               DiagnosticMetrics metrics);
    bool record(DiagnosticEventName name, const DiagnosticInteraction& interaction, double uptime,
                DiagnosticMetrics metrics);
    bool finish(const DiagnosticInteraction& interaction, DiagnosticOutcome outcome, double uptime,
                DiagnosticMetrics metrics);
    // Nothing while recording; the finished capture afterwards.
    std::optional<DiagnosticRecordingSnapshot> snapshot() const;

    const Uuid& sessionID() const { return sessionID_; }
    const Date& startedAt() const { return startedAt_; }
    const DiagnosticRecordingLimits& limits() const { return limits_; }
    const std::optional<DiagnosticStopReason>& stopReason() const { return stopReason_; }
    const std::vector<DiagnosticEvent>& events() const { return events_; }
    std::int64_t rejectedEvents() const { return rejectedEvents_; }
    std::int64_t droppedEvents() const { return droppedEvents_; }

private:
    void stopWith(DiagnosticStopReason reason);
    bool isOpen(const DiagnosticInteraction& interaction) const;
    bool append(DiagnosticEventName name, const DiagnosticInteraction* interaction, double uptime,
                std::optional<DiagnosticOutcome> outcome, DiagnosticMetrics&& metrics);

    Uuid sessionID_;
    Date startedAt_;
    DiagnosticRecordingLimits limits_;
    std::optional<DiagnosticStopReason> stopReason_;
    std::vector<DiagnosticEvent> events_;
    std::int64_t rejectedEvents_ = 0;
    std::int64_t droppedEvents_ = 0;
    double startedUptime_ = 0;
    double lastUptime_ = 0;
    std::unordered_map<Uuid, DiagnosticInteractionKind> active_;
};

}  // namespace vindrel
