/*
 * Turns a finished snapshot and an environment into the text of three files, returned as a map
 * from file name to bytes; nothing is written to disk here. The events become one JSON object per
 * line, the manifest carries the capture's header fields, and the summary is computed from the
 * same snapshot. Each piece passes through one dump step that checks its numbers first, so a
 * number that is not finite makes the whole export throw and no partial map comes back.
 */
#include "VindrelCore/Diagnostics/DiagnosticExport.hpp"

#include <cmath>
#include <stdexcept>

#include "VindrelCore/Diagnostics/DiagnosticSummary.hpp"

namespace vindrel::DiagnosticExport {
namespace {

constexpr JsonCoding exportCoding{JsonDateEncoding::iso8601};

// JSON has no form for infinities or NaN: refuse them rather than write null.
void requireFiniteNumbers(const Json& json) {
    if (json.is_number_float() && !std::isfinite(json.get<double>()))
        throw std::domain_error("a number that is not finite cannot be exported");
    // Arrays and objects both count as structured, and iterating an object yields its values, so a
    // NaN is found at any depth. Strings, integers and the like end the recursion.
    if (json.is_structured())
        for (const auto& element : json) requireFiniteNumbers(element);
}

// Compact, with every object's keys in ascending order (the JSON object type keeps them sorted).
std::string dump(const Json& json) {
    requireFiniteNumbers(json);
    return dumpJson(json);
}

}  // namespace

Json Manifest::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("schemaVersion", schemaVersion)
        .set("sessionID", sessionID)
        .set("startedAt", startedAt)
        .set("durationMs", durationMs)
        .set("limits", limits)
        .set("stopReason", stopReason)
        .set("rejectedEvents", rejectedEvents)
        .set("droppedEvents", droppedEvents)
        .set("eventCount", eventCount)
        .set("environment", environment)
        .set("presentationEndpoint", presentationEndpoint)
        .take();
}

// Reads back the eleven keys that toJson writes, so a key added or renamed there must change here
// too.
Manifest Manifest::fromJson(const JsonDecoder& decoder) {
    decoder.requireObject();
    Manifest manifest;
    manifest.schemaVersion = decoder.required<std::int64_t>("schemaVersion");
    manifest.sessionID = decoder.required<Uuid>("sessionID");
    manifest.startedAt = decoder.required<Date>("startedAt");
    manifest.durationMs = decoder.required<double>("durationMs");
    manifest.limits = decoder.required<DiagnosticRecordingLimits>("limits");
    manifest.stopReason = decoder.required<DiagnosticStopReason>("stopReason");
    manifest.rejectedEvents = decoder.required<std::int64_t>("rejectedEvents");
    manifest.droppedEvents = decoder.required<std::int64_t>("droppedEvents");
    manifest.eventCount = decoder.required<std::int64_t>("eventCount");
    manifest.environment = decoder.required<DiagnosticEnvironment>("environment");
    manifest.presentationEndpoint = decoder.required<std::string>("presentationEndpoint");
    return manifest;
}

std::map<std::string, std::string> files(const DiagnosticRecordingSnapshot& snapshot,
                                         const DiagnosticEnvironment& environment) {
    std::string events;
    for (const auto& event : snapshot.events) {
        events += dump(event.toJson(exportCoding));
        // The last event gets its newline as well, so the text has as many lines as there are
        // events and an empty capture gives an empty string.
        events += '\n';
    }

    Manifest manifest;
    manifest.schemaVersion = snapshot.schemaVersion;
    manifest.sessionID = snapshot.sessionID;
    manifest.startedAt = snapshot.startedAt;
    manifest.durationMs = snapshot.durationMs;
    manifest.limits = snapshot.limits;
    manifest.stopReason = snapshot.stopReason;
    manifest.rejectedEvents = snapshot.rejectedEvents;
    manifest.droppedEvents = snapshot.droppedEvents;
    // Counts only the events that were kept, which makes it equal to the number of lines in the
    // events text. Refused and dropped events show up in their own two counters.
    manifest.eventCount = static_cast<std::int64_t>(snapshot.events.size());
    manifest.environment = environment;
    // presentationEndpoint is not assigned above, so the manifest carries the default text from
    // the struct.
    std::string manifestBytes = dump(manifest.toJson(exportCoding));
    std::string summaryBytes = dump(DiagnosticSummary(snapshot).toJson(exportCoding));

    return {{manifestFileName, std::move(manifestBytes)},
            {eventsFileName, std::move(events)},
            {summaryFileName, std::move(summaryBytes)}};
}

}  // namespace vindrel::DiagnosticExport
