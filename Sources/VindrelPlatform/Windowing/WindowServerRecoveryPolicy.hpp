#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/Windowing/WindowServerClientError.hpp"

namespace vindrel {

// The window engine's timing and count constants, and the two decisions made from them: whether a failed
// read gets a fresh inventory or ends the client, and whether a failed launch is retried or gives up.
struct WindowServerRecoveryPolicy {
    // A failed read gets one fresh inventory after `after`.
    struct Recheck {
        TimeInterval after = 0;
        bool operator==(const Recheck&) const = default;
    };
    struct Fail {
        WindowEngineUnavailableReason reason = WindowEngineUnavailableReason::connectionFailed;
        bool operator==(const Fail&) const = default;
    };
    using RuntimeFailureAction = std::variant<Recheck, Fail>;

    struct Retry {
        TimeInterval after = 0;
        bool operator==(const Retry&) const = default;
    };
    struct GiveUp {
        bool operator==(const GiveUp&) const = default;
    };
    using RecoveryDecision = std::variant<Retry, GiveUp>;

    TimeInterval probeTimeout = 1.0;
    std::vector<TimeInterval> retryDelays{0.2, 0.5};
    TimeInterval firstRecoveryDelay = 0.2;
    TimeInterval integrityRecheckDelay = 0.5;
    int transientFailureLimit = 2;
    // The last one repeats.
    std::vector<TimeInterval> unavailableRetryDelays{5.0, 15.0, 60.0, 300.0};

    bool operator==(const WindowServerRecoveryPolicy&) const = default;

    // Failures that say something about the registry's view (not the connection) get a fresh inventory while
    // refreshes are accepted and the run of such failures is short.
    RuntimeFailureAction runtimeFailureAction(const WindowServerClientError& error, bool acceptsRefreshes,
                                              int consecutiveFailures) const;
    // Attempt 0 is a working engine's first failure; attempts 1... index the retry delays.
    RecoveryDecision recoveryDecision(WindowEngineUnavailableReason reason, int attempt) const;
    // The back-off delay of cycle 1, 2, ...; none when there is no list or the cycle is below 1.
    std::optional<TimeInterval> unavailableRetryDelay(int cycle) const;

    // Neither retried nor backed off: the system itself lacks what the engine needs.
    static bool isPermanent(WindowEngineUnavailableReason reason);
    // The integrity failures, which a fresh inventory may cure.
    static bool isIntegrityFailure(WindowServerClientError::Kind kind);
    // "5.0 seconds", "0.2 seconds".
    static std::string durationText(TimeInterval seconds);
};

}  // namespace vindrel
