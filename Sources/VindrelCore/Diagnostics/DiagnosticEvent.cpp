/*
 * Converts a recorded event to JSON and back. Reading is stricter than writing: fromJson checks
 * metric names and values and the ranges of sequence and time, and throws instead of returning a
 * partly filled event.
 */
#include "VindrelCore/Diagnostics/DiagnosticEvent.hpp"

#include <cmath>

namespace vindrel {

Json DiagnosticEvent::toJson(const JsonCoding& coding) const {
    JsonEncoder encoder(coding);
    encoder.set("sequence", sequence);
    encoder.set("elapsedMs", elapsedMs);
    encoder.set("name", name);
    encoder.set("interactionID", interactionID);
    encoder.set("kind", kind);
    encoder.set("outcome", outcome);
    encoder.setJson("metrics", metrics.toJson(coding));
    return encoder.take();
}

DiagnosticEvent DiagnosticEvent::fromJson(const JsonDecoder& decoder) {
    decoder.requireObject();
    DiagnosticEvent event;
    event.sequence = decoder.required<std::int64_t>("sequence");
    event.elapsedMs = decoder.required<double>("elapsedMs");
    event.name = decoder.required<DiagnosticEventName>("name");
    event.interactionID = decoder.optional<Uuid>("interactionID");
    event.kind = decoder.optional<DiagnosticInteractionKind>("kind");
    event.outcome = decoder.optional<DiagnosticOutcome>("outcome");

    // Checked separately so that a missing object is reported at "metrics" with a message of its
    // own.
    if (!decoder.contains("metrics")) decoder.child("metrics").fail("missing required key");
    const JsonDecoder metricsDecoder = decoder.child("metrics");
    metricsDecoder.requireObject();
    for (const auto& member : metricsDecoder.value().items()) {
        const auto metric = parseEnum<DiagnosticMetric>(member.key());
        // One unknown metric name rejects the whole event; it is not skipped.
        if (!metric) metricsDecoder.fail(invalidMetricMessage);
        const double value = metricsDecoder.child(member.key()).as<double>();
        // Negative zero is not below zero, so it passes.
        if (!std::isfinite(value) || value < 0) metricsDecoder.fail(invalidMetricMessage);
        event.metrics.set(*metric, value);
    }

    // Comes last, so an event with a bad metric and a bad time reports the metric. NaN is not
    // below zero by comparison, so isfinite is needed to refuse it.
    if (event.sequence < 0 || !std::isfinite(event.elapsedMs) || event.elapsedMs < 0)
        decoder.child("elapsedMs").fail(invalidTimestampMessage);
    return event;
}

}  // namespace vindrel
