/*
 * Converts a finished capture to and from a single JSON object, with the events held inside it as
 * an array. The two methods name the same nine keys and have to change together.
 */
#include "VindrelCore/Diagnostics/DiagnosticRecordingSnapshot.hpp"

namespace vindrel {

Json DiagnosticRecordingSnapshot::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("schemaVersion", schemaVersion)
        .set("sessionID", sessionID)
        .set("startedAt", startedAt)
        .set("durationMs", durationMs)
        .set("limits", limits)
        .set("stopReason", stopReason)
        .set("rejectedEvents", rejectedEvents)
        .set("droppedEvents", droppedEvents)
        .set("events", events)
        .take();
}

DiagnosticRecordingSnapshot DiagnosticRecordingSnapshot::fromJson(const JsonDecoder& decoder) {
    decoder.requireObject();
    // Each field is overwritten below, so none of the struct's defaults remains in the result.
    DiagnosticRecordingSnapshot snapshot;
    // Kept as read, without comparing it to currentSchemaVersion, so a caller that cares about the
    // version has to look at this field.
    snapshot.schemaVersion = decoder.required<std::int64_t>("schemaVersion");
    snapshot.sessionID = decoder.required<Uuid>("sessionID");
    snapshot.startedAt = decoder.required<Date>("startedAt");
    snapshot.durationMs = decoder.required<double>("durationMs");
    snapshot.limits = decoder.required<DiagnosticRecordingLimits>("limits");
    snapshot.stopReason = decoder.required<DiagnosticStopReason>("stopReason");
    snapshot.rejectedEvents = decoder.required<std::int64_t>("rejectedEvents");
    snapshot.droppedEvents = decoder.required<std::int64_t>("droppedEvents");
    snapshot.events = decoder.required<std::vector<DiagnosticEvent>>("events");
    return snapshot;
}

}  // namespace vindrel
