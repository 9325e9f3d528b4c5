#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VindrelCore/Diagnostics/DiagnosticRecordingSnapshot.hpp"

namespace vindrel {

// One summarised interaction; every time is in milliseconds of the recording.
struct DiagnosticInteractionSummary {
    Uuid interactionID;
    DiagnosticInteractionKind kind = DiagnosticInteractionKind::recent;
    std::optional<DiagnosticOutcome> outcome;
    std::optional<double> inputToTableWillDrawMs;
    std::optional<double> preparationMs;
    std::optional<double> delayQueueMs;
    std::optional<double> actualDelayMs;
    std::optional<double> animationMs;
    std::optional<double> activationMs;
    std::optional<double> rowCount;

    Json toJson(const JsonCoding& coding) const;
    static DiagnosticInteractionSummary fromJson(const JsonDecoder& decoder);

    bool operator==(const DiagnosticInteractionSummary&) const = default;
};

// A finished recording condensed to one record per interaction and the median wait from input to the
// first table draw.
struct DiagnosticSummary {
    std::int64_t schemaVersion = DiagnosticRecordingSnapshot::currentSchemaVersion;
    Uuid sessionID;
    std::vector<DiagnosticInteractionSummary> interactions;
    std::int64_t incompleteCount = 0;
    std::int64_t presentationSampleCount = 0;
    std::optional<double> medianInputToTableWillDrawMs;

    DiagnosticSummary() = default;
    explicit DiagnosticSummary(const DiagnosticRecordingSnapshot& snapshot);

    Json toJson(const JsonCoding& coding) const;
    static DiagnosticSummary fromJson(const JsonDecoder& decoder);

    bool operator==(const DiagnosticSummary&) const = default;
};

}  // namespace vindrel
