/*
 * Turns failures into the next step: recheck, fail, retry or give up, plus the delay before it.
 * The methods keep no state, so the caller counts consecutive failures, attempts and cycles and
 * passes them in.
 */
#include "VindrelPlatform/Windowing/WindowServerRecoveryPolicy.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vindrel {

bool WindowServerRecoveryPolicy::isPermanent(WindowEngineUnavailableReason reason) {
    return reason == WindowEngineUnavailableReason::missingSymbols ||
           reason == WindowEngineUnavailableReason::unsupportedSystemVersion;
}

bool WindowServerRecoveryPolicy::isIntegrityFailure(WindowServerClientError::Kind kind) {
    using K = WindowServerClientError::Kind;
    return kind == K::conflictingWindowIdentity || kind == K::inventoryFailed || kind == K::queryFailed ||
           kind == K::inconsistentState;
}

WindowServerRecoveryPolicy::RuntimeFailureAction WindowServerRecoveryPolicy::runtimeFailureAction(
    const WindowServerClientError& error, bool acceptsRefreshes, int consecutiveFailures) const {
    // With the default limit of 2, counts 0 and 1 get a recheck and count 2 fails.
    if (acceptsRefreshes && isIntegrityFailure(error.kind()) && consecutiveFailures < transientFailureLimit)
        return Recheck{integrityRecheckDelay};
    return Fail{error.reason()};
}

WindowServerRecoveryPolicy::RecoveryDecision WindowServerRecoveryPolicy::recoveryDecision(
    WindowEngineUnavailableReason reason, int attempt) const {
    if (isPermanent(reason)) return GiveUp{};
    if (attempt == 0) return Retry{firstRecoveryDelay};
    // By default attempt 1 waits 0.2, attempt 2 waits 0.5 and attempt 3 gives up. The lower bound
    // is tested first because a negative attempt would become a huge index when cast.
    if (attempt >= 1 && static_cast<std::size_t>(attempt) <= retryDelays.size())
        return Retry{retryDelays[static_cast<std::size_t>(attempt) - 1]};
    return GiveUp{};
}

std::optional<TimeInterval> WindowServerRecoveryPolicy::unavailableRetryDelay(int cycle) const {
    if (unavailableRetryDelays.empty() || cycle < 1) return std::nullopt;
    // With four delays, cycle 1 gives index 0 and cycle 9 is capped to index 3, the last entry.
    const std::size_t index = std::min(unavailableRetryDelays.size(), static_cast<std::size_t>(cycle)) - 1;
    return unavailableRetryDelays[index];
}

std::string WindowServerRecoveryPolicy::durationText(TimeInterval seconds) {
    if (!std::isfinite(seconds)) return "unknown duration";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    // to_chars writes no terminating null, so the text is built from the end pointer it returns.
    std::string text(buffer, result.ptr);
    // The shortest text that reads back as the value, always with a fractional part.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text + " seconds";
}

}  // namespace vindrel
