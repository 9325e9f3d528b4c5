#pragma once

#include <cstdint>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// The duration, event-count and byte limits of one capture, normalised when made.
class DiagnosticRecordingLimits {
public:
    // The bytes one event is reckoned to take against the byte budget.
    static constexpr std::int64_t eventByteAllowance = 2048;

    // Duration to 1...300 s (60 when not finite), events to 1...10000, bytes to 2048...4194304.
    DiagnosticRecordingLimits(double durationSeconds, std::int64_t maximumEvents, std::int64_t maximumEventBytes);

    double durationSeconds() const { return durationSeconds_; }
    std::int64_t maximumEvents() const { return maximumEvents_; }
    std::int64_t maximumEventBytes() const { return maximumEventBytes_; }
    // The most events a recording keeps: the event limit or the byte budget, whichever is smaller.
    std::int64_t capacity() const;

    Json toJson(const JsonCoding& coding) const;
    // Reads the stored values as they are, without normalising them.
    static DiagnosticRecordingLimits fromJson(const JsonDecoder& decoder);

    bool operator==(const DiagnosticRecordingLimits&) const = default;

private:
    struct Stored {};
    DiagnosticRecordingLimits(Stored, double durationSeconds, std::int64_t maximumEvents,
                              std::int64_t maximumEventBytes);

    double durationSeconds_;
    std::int64_t maximumEvents_;
    std::int64_t maximumEventBytes_;
};

}  // namespace vindrel
