#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/OneShot.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"
#include "VindrelPlatform/Windowing/RegistryApplicationActivation.hpp"

namespace vindrel {

// Waits for the workspace to report one process activated, until a deadline, polling every 10 ms for the
// deadline and the request's cancellation so that a missed notice costs at most that much. Registered from
// creation until cancel(). Main thread only.
class WorkspaceApplicationActivationObservation final
    : public RegistryApplicationActivationObservation,
      public std::enable_shared_from_this<WorkspaceApplicationActivationObservation> {
public:
    // `now` is the clock of deadlines; by default the executor's uptime.
    static std::shared_ptr<WorkspaceApplicationActivationObservation> make(
        std::int32_t processIdentifier, std::shared_ptr<WorkspaceInterface> center, std::function<bool()> isFrontmost,
        std::function<bool()> isCancelled, MainExecutor& executor, std::function<TimeInterval()> now = {});
    ~WorkspaceApplicationActivationObservation() override = default;
    WorkspaceApplicationActivationObservation(const WorkspaceApplicationActivationObservation&) = delete;
    WorkspaceApplicationActivationObservation& operator=(const WorkspaceApplicationActivationObservation&) = delete;

    // A second wait while one is pending ends the earlier one as cancelled.
    Task<RegistryApplicationActivationWaitOutcome> wait(TimeInterval deadline) override;
    // Removes the registration and ends a pending wait as cancelled. Without it the registration stays.
    void cancel() override;

    bool isRegistered() const { return token_.has_value(); }
    bool isWaiting() const { return continuation_.has_value(); }

private:
    WorkspaceApplicationActivationObservation(std::shared_ptr<WorkspaceInterface> center,
                                              std::function<bool()> isFrontmost, std::function<bool()> isCancelled,
                                              MainExecutor& executor, std::function<TimeInterval()> now);

    static Task<RegistryApplicationActivationWaitOutcome> waitUntil(
        std::shared_ptr<WorkspaceApplicationActivationObservation> self, TimeInterval deadline);
    void startTimer(TimeInterval deadline);
    static void timerFired(const std::weak_ptr<WorkspaceApplicationActivationObservation>& weakSelf,
                           std::uint64_t timerGeneration, TimeInterval deadline);
    void finish(RegistryApplicationActivationWaitOutcome outcome);

    std::shared_ptr<WorkspaceInterface> center_;
    std::function<bool()> isFrontmost_;
    std::function<bool()> isCancelled_;
    std::function<TimeInterval()> now_;
    MainExecutor& executor_;
    std::optional<ObservationToken> token_;
    bool activated_ = false;
    std::optional<OneShotResolver<RegistryApplicationActivationWaitOutcome>> continuation_;
    // The deadline loop of the pending wait: its next run, and the generation that keeps a replaced loop quiet.
    std::optional<ScheduledWork> timer_;
    std::uint64_t timerGeneration_ = 0;
};

}  // namespace vindrel
