#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"

namespace vindrel {

// Runs one preparation of the hold gesture's source against two deadlines, so the hold coordinator gets a
// fixed rhythm: the panel content is prepared (ready) by the first deadline even when the preparation is
// slow, and then the coordinator learns separately when the preparation finished (settled) or that it
// missed the commit deadline (expired). Every run has a generation; nothing of an abandoned run fires.
// Main thread only; shared ownership, as its tasks and timers hold it weakly.
class RecentHoldPreparation : public std::enable_shared_from_this<RecentHoldPreparation> {
public:
    // The preparation step: the registry's focus read and checks, reached through the switcher panel. What
    // it yields is the caller's business: the caller's step keeps its own result.
    using PreparationStep = std::function<Task<void>()>;
    // True when the step has not finished yet, so its validation is still pending.
    using ReadyCallback = std::function<void(bool validationPending)>;

    static constexpr TimeInterval defaultDeadline = 0.18;
    static constexpr TimeInterval defaultCommitDeadline = 0.5;

    // A deadline that is not finite never passes.
    static std::shared_ptr<RecentHoldPreparation> make(MainExecutor& executor, TimeInterval deadline = defaultDeadline,
                                                       TimeInterval commitDeadline = defaultCommitDeadline);
    ~RecentHoldPreparation();
    RecentHoldPreparation(const RecentHoldPreparation&) = delete;
    RecentHoldPreparation& operator=(const RecentHoldPreparation&) = delete;

    // Cancels any earlier run and starts a new one. Each callback is called at most once per run.
    void start(const PreparationStep& prepare, ReadyCallback ready, std::function<void()> settled,
               std::function<void()> expired);
    // Abandons the current run: none of its callbacks will run.
    void cancel();

    std::uint64_t generation() const { return generation_; }
    // A run's step is still running.
    bool isPreparing() const { return task_.has_value(); }

private:
    RecentHoldPreparation(MainExecutor& executor, TimeInterval deadline, TimeInterval commitDeadline);

    static Task<void> runPreparation(std::weak_ptr<RecentHoldPreparation> weakSelf, std::uint64_t generation,
                                     Task<void> step);
    // Work that calls `passed` after the delay while this run is still current.
    ScheduledWork scheduleDeadline(TimeInterval delay, void (*passed)(RecentHoldPreparation&));
    static void deadlinePassed(RecentHoldPreparation& self);
    static void commitDeadlinePassed(RecentHoldPreparation& self);
    void finish(std::uint64_t generation);
    void stopTimers();

    MainExecutor& executor_;
    TimeInterval deadline_;
    TimeInterval commitDeadline_;
    std::optional<TaskHandle<void>> task_;
    std::optional<ScheduledWork> deadlineWork_;
    std::optional<ScheduledWork> commitDeadlineWork_;
    ReadyCallback ready_;
    std::function<void()> settled_;
    std::function<void()> expired_;
    std::uint64_t generation_ = 0;
};

}  // namespace vindrel
