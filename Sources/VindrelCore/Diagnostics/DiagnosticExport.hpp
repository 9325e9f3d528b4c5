#pragma once

#include <map>
#include <string>

#include "VindrelCore/Diagnostics/DiagnosticEnvironment.hpp"
#include "VindrelCore/Diagnostics/DiagnosticRecordingSnapshot.hpp"

namespace vindrel {

// The three files of a diagnostics export, made in memory: compact JSON with sorted keys, ISO-8601 dates
// in whole seconds and upper-case UUIDs, so two exports of one recording are byte for byte the same.
namespace DiagnosticExport {

inline constexpr const char* manifestFileName = "manifest.json";
inline constexpr const char* eventsFileName = "events.jsonl";
inline constexpr const char* summaryFileName = "summary.json";
// Where the summary's input-to-draw times end: when the table is about to paint, not on screen.
inline constexpr const char* presentationEndpoint = "Qt table view paintEvent; not screen presentation";

// The content of "manifest.json".
struct Manifest {
    std::int64_t schemaVersion = 0;
    Uuid sessionID;
    Date startedAt;
    double durationMs = 0;
    DiagnosticRecordingLimits limits{60, 10000, 4194304};
    DiagnosticStopReason stopReason = DiagnosticStopReason::userStopped;
    std::int64_t rejectedEvents = 0;
    std::int64_t droppedEvents = 0;
    std::int64_t eventCount = 0;
    DiagnosticEnvironment environment;
    std::string presentationEndpoint = DiagnosticExport::presentationEndpoint;

    Json toJson(const JsonCoding& coding) const;
    static Manifest fromJson(const JsonDecoder& decoder);

    bool operator==(const Manifest&) const = default;
};

// File name to bytes, exactly the three names above. Throws when a value cannot be encoded.
std::map<std::string, std::string> files(const DiagnosticRecordingSnapshot& snapshot,
                                         const DiagnosticEnvironment& environment);

}  // namespace DiagnosticExport

}  // namespace vindrel
