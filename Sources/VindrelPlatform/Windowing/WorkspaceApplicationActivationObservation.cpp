/*
 * Lets a coroutine wait until the workspace reports one process as activated. make() registers the
 * observer at once, so a notice arriving before wait() is remembered in `activated_` and answers
 * later waits immediately. A pending wait is held as the resolver in `continuation_`. The notice,
 * the deadline loop, the task's stop request, a newer wait and cancel() all end it through
 * finish(), and the first to get there decides the outcome.
 */
#include "VindrelPlatform/Windowing/WorkspaceApplicationActivationObservation.hpp"

#include <algorithm>
#include <cmath>
#include <stop_token>
#include <utility>

namespace vindrel {

namespace {

using Outcome = RegistryApplicationActivationWaitOutcome;

constexpr TimeInterval deadlinePollInterval = 0.010;

}  // namespace

std::shared_ptr<WorkspaceApplicationActivationObservation> WorkspaceApplicationActivationObservation::make(
    std::int32_t processIdentifier, std::shared_ptr<WorkspaceInterface> center, std::function<bool()> isFrontmost,
    std::function<bool()> isCancelled, MainExecutor& executor, std::function<TimeInterval()> now) {
    std::shared_ptr<WorkspaceApplicationActivationObservation> observation(new WorkspaceApplicationActivationObservation(
        std::move(center), std::move(isFrontmost), std::move(isCancelled), executor, std::move(now)));
    // The callback holds the observation weakly, so the registration alone does not keep it alive;
    // a notice after its destruction does nothing.
    std::weak_ptr<WorkspaceApplicationActivationObservation> weakObservation = observation;
    observation->token_ = observation->center_->addObserver(
        WorkspaceNotice::didActivateApplication,
        [weakObservation, processIdentifier](const std::optional<RunningApplicationInfo>& application) {
            const auto self = weakObservation.lock();
            if (!self || !application || application->processIdentifier != processIdentifier) return;
            self->activated_ = true;
            self->finish(Outcome::activated);
        });
    return observation;
}

WorkspaceApplicationActivationObservation::WorkspaceApplicationActivationObservation(
    std::shared_ptr<WorkspaceInterface> center, std::function<bool()> isFrontmost, std::function<bool()> isCancelled,
    MainExecutor& executor, std::function<TimeInterval()> now)
    : center_(std::move(center)),
      isFrontmost_(std::move(isFrontmost)),
      isCancelled_(std::move(isCancelled)),
      now_(now ? std::move(now) : std::function<TimeInterval()>([&executor] { return executor.clock().now(); })),
      executor_(executor) {}

Task<Outcome> WorkspaceApplicationActivationObservation::wait(TimeInterval deadline) {
    // The coroutine owns a reference to the observation, which therefore stays alive while the
    // wait is suspended even if the caller lets go.
    return waitUntil(shared_from_this(), deadline);
}

Task<Outcome> WorkspaceApplicationActivationObservation::waitUntil(
    std::shared_ptr<WorkspaceApplicationActivationObservation> self, TimeInterval deadline) {
    // An activation already seen wins over cancellation and a passed deadline. `isFrontmost_` is
    // asked only before suspending, not by the deadline loop.
    if (self->activated_) co_return Outcome::activated;
    if (self->isFrontmost_()) co_return Outcome::alreadyActive;
    const std::stop_token stopToken = currentStopToken();
    if (self->isCancelled_() || stopToken.stop_requested()) co_return Outcome::cancelled;
    // Negated so that a NaN deadline also times out.
    if (!(deadline > self->now_())) co_return Outcome::timedOut;

    // The task's cancellation may come from any thread: it only hands the wait's end to the main thread.
    struct CancellationHandler {
        std::weak_ptr<WorkspaceApplicationActivationObservation> observation;
        MainExecutor* executor;
        void operator()() const {
            executor->post([observation = observation] {
                if (const auto self = observation.lock()) self->finish(Outcome::cancelled);
            });
        }
    };
    std::optional<std::stop_callback<CancellationHandler>> cancellationHandler;
    // A stop requested since the check above runs the handler during this construction.
    cancellationHandler.emplace(stopToken, CancellationHandler{self, &self->executor_});

    // A wait already pending would otherwise never resume: it ends now, as cancelled.
    if (self->continuation_) self->finish(Outcome::cancelled);
    auto completion = makeOneShot<Outcome>();
    self->continuation_.emplace(std::move(completion.second));
    self->startTimer(deadline);
    // The task's cancellation arrives through the handler above, like every other end of the wait.
    auto delivery = std::move(completion.first).ignoringCancellation();
    const auto outcome = co_await std::move(delivery);
    // Destroying the callback keeps a stop requested from now on from ending a later wait.
    cancellationHandler.reset();
    co_return outcome.value_or(Outcome::cancelled);
}

void WorkspaceApplicationActivationObservation::startTimer(TimeInterval deadline) {
    if (timer_) timer_->cancel();
    const std::uint64_t generation = ++timerGeneration_;
    timer_ = executor_.schedule(0, [weakSelf = weak_from_this(), generation, deadline] {
        timerFired(weakSelf, generation, deadline);
    });
}

void WorkspaceApplicationActivationObservation::timerFired(
    const std::weak_ptr<WorkspaceApplicationActivationObservation>& weakSelf, std::uint64_t generation,
    TimeInterval deadline) {
    const auto self = weakSelf.lock();
    // A run whose loop was replaced or whose wait has ended leaves here and schedules nothing
    // more.
    if (!self || self->timerGeneration_ != generation || !self->continuation_) return;
    const TimeInterval remaining = deadline - self->now_();
    // The deadline is checked before cancellation, so a run that finds both reports a timeout.
    if (!(remaining > 0)) {
        self->finish(Outcome::timedOut);
        return;
    }
    if (self->isCancelled_()) {
        self->finish(Outcome::cancelled);
        return;
    }
    // The remaining time is rounded up to whole milliseconds and capped at 10: with 0.25 s left it
    // sleeps 0.010, with 0.0034 s left 0.004.
    const TimeInterval sleep = std::min(deadlinePollInterval, std::ceil(remaining * 1000) / 1000);
    self->timer_ = self->executor_.schedule(sleep, [weakSelf, generation, deadline] {
        timerFired(weakSelf, generation, deadline);
    });
}

void WorkspaceApplicationActivationObservation::finish(Outcome outcome) {
    if (timer_) timer_->cancel();
    timer_.reset();
    // Raised even without a pending wait, so a timer run already on its way finds its generation
    // outdated.
    ++timerGeneration_;
    if (!continuation_) return;
    // The resolver is taken out first, so code resumed by resolve() finds no pending wait and may
    // start another.
    const auto resolver = std::move(*continuation_);
    continuation_.reset();
    resolver.resolve(outcome);
}

void WorkspaceApplicationActivationObservation::cancel() {
    if (token_) {
        center_->removeObserver(*token_);
        token_.reset();
    }
    finish(Outcome::cancelled);
}

}  // namespace vindrel
