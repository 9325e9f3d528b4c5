#pragma once

#include <cstdint>
#include <vector>

#include "VindrelCore/Diagnostics/DiagnosticEvent.hpp"
#include "VindrelCore/Diagnostics/DiagnosticRecordingLimits.hpp"
#include "VindrelCore/Diagnostics/DiagnosticStopReason.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// A finished capture as one value; the summary and the export files are made from it.
struct DiagnosticRecordingSnapshot {
    static constexpr std::int64_t currentSchemaVersion = 4;

    std::int64_t schemaVersion = currentSchemaVersion;
    Uuid sessionID;
    Date startedAt;
    double durationMs = 0;
    DiagnosticRecordingLimits limits{60, 10000, 4194304};
    DiagnosticStopReason stopReason = DiagnosticStopReason::userStopped;
    std::int64_t rejectedEvents = 0;
    std::int64_t droppedEvents = 0;
    std::vector<DiagnosticEvent> events;

    Json toJson(const JsonCoding& coding) const;
    // Every key is required; the limits are taken as stored.
    static DiagnosticRecordingSnapshot fromJson(const JsonDecoder& decoder);

    bool operator==(const DiagnosticRecordingSnapshot&) const = default;
};

}  // namespace vindrel
