#pragma once

#include <cstdint>
#include <optional>

#include "VindrelCore/Diagnostics/DiagnosticEventName.hpp"
#include "VindrelCore/Diagnostics/DiagnosticInteractionKind.hpp"
#include "VindrelCore/Diagnostics/DiagnosticMetrics.hpp"
#include "VindrelCore/Diagnostics/DiagnosticOutcome.hpp"
#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// One recorded event. Events are not hashed.
struct DiagnosticEvent {
    std::int64_t sequence = 0;
    double elapsedMs = 0;
    DiagnosticEventName name = DiagnosticEventName::inputReceived;
    std::optional<Uuid> interactionID;
    std::optional<DiagnosticInteractionKind> kind;
    std::optional<DiagnosticOutcome> outcome;
    DiagnosticMetrics metrics;

    static constexpr const char* invalidMetricMessage = "Invalid diagnostic metric";
    static constexpr const char* invalidTimestampMessage = "Invalid event timestamp";

    Json toJson(const JsonCoding& coding) const;
    // Throws JsonDecodeError; a bad metric fails at "metrics", a bad sequence or time at "elapsedMs".
    static DiagnosticEvent fromJson(const JsonDecoder& decoder);

    bool operator==(const DiagnosticEvent&) const = default;
};

}  // namespace vindrel
