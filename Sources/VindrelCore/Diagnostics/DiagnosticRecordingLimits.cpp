/*
 * Holds the bounds of one capture and works out how many events they allow. The public constructor
 * clamps what it is given, while fromJson goes through the private one, which does not.
 */
#include "VindrelCore/Diagnostics/DiagnosticRecordingLimits.hpp"

#include <algorithm>
#include <cmath>

namespace vindrel {

// Finiteness is tested before clamping because NaN has no order. Infinity therefore becomes 60 and
// not 300, while 0.2 becomes 1 and 500 becomes 300.
DiagnosticRecordingLimits::DiagnosticRecordingLimits(double durationSeconds, std::int64_t maximumEvents,
                                                     std::int64_t maximumEventBytes)
    : durationSeconds_(std::isfinite(durationSeconds) ? std::clamp(durationSeconds, 1.0, 300.0) : 60.0),
      maximumEvents_(std::clamp<std::int64_t>(maximumEvents, 1, 10000)),
      maximumEventBytes_(std::clamp<std::int64_t>(maximumEventBytes, 2048, 4194304)) {}

// The empty tag only tells this overload apart from the public one, which takes the same three
// values.
DiagnosticRecordingLimits::DiagnosticRecordingLimits(Stored, double durationSeconds, std::int64_t maximumEvents,
                                                     std::int64_t maximumEventBytes)
    : durationSeconds_(durationSeconds), maximumEvents_(maximumEvents), maximumEventBytes_(maximumEventBytes) {}

std::int64_t DiagnosticRecordingLimits::capacity() const {
    // The division rounds down: 5000 bytes leave room for 2 events, and 4194304 bytes for 2048,
    // which cuts an event limit of 10000 to 2048. Clamped limits give at least 1; limits read from
    // JSON have no such floor.
    return std::min(maximumEvents_, maximumEventBytes_ / eventByteAllowance);
}

Json DiagnosticRecordingLimits::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("durationSeconds", durationSeconds_)
        .set("maximumEvents", maximumEvents_)
        .set("maximumEventBytes", maximumEventBytes_)
        .take();
}

DiagnosticRecordingLimits DiagnosticRecordingLimits::fromJson(const JsonDecoder& decoder) {
    decoder.requireObject();
    return DiagnosticRecordingLimits(Stored{}, decoder.required<double>("durationSeconds"),
                                     decoder.required<std::int64_t>("maximumEvents"),
                                     decoder.required<std::int64_t>("maximumEventBytes"));
}

}  // namespace vindrel
