/*
 * Runs three kinds of scheduled read, inventories, target queries and state batches, plus an
 * awaited activation query. A request passes through a debounce or queue where its kind has one,
 * then a spawned task awaits the worker and hands the answer to a callback. The tasks hold the
 * client and worker strongly but the coordinator weakly, so they must lock it again after the
 * wait. A delivery clears its running handle before the callback and starts queued work after it,
 * which lets a callback make new requests or call stop().
 */
#include "VindrelPlatform/Windowing/WindowServerRefreshCoordinator.hpp"

#include <utility>
#include <vector>

#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"

namespace vindrel {

std::shared_ptr<WindowServerRefreshCoordinator> WindowServerRefreshCoordinator::make(Callbacks callbacks,
                                                                                     Dependencies dependencies) {
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required
    // because the tasks and timers rely on weak_from_this().
    return std::shared_ptr<WindowServerRefreshCoordinator>(
        new WindowServerRefreshCoordinator(std::move(callbacks), std::move(dependencies)));
}

// The executor must not be null, since its clock is read here. The deferral gets that same clock
// so that its deadlines and the executor's sleeps measure the same time. A null traceSwitches
// falls back to the process-wide switches.
WindowServerRefreshCoordinator::WindowServerRefreshCoordinator(Callbacks callbacks, Dependencies dependencies)
    : callbacks_(std::move(callbacks)),
      executor_(dependencies.executor),
      traceSwitches_(dependencies.traceSwitches ? dependencies.traceSwitches
                                                : &RegistryActivationTraceSwitches::process()),
      queryDeferral_(WindowServerQueryDeferral::make(
          0.15, 0.25, [clock = &dependencies.executor->clock()] { return clock->now(); })),
      serialWorker_(std::move(dependencies.worker)) {}

// The epoch need not be raised here: weak pointers have already expired, so a task that resumes
// later fails to lock the coordinator and drops its answer.
WindowServerRefreshCoordinator::~WindowServerRefreshCoordinator() {
    inventoryDebounceTask_.cancel();
    stateDebounceTask_.cancel();
    inventoryTask_.cancel();
    stateQueryTask_.cancel();
    for (const auto& [windowID, task] : targetTasks_) task.cancel();
}

// Built on first use and kept across stop(), so the next client's calls run on the same serial
// worker and obey the same deferral.
std::shared_ptr<WindowServerInventoryWorker> WindowServerRefreshCoordinator::worker() {
    if (!worker_) {
        if (!serialWorker_) serialWorker_ = std::make_shared<SerialWorker>("Vindrel.WindowServerInventory");
        worker_ = std::make_shared<WindowServerInventoryWorker>(
            WindowServerInventoryWorker{serialWorker_, queryDeferral_, &executor_->clock()});
    }
    return worker_;
}

SpawnOptions WindowServerRefreshCoordinator::taskOptions(std::string label) const {
    // The owner is passed as a weak pointer, so the options do not keep the coordinator alive.
    return SpawnOptions{std::weak_ptr<const void>(weak_from_this()), std::move(label)};
}

std::optional<WindowServerInventoryTiming> WindowServerRefreshCoordinator::makeTiming(std::string reason,
                                                                                      TimeInterval delay) const {
    // Records whether a debounce and an inventory are active at this moment, so callers make the
    // timing before they cancel or replace either one.
    return WindowServerInventoryTiming::requested(std::move(reason), delay, inventoryDebounceTask_.isValid(),
                                                  inventoryTask_.isValid(), *traceSwitches_, executor_->clock());
}

// Inventories.

void WindowServerRefreshCoordinator::requestInventory(TimeInterval delay, std::string reason) {
    if (!client_) return;
    // Kept for hasInventoryDueWithin(): a request at 10.0 with a delay of 0.5 is due at 10.5,
    // which a question asked at 10.2 with a delay of 0.4 counts as covered.
    pendingInventoryDue_ = executor_->clock().now() + delay;
    auto timing = makeTiming(reason, delay);
    // The newest request wins.
    inventoryDebounceTask_.cancel();
    // A follow-up waiting behind a running inventory is dropped as well, because this newer
    // request will read at least as late a state.
    pendingInventoryReason_.reset();
    pendingInventoryTiming_ = timing;
    const std::uint64_t epoch = epoch_;
    inventoryDebounceTask_ = executor_->schedule(
        delay, [weak = weak_from_this(), epoch, reason = std::move(reason), timing = std::move(timing)] {
            auto self = weak.lock();
            // The epoch catches a timer that outlived a stop() while the coordinator itself is
            // still alive.
            if (!self || self->epoch_ != epoch) return;
            // Cleared before beginning, so isInventoryDebouncing() does not report a timer that
            // has already fired.
            self->inventoryDebounceTask_ = {};
            self->beginInventory(reason, timing);
        });
}

void WindowServerRefreshCoordinator::beginInventory(std::string reason,
                                                    std::optional<WindowServerInventoryTiming> timing) {
    if (!client_) return;
    if (inventoryTask_.isValid()) {
        // Only one reason waits behind the running inventory; a later one replaces it.
        pendingInventoryReason_ = std::move(reason);
        pendingInventoryTiming_ = timing;
        recordInventoryStage(timing, "waitingForInFlight");
        return;
    }
    recordInventoryStage(timing, "begin");
    const Uuid requestID = Uuid::random();
    // Stored before the spawn, so the identifier is in place however soon the task runs.
    inventoryRequestID_ = requestID;
    inventoryTask_ = spawn(*executor_,
                           runInventory(weak_from_this(), client_, worker(), std::move(timing), epoch_, requestID,
                                        std::move(reason)),
                           taskOptions("window-server inventory"));
}

Task<void> WindowServerRefreshCoordinator::runInventory(std::weak_ptr<WindowServerRefreshCoordinator> weak,
                                                        std::shared_ptr<WindowServerProviding> client,
                                                        std::shared_ptr<WindowServerInventoryWorker> worker,
                                                        std::optional<WindowServerInventoryTiming> timing,
                                                        std::uint64_t epoch, Uuid requestID, std::string reason) {
    // A task cancelled before its first step must not announce an inventory through
    // inventoryWillStart.
    if (currentStopToken().stop_requested()) co_return;
    recordInventoryStage(timing, "willStart");
    // The locked pointer lives just for this statement, so the coordinator is not kept alive
    // during the wait below.
    if (auto self = weak.lock(); self && self->callbacks_.inventoryWillStart) self->callbacks_.inventoryWillStart();
    auto trace = WindowQueryDiagnostics::shared().begin(WindowQueryDiagnosticKind::inventory);
    auto result = co_await WindowServerInventoryWorker::inventory(worker, client, trace, timing);
    // Recorded before the checks, so the trace also shows answers that are then dropped.
    recordInventoryStage(timing, "returned");
    auto self = weak.lock();
    // Cancellation alone is not relied on: the epoch rejects an answer from before a stop(), and
    // the identifier rejects one that is no longer the current inventory.
    if (!self || currentStopToken().stop_requested() || self->epoch_ != epoch ||
        self->inventoryRequestID_ != requestID)
        co_return;
    self->inventoryDelivered(result, reason, timing);
}

void WindowServerRefreshCoordinator::inventoryDelivered(const WindowServerInventoryResult& result,
                                                        const std::string& reason,
                                                        const std::optional<WindowServerInventoryTiming>& timing) {
    const std::uint64_t epoch = epoch_;
    // Cleared before the callback. Otherwise a request made inside it would find an inventory
    // still running and queue behind one that has finished.
    inventoryTask_ = {};
    inventoryRequestID_.reset();
    recordInventoryStage(timing, "callback");
    if (callbacks_.inventoryCompleted) callbacks_.inventoryCompleted(result, reason);
    recordInventoryStage(timing, "callbackFinished");
    // The callback may have stopped everything or begun the next inventory itself.
    if (epoch_ != epoch || inventoryTask_.isValid()) return;
    // The source inventory goes first and clears the queued reason, so one read serves both
    // requests. Without it, the queued reason starts the follow-up.
    if (hasPendingSourceInventory_) {
        beginSourceInventory(pendingSourceInventoryTiming_);
    } else if (pendingInventoryReason_) {
        // Emptied before beginning, so the same follow-up cannot start again after the next
        // delivery.
        auto next = std::exchange(pendingInventoryReason_, std::nullopt);
        auto nextTiming = std::exchange(pendingInventoryTiming_, std::nullopt);
        beginInventory(std::move(*next), std::move(nextTiming));
    }
}

void WindowServerRefreshCoordinator::requestSourceInventory() {
    if (!client_) return;
    auto timing = makeTiming(std::string(sourceInventoryReason), 0);
    // Several source requests made during one running inventory therefore lead to a single
    // follow-up.
    if (hasPendingSourceInventory_) {
        recordInventoryStage(timing, "sourceCoalesced");
        return;
    }
    // The running inventory may have read its windows before this request, so its result does not
    // count and a fresh one follows.
    if (inventoryTask_.isValid()) {
        hasPendingSourceInventory_ = true;
        pendingSourceInventoryTiming_ = timing;
        recordInventoryStage(timing, "waitingForInFlight");
        return;
    }
    beginSourceInventory(std::move(timing));
}

// The timing is taken by value because inventoryDelivered() passes the very member that is reset
// below. Both callers have made sure that no inventory is running, so beginInventory() starts this
// one instead of queueing it.
void WindowServerRefreshCoordinator::beginSourceInventory(std::optional<WindowServerInventoryTiming> timing) {
    // The source inventory stands for every debounced or queued request too.
    hasPendingSourceInventory_ = false;
    pendingSourceInventoryTiming_.reset();
    inventoryDebounceTask_.cancel();
    inventoryDebounceTask_ = {};
    pendingInventoryReason_.reset();
    pendingInventoryTiming_.reset();
    beginInventory(std::string(sourceInventoryReason), std::move(timing));
}

// Target queries.

void WindowServerRefreshCoordinator::requestTarget(std::uint32_t windowID, std::string reason) {
    if (!client_) return;
    // Queries for other windows go on; just the one with the same number is replaced.
    if (auto running = targetTasks_.find(windowID); running != targetTasks_.end()) {
        running->second.cancel();
        targetTasks_.erase(running);
    }
    const Uuid requestID = Uuid::random();
    // Overwriting the identifier makes the replaced task drop its answer, even if the worker had
    // already finished when it was cancelled.
    targetRequestIDs_.insert_or_assign(windowID, requestID);
    targetTasks_.insert_or_assign(
        windowID, spawn(*executor_,
                        runTarget(weak_from_this(), client_, worker(), epoch_, requestID, windowID, std::move(reason)),
                        taskOptions("window-server target query")));
}

Task<void> WindowServerRefreshCoordinator::runTarget(std::weak_ptr<WindowServerRefreshCoordinator> weak,
                                                     std::shared_ptr<WindowServerProviding> client,
                                                     std::shared_ptr<WindowServerInventoryWorker> worker,
                                                     std::uint64_t epoch, Uuid requestID, std::uint32_t windowID,
                                                     std::string reason) {
    auto trace = WindowQueryDiagnostics::shared().begin(WindowQueryDiagnosticKind::target);
    std::vector<std::uint32_t> windowIDs{windowID};
    auto result = co_await WindowServerInventoryWorker::query(worker, windowIDs, client, trace);
    auto self = weak.lock();
    if (!self || currentStopToken().stop_requested() || self->epoch_ != epoch) co_return;
    const auto current = self->targetRequestIDs_.find(windowID);
    // A missing identifier means cancelTarget() ran, and a different one means a newer request
    // took over. Neither may touch the entries below, which could belong to the newer task.
    if (current == self->targetRequestIDs_.end() || current->second != requestID) co_return;
    // Both entries go before the callback, so it can request the same window again without having
    // its new entries erased afterwards.
    self->targetTasks_.erase(windowID);
    self->targetRequestIDs_.erase(current);
    if (self->callbacks_.targetCompleted) self->callbacks_.targetCompleted(result, windowID, reason);
}

Task<std::optional<WindowServerQueryResult>> WindowServerRefreshCoordinator::queryActivationTarget(
    std::uint32_t windowID) {
    return runActivationTarget(weak_from_this(), windowID);
}

Task<std::optional<WindowServerQueryResult>> WindowServerRefreshCoordinator::runActivationTarget(
    std::weak_ptr<WindowServerRefreshCoordinator> weak, std::uint32_t windowID) {
    auto self = weak.lock();
    if (!self || !self->client_) co_return std::nullopt;
    auto trace = WindowQueryDiagnostics::shared().begin(WindowQueryDiagnosticKind::activation);
    // Taken before the wait and compared after it, so an answer read through a client that stop()
    // has dropped comes back as none.
    const std::uint64_t epoch = self->epoch_;
    auto worker = self->worker();
    auto client = self->client_;
    // The query does not keep the coordinator alive.
    self.reset();
    std::vector<std::uint32_t> windowIDs{windowID};
    // This query has no entry in targetTasks_, so requestTarget() and cancelTarget() for the same
    // window leave it running.
    auto result = co_await WindowServerInventoryWorker::query(worker, windowIDs, client, trace);
    if (currentStopToken().stop_requested()) co_return std::nullopt;
    self = weak.lock();
    if (!self || self->epoch_ != epoch) co_return std::nullopt;
    co_return std::optional<WindowServerQueryResult>(std::move(result));
}

void WindowServerRefreshCoordinator::forgetWindow(std::uint32_t windowID) {
    cancelTarget(windowID);
    // Without this the next batch would still ask about the window.
    pendingStateTargets_.erase(windowID);
}

void WindowServerRefreshCoordinator::cancelTarget(std::uint32_t windowID) {
    if (auto running = targetTasks_.find(windowID); running != targetTasks_.end()) {
        running->second.cancel();
        targetTasks_.erase(running);
    }
    // Removing the identifier too makes an answer already on its way fail the lookup in
    // runTarget().
    targetRequestIDs_.erase(windowID);
}

// Window-state batches.

void WindowServerRefreshCoordinator::requestState(std::uint32_t windowID, WindowNodeID nodeID) {
    if (!client_) return;
    pendingStateTargets_.insert_or_assign(windowID, nodeID);
    // While a batch query runs, the entry waits for the batch after it.
    if (!stateQueryTask_.isValid()) scheduleStateBatch();
}

void WindowServerRefreshCoordinator::scheduleStateBatch() {
    // Each new request restarts the wait: requests at 0 and 40 ms give one batch at 100 ms.
    stateDebounceTask_.cancel();
    const std::uint64_t epoch = epoch_;
    stateDebounceTask_ = executor_->schedule(stateBatchDelay, [weak = weak_from_this(), epoch] {
        auto self = weak.lock();
        if (!self || self->epoch_ != epoch) return;
        self->stateDebounceTask_ = {};
        self->beginStateBatch();
    });
}

void WindowServerRefreshCoordinator::beginStateBatch() {
    // The map can be empty by now, as forgetWindow() may have removed the last entry during the
    // wait.
    if (!client_ || stateQueryTask_.isValid() || pendingStateTargets_.empty()) return;
    // The task takes its own copy of the targets, and requests that arrive while it runs collect
    // in the emptied map.
    auto targets = std::exchange(pendingStateTargets_, {});
    stateQueryTask_ = spawn(*executor_, runStateBatch(weak_from_this(), client_, worker(), epoch_, std::move(targets)),
                            taskOptions("window-server state batch"));
}

Task<void> WindowServerRefreshCoordinator::runStateBatch(std::weak_ptr<WindowServerRefreshCoordinator> weak,
                                                         std::shared_ptr<WindowServerProviding> client,
                                                         std::shared_ptr<WindowServerInventoryWorker> worker,
                                                         std::uint64_t epoch,
                                                         std::map<std::uint32_t, WindowNodeID> targets) {
    auto trace = WindowQueryDiagnostics::shared().begin(WindowQueryDiagnosticKind::state);
    // The map keeps its window numbers in ascending order.
    std::vector<std::uint32_t> windowIDs;
    windowIDs.reserve(targets.size());
    for (const auto& [windowID, nodeID] : targets) windowIDs.push_back(windowID);
    auto result = co_await WindowServerInventoryWorker::query(worker, windowIDs, client, trace);
    auto self = weak.lock();
    // No request identifier is needed here: one batch runs at a time, and it is given up early
    // just by stop(), which raises the epoch, or by destruction.
    if (!self || currentStopToken().stop_requested() || self->epoch_ != epoch) co_return;
    self->stateDelivered(result, targets);
}

void WindowServerRefreshCoordinator::stateDelivered(const WindowServerQueryResult& result,
                                                    const std::map<std::uint32_t, WindowNodeID>& targets) {
    const std::uint64_t epoch = epoch_;
    // Cleared before the callback, so a requestState() made inside it can schedule the next batch
    // at once.
    stateQueryTask_ = {};
    if (callbacks_.stateCompleted) callbacks_.stateCompleted(result, targets);
    // After a stop() inside the callback, or if another batch already runs, there is nothing to
    // schedule here.
    if (epoch_ != epoch || stateQueryTask_.isValid()) return;
    // Picks up the windows that requestState() stored without a timer while the query ran.
    if (!pendingStateTargets_.empty()) scheduleStateBatch();
}

// Stopping.

void WindowServerRefreshCoordinator::stop() {
    // Running tasks carry the old number, so their answers are refused even where cancellation
    // comes too late. The number is not set back, which keeps them refused after a new client is
    // installed.
    ++epoch_;
    // Requests now return at once until setClient() is called. Tasks under way hold their own
    // reference, so the client stays alive until they finish.
    client_.reset();
    inventoryDebounceTask_.cancel();
    inventoryDebounceTask_ = {};
    inventoryTask_.cancel();
    inventoryTask_ = {};
    inventoryRequestID_.reset();
    pendingInventoryReason_.reset();
    pendingInventoryTiming_.reset();
    hasPendingSourceInventory_ = false;
    pendingSourceInventoryTiming_.reset();
    for (const auto& [windowID, task] : targetTasks_) task.cancel();
    targetTasks_.clear();
    targetRequestIDs_.clear();
    stateDebounceTask_.cancel();
    stateDebounceTask_ = {};
    stateQueryTask_.cancel();
    stateQueryTask_ = {};
    // Cleared so that the next client's first batch does not ask about windows gathered for this
    // one.
    pendingStateTargets_.clear();
}

}  // namespace vindrel
