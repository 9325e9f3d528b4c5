/*
 * Collects the events of one capture and ends it with a reason. begin opens an interaction, record
 * adds events to it and finish closes it; these and markIssue all store through append, which
 * checks the state, the clock, the metric values and the room left, in that order. An empty
 * stopReason_ means the recording runs. Once it is set, later calls change nothing, so the first
 * reason stands, and only then does snapshot give a result.
 */
#include "VindrelCore/Diagnostics/DiagnosticRecording.hpp"

#include <algorithm>
#include <cmath>

namespace vindrel {

DiagnosticRecording::DiagnosticRecording(Uuid sessionID, Date startedAt, double uptime,
                                         DiagnosticRecordingLimits limits)
    : sessionID_(sessionID), startedAt_(startedAt), limits_(limits) {
    if (std::isfinite(uptime)) {
        startedUptime_ = uptime;
        lastUptime_ = uptime;
        // The capacity is at most 2048 events, so the whole capture fits without moving events later.
        events_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(limits_.capacity(), 0)));
    } else {
        // Both uptimes stay 0, so the snapshot of such a recording has no events and a duration of
        // 0.
        stopReason_ = DiagnosticStopReason::clockDiscontinuity;
    }
}

void DiagnosticRecording::stopWith(DiagnosticStopReason reason) {
    stopReason_ = reason;
    // Handles that callers still hold stop being open here.
    active_.clear();
}

bool DiagnosticRecording::checkTime(double uptime) {
    if (!isRecording()) return false;
    // An equal uptime passes, so several events may share one moment.
    if (!std::isfinite(uptime) || uptime < lastUptime_) {
        stopWith(DiagnosticStopReason::clockDiscontinuity);
        return false;
    }
    const double limit = startedUptime_ + limits_.durationSeconds();
    // Stored before the limit is judged and capped at it, so the duration cannot run past the
    // limit. With a start at 100 s and a limit of 60 s, an uptime of 175 stores 160, a duration of
    // 60000 ms, and then stops the recording. An uptime of exactly 160 stops it too.
    lastUptime_ = std::min(limit, uptime);
    if (uptime - startedUptime_ >= limits_.durationSeconds()) {
        stopWith(DiagnosticStopReason::timeLimit);
        return false;
    }
    return true;
}

bool DiagnosticRecording::append(DiagnosticEventName name, const DiagnosticInteraction* interaction, double uptime,
                                 std::optional<DiagnosticOutcome> outcome, DiagnosticMetrics&& metrics) {
    if (!isRecording()) return false;
    if (!checkTime(uptime)) return false;
    // One bad value refuses the whole event, not just that entry, but the recording goes on.
    for (const auto& [metric, value] : metrics) {
        // Negative zero is not below zero and passes.
        if (!std::isfinite(value) || value < 0 || value > maximumMetricValue) {
            ++rejectedEvents_;
            return false;
        }
    }
    // The event that finds the recording full is lost and also ends it: with a capacity of 2048,
    // that is the 2049th. The dropped counter therefore never passes 1.
    if (static_cast<std::int64_t>(events_.size()) >= limits_.capacity()) {
        ++droppedEvents_;
        stopWith(DiagnosticStopReason::capacityLimit);
        return false;
    }
    DiagnosticEvent event;
    // Taken from the position in the list, so the numbers run 0, 1, 2 without gaps even when
    // events were refused in between.
    event.sequence = static_cast<std::int64_t>(events_.size());
    event.elapsedMs = (uptime - startedUptime_) * 1000;
    event.name = name;
    if (interaction) {
        event.interactionID = interaction->id;
        event.kind = interaction->kind;
    }
    event.outcome = outcome;
    event.metrics = std::move(metrics);
    events_.push_back(std::move(event));
    return true;
}

void DiagnosticRecording::stop(DiagnosticStopReason reason, double uptime) {
    if (!isRecording()) return;
    // The clock is judged first, so a stop that arrives after the time limit is kept as timeLimit
    // and not as the reason given.
    if (!checkTime(uptime)) return;
    stopWith(reason);
}

void DiagnosticRecording::markIssue(double uptime) {
    append(DiagnosticEventName::issueMarked, nullptr, uptime, std::nullopt, {});
}

std::optional<DiagnosticInteraction> DiagnosticRecording::begin(DiagnosticInteractionKind kind, double uptime,
                                                                DiagnosticMetrics metrics) {
    if (!isRecording()) return std::nullopt;
    if (!checkTime(uptime)) return std::nullopt;
    DiagnosticInteraction interaction{sessionID_, Uuid::random(), kind};
    active_[interaction.id] = kind;
    // If the start event is refused, the entry is taken out again, so no interaction stays open
    // without its start. When the refusal stopped the recording, the entries are already cleared
    // and the erase does nothing.
    if (!append(DiagnosticEventName::interactionStarted, &interaction, uptime, std::nullopt, std::move(metrics))) {
        active_.erase(interaction.id);
        return std::nullopt;
    }
    return interaction;
}

bool DiagnosticRecording::isOpen(const DiagnosticInteraction& interaction) const {
    // A handle from another session, one already finished, or one whose kind differs from the kind
    // it was opened with is not open.
    if (interaction.sessionID != sessionID_) return false;
    const auto found = active_.find(interaction.id);
    return found != active_.end() && found->second == interaction.kind;
}

bool DiagnosticRecording::record(DiagnosticEventName name, const DiagnosticInteraction& interaction, double uptime,
                                 DiagnosticMetrics metrics) {
    if (!isRecording()) return false;
    // Judged before the clock, so a refused interaction never stops the recording.
    if (!isOpen(interaction) || isRecorderOnlyEventName(name)) {
        ++rejectedEvents_;
        return false;
    }
    return append(name, &interaction, uptime, std::nullopt, std::move(metrics));
}

bool DiagnosticRecording::finish(const DiagnosticInteraction& interaction, DiagnosticOutcome outcome, double uptime,
                                 DiagnosticMetrics metrics) {
    if (!isRecording()) return false;
    if (!isOpen(interaction)) {
        ++rejectedEvents_;
        return false;
    }
    // A refused closing event, for example one with a negative metric, leaves the interaction open
    // while the recording runs, so finish can be called again.
    if (!append(DiagnosticEventName::interactionFinished, &interaction, uptime, outcome, std::move(metrics)))
        return false;
    active_.erase(interaction.id);
    return true;
}

std::optional<DiagnosticRecordingSnapshot> DiagnosticRecording::snapshot() const {
    if (isRecording()) return std::nullopt;
    DiagnosticRecordingSnapshot snapshot;
    snapshot.schemaVersion = DiagnosticRecordingSnapshot::currentSchemaVersion;
    snapshot.sessionID = sessionID_;
    snapshot.startedAt = startedAt_;
    // Measured to the last uptime that passed the clock check, so a jump backwards does not
    // shorten the duration.
    snapshot.durationMs = (lastUptime_ - startedUptime_) * 1000;
    snapshot.limits = limits_;
    snapshot.stopReason = *stopReason_;
    snapshot.rejectedEvents = rejectedEvents_;
    snapshot.droppedEvents = droppedEvents_;
    snapshot.events = events_;
    return snapshot;
}

}  // namespace vindrel
