/*
 * Runs inventory and window queries through one shared coroutine, which waits out an animation,
 * queues the blocking call on the serial worker and turns every outcome into a value or a
 * window-server error. Cancellation is checked on entry, after a failed wait and again on the
 * worker just before the call. The trace is finished by whichever step ends the read, so a new
 * early return has to finish it as well.
 */
#include "VindrelPlatform/Windowing/WindowServerInventoryWorker.hpp"

#include <functional>
#include <utility>

#include "VindrelCore/Support/OnWorker.hpp"

namespace vindrel {
namespace {

// Does nothing without a trace, so the read below needs no branch for untraced calls.
void finishTrace(const std::optional<WindowQueryDiagnosticTrace>& trace, DiagnosticOutcome outcome) {
    if (trace) trace->finish(outcome);
}

void recordTrace(const std::optional<WindowQueryDiagnosticTrace>& trace, DiagnosticEventName name,
                 DiagnosticMetrics metrics = {}) {
    if (trace) trace->record(name, std::move(metrics));
}

// One blocking read: checked for cancellation, held back while the deferral asks, then run on the serial worker,
// which times it and finishes the trace. Errors that are not window-server errors become `failure`.
template <class T>
Task<Expected<T, WindowServerClientError>> readOnWorker(std::shared_ptr<WindowServerInventoryWorker> worker,
                                                        std::function<T()> call, WindowServerClientError failure,
                                                        std::optional<WindowQueryDiagnosticTrace> trace,
                                                        std::optional<WindowServerInventoryTiming> timing) {
    using Result = Expected<T, WindowServerClientError>;
    recordInventoryStage(timing, "workerEntered");
    // Taken inside the awaiting task and copied into the closure below, so that the worker thread
    // can see this task's cancellation.
    const std::stop_token stop = currentStopToken();
    if (stop.stop_requested()) {
        finishTrace(trace, DiagnosticOutcome::cancelled);
        co_return Result(unexpected(failure));
    }
    // Asked here as well as inside waitForAnimation, so the two animation stages are logged only
    // for a read that is really held back.
    if (worker->deferral->shouldDefer()) {
        recordInventoryStage(timing, "animationDeferred");
        const auto allowed = co_await WindowServerInventoryWorker::waitForAnimation(worker->deferral, trace);
        if (!allowed) {
            // A refused wait reaches the caller as the same failure either way; only the trace
            // tells a cancelled task from a wait that failed.
            finishTrace(trace, stop.stop_requested() ? DiagnosticOutcome::cancelled : DiagnosticOutcome::failed);
            co_return Result(unexpected(failure));
        }
        recordInventoryStage(timing, "animationResumed");
    }
    // May still run after the awaiting task has resumed, so it captures what it needs by value and
    // not the coroutine's locals by reference. The clock is captured as a pointer and must still
    // exist then.
    auto blockingRead = [call = std::move(call), failure, trace, timing, stop, clock = worker->clock]() -> Result {
        // Work queued behind others whose task was cancelled meanwhile never reaches the window server.
        if (stop.stop_requested()) {
            finishTrace(trace, DiagnosticOutcome::cancelled);
            return Result(unexpected(failure));
        }
        recordTrace(trace, DiagnosticEventName::queryStarted);
        const TimeInterval startedAt = clock->now();
        recordInventoryStage(timing, "nativeStarted");
        // Ends up holding the value, the client's own error or the generic failure, depending on
        // which path below is taken.
        std::optional<Result> result;
        // Nothing the call throws leaves the closure. A window-server error keeps its content, and
        // any other exception is replaced by the failure chosen for this kind of read.
        try {
            result.emplace(call());
        } catch (const WindowServerClientError& error) {
            result.emplace(unexpected(error));
        } catch (...) {
            result.emplace(unexpected(failure));
        }
        recordTrace(trace, DiagnosticEventName::queryFinished);
        recordInventoryStage(timing, "nativeFinished", startedAt);
        // Cancellation during the blocking call cannot interrupt it. The trace then says
        // cancelled, even if the call succeeded and its result is returned below.
        if (stop.stop_requested()) {
            finishTrace(trace, DiagnosticOutcome::cancelled);
        } else {
            finishTrace(trace, result->hasValue() ? DiagnosticOutcome::completed : DiagnosticOutcome::failed);
        }
        return std::move(*result);
    };
    auto answer = co_await onWorker(*worker->serial, blockingRead);
    // A task cancelled while its read was queued or running resumes at once; the read finishes its trace.
    if (!answer) co_return Result(unexpected(failure));
    co_return std::move(*answer);
}

}  // namespace

// Records the deferral as a pair of events, deferred and resumed. A refused wait leaves the first
// without the second, and a read that need not wait records neither. The metric on the resumed
// event is 1 when the deferral is still active and 0 when it has ended.
Task<bool> WindowServerInventoryWorker::waitForAnimation(std::shared_ptr<WindowServerQueryDeferral> deferral,
                                                         std::optional<WindowQueryDiagnosticTrace> trace) {
    if (!deferral->shouldDefer()) co_return true;
    recordTrace(trace, DiagnosticEventName::queryDeferred);
    const auto allowed = co_await WindowServerQueryDeferral::waitUntilAllowed(deferral);
    if (!allowed) co_return false;
    // Still deferring here means the wait gave up at its cap.
    recordTrace(trace, DiagnosticEventName::queryResumed,
                {{DiagnosticMetric::deferralStillActive, deferral->shouldDefer() ? 1.0 : 0.0}});
    co_return true;
}

// Not a coroutine itself: it picks the call and the failure and returns the shared coroutine's
// task. The call owns a reference to the client, which keeps the client alive while the read is
// queued.
Task<WindowServerInventoryResult> WindowServerInventoryWorker::inventory(
    std::shared_ptr<WindowServerInventoryWorker> worker, std::shared_ptr<WindowServerProviding> client,
    std::optional<WindowQueryDiagnosticTrace> trace, std::optional<WindowServerInventoryTiming> timing) {
    // Spelled out as a std::function so that the result type can be deduced from it; a bare lambda
    // would not match the template parameter.
    std::function<WindowServerInventory()> call = [client] { return client->inventory(); };
    return readOnWorker(std::move(worker), std::move(call), WindowServerClientError::inventoryFailed(),
                        std::move(trace), std::move(timing));
}

Task<WindowServerQueryResult> WindowServerInventoryWorker::query(std::shared_ptr<WindowServerInventoryWorker> worker,
                                                                 std::vector<std::uint32_t> windowIDs,
                                                                 std::shared_ptr<WindowServerProviding> client,
                                                                 std::optional<WindowQueryDiagnosticTrace> trace) {
    // Takes over the list of numbers, because the call runs later on the worker, when this
    // function's parameters are gone.
    std::function<std::vector<WindowServerRawWindow>()> call = [client, windowIDs = std::move(windowIDs)] {
        return client->query(windowIDs);
    };
    return readOnWorker(std::move(worker), std::move(call), WindowServerClientError::queryFailed(), std::move(trace),
                        std::nullopt);
}

}  // namespace vindrel
