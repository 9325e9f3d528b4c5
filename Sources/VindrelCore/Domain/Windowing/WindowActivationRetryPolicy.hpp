#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"
#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// Every timing and count of window activation and focus verification. Durations are exact spans, so sums
// and remainders come out as written (0.12 s - 50 ms is 70 ms, not a binary neighbour of it); points in
// time are uptime seconds.
struct WindowActivationRetryPolicy {
    using Duration = std::chrono::nanoseconds;

    Duration newlyActivatedSettleBudget;
    Duration spaceStabilityWait;
    Duration spaceStabilityPollInterval;
    Duration selectionRetryInterval;
    std::int64_t unresolvedTargetRereads;
    std::int64_t selectionReads;
    std::int64_t previewFrontmostPolls;
    std::int64_t previewSelectionReads;
    Duration frontmostSettleDelay;
    Duration retryDelay;
    std::vector<Duration> passiveVerificationDelays;
    std::int64_t maximumReactivations;
    std::int64_t maximumClosedTargetSkips = 4;
    Duration closedTargetRecoveryBudget = std::chrono::milliseconds(500);
    Duration closedTargetVisibilityBudget = std::chrono::milliseconds(600);
    Duration closedTargetEvidenceInterval = std::chrono::milliseconds(40);

    // The last four fields take their standard values. Throws std::invalid_argument when a read count is
    // below 1 or another count is negative (a programming error).
    WindowActivationRetryPolicy(Duration newlyActivatedSettleBudget, Duration spaceStabilityWait,
                                Duration spaceStabilityPollInterval, Duration selectionRetryInterval,
                                std::int64_t unresolvedTargetRereads, std::int64_t selectionReads,
                                std::int64_t previewFrontmostPolls, std::int64_t previewSelectionReads,
                                Duration frontmostSettleDelay, Duration retryDelay,
                                std::vector<Duration> passiveVerificationDelays, std::int64_t maximumReactivations);

    // The one policy the program uses.
    static const WindowActivationRetryPolicy& standard();

    std::int64_t verificationCount() const;
    std::int64_t maximumActivationCalls() const;
    bool allowsReactivation(std::int64_t afterActivationCalls) const;
    // Before check 0: the frontmost settle delay, or what the settle budget leaves since the settle start.
    Duration initialVerificationDelay(bool applicationWasFrontmost, std::optional<TimeInterval> settleStartedAt,
                                      TimeInterval now) const;
    // What is left of the budget, elapsed time taken in whole milliseconds (halves away from zero); a
    // negative or undefined elapsed time counts as none.
    static Duration remaining(Duration budget, std::optional<TimeInterval> since, TimeInterval now);
    // Before check `checkIndex` (below verificationCount()).
    Duration verificationDelay(std::int64_t checkIndex, Duration initialDelay,
                               const std::optional<WindowFocusVerificationResult>& previous) const;
    // The pauses one activation call can spend between its reads.
    Duration maximumWaitPerActivationCall() const;
    // The longest total of every scheduled wait of one activation.
    Duration maximumScheduledWait() const;

    // A duration as the seconds the executors schedule with.
    static TimeInterval seconds(Duration duration);

    bool operator==(const WindowActivationRetryPolicy&) const = default;
};

}  // namespace vindrel
