#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"
#include "VindrelPlatform/Windowing/WindowServerInventoryTiming.hpp"
#include "VindrelPlatform/Windowing/WindowServerInventoryWorker.hpp"
#include "VindrelPlatform/Windowing/WindowServerProviding.hpp"
#include "VindrelPlatform/Windowing/WindowServerQueryDeferral.hpp"

namespace vindrel {

// The one place that schedules reads of the window server for the registry: debounced full inventories (the
// newest request wins, one at a time, at most one follow-up queued), a source inventory for the switcher that
// jumps that queue, per-window target queries (the newest per window wins), window-state queries gathered for
// 60 ms into one batch, and an awaited activation-target query. Every blocking call runs on the inventory
// worker; results come back on the main thread through the callbacks. `stop()` raises the epoch, and each task
// compares the epoch and its request identifier when the worker answers, so nothing stopped or replaced ever
// reaches a callback. Main thread only.
class WindowServerRefreshCoordinator : public std::enable_shared_from_this<WindowServerRefreshCoordinator> {
public:
    using InventoryCompleted = std::function<void(const WindowServerInventoryResult&, const std::string& reason)>;
    using TargetCompleted =
        std::function<void(const WindowServerQueryResult&, std::uint32_t windowID, const std::string& reason)>;
    using StateCompleted =
        std::function<void(const WindowServerQueryResult&, const std::map<std::uint32_t, WindowNodeID>& targets)>;

    static constexpr TimeInterval stateBatchDelay = 0.060;
    static constexpr std::string_view sourceInventoryReason = "switcher-source-context";

    struct Callbacks {
        // Just before the worker is asked for an inventory.
        std::function<void()> inventoryWillStart;
        InventoryCompleted inventoryCompleted;
        TargetCompleted targetCompleted;
        StateCompleted stateCompleted;
    };

    struct Dependencies {
        // Runs every wait and task; its clock is the deferral's and the timings' uptime. Must outlive the
        // coordinator and its tasks.
        MainExecutor* executor = nullptr;
        // Where the blocking calls run; none: a worker thread of its own, made on first use.
        std::shared_ptr<SerialWorker> worker;
        const RegistryActivationTraceSwitches* traceSwitches = &RegistryActivationTraceSwitches::process();
    };

    static std::shared_ptr<WindowServerRefreshCoordinator> make(Callbacks callbacks, Dependencies dependencies);
    ~WindowServerRefreshCoordinator();
    WindowServerRefreshCoordinator(const WindowServerRefreshCoordinator&) = delete;
    WindowServerRefreshCoordinator& operator=(const WindowServerRefreshCoordinator&) = delete;

    // Nothing is requested without a client. A new client is installed by `stop()` and then this.
    void setClient(std::shared_ptr<WindowServerProviding> client) { client_ = std::move(client); }
    const std::shared_ptr<WindowServerProviding>& client() const { return client_; }
    // Taken by the registry service for an animating panel; shared with the worker.
    const std::shared_ptr<WindowServerQueryDeferral>& queryDeferral() const { return queryDeferral_; }

    // An inventory after `delay`, unless a newer request comes first. A zero delay still begins on a later turn.
    void requestInventory(TimeInterval delay, std::string reason);
    // An inventory for the switcher's source preparation; it absorbs every debounced or queued inventory.
    void requestSourceInventory();
    // Queries one window; a newer request for the same window replaces a running one.
    void requestTarget(std::uint32_t windowID, std::string reason);
    // An awaited query of one window. None without a client, when the awaiting task was cancelled, or when the
    // coordinator stopped meanwhile.
    Task<std::optional<WindowServerQueryResult>> queryActivationTarget(std::uint32_t windowID);
    // Drops every pending read of a window that left the registry; a batch already sent is not touched.
    void forgetWindow(std::uint32_t windowID);
    // Drops the window's target query only; its place in the next state batch stays.
    void cancelTarget(std::uint32_t windowID);
    // The window's current state in the next batch; a later request for the same window replaces the node.
    void requestState(std::uint32_t windowID, WindowNodeID nodeID);
    // Cancels everything and forgets the client.
    void stop();

    std::uint64_t epoch() const { return epoch_; }
    bool isInventoryRunning() const { return inventoryTask_.isValid(); }
    bool isInventoryDebouncing() const { return inventoryDebounceTask_.isValid(); }
    // Whether an inventory not begun yet is due within `delay` from now: it reads what a request made now would.
    bool hasInventoryDueWithin(TimeInterval delay) const {
        return inventoryDebounceTask_.isValid() && pendingInventoryDue_ <= executor_->clock().now() + delay;
    }
    // The worker that runs the blocking calls (made now when it does not exist yet).
    SerialWorker& serialWorker() { return *worker()->serial; }

private:
    explicit WindowServerRefreshCoordinator(Callbacks callbacks, Dependencies dependencies);

    std::shared_ptr<WindowServerInventoryWorker> worker();
    void beginInventory(std::string reason, std::optional<WindowServerInventoryTiming> timing);
    void beginSourceInventory(std::optional<WindowServerInventoryTiming> timing);
    void inventoryDelivered(const WindowServerInventoryResult& result, const std::string& reason,
                            const std::optional<WindowServerInventoryTiming>& timing);
    void scheduleStateBatch();
    void beginStateBatch();
    void stateDelivered(const WindowServerQueryResult& result, const std::map<std::uint32_t, WindowNodeID>& targets);
    std::optional<WindowServerInventoryTiming> makeTiming(std::string reason, TimeInterval delay) const;

    static Task<void> runInventory(std::weak_ptr<WindowServerRefreshCoordinator> weak,
                                   std::shared_ptr<WindowServerProviding> client,
                                   std::shared_ptr<WindowServerInventoryWorker> worker,
                                   std::optional<WindowServerInventoryTiming> timing, std::uint64_t epoch, Uuid requestID,
                                   std::string reason);
    static Task<void> runTarget(std::weak_ptr<WindowServerRefreshCoordinator> weak,
                                std::shared_ptr<WindowServerProviding> client,
                                std::shared_ptr<WindowServerInventoryWorker> worker, std::uint64_t epoch,
                                Uuid requestID, std::uint32_t windowID, std::string reason);
    static Task<void> runStateBatch(std::weak_ptr<WindowServerRefreshCoordinator> weak,
                                    std::shared_ptr<WindowServerProviding> client,
                                    std::shared_ptr<WindowServerInventoryWorker> worker, std::uint64_t epoch,
                                    std::map<std::uint32_t, WindowNodeID> targets);
    static Task<std::optional<WindowServerQueryResult>> runActivationTarget(
        std::weak_ptr<WindowServerRefreshCoordinator> weak, std::uint32_t windowID);

    SpawnOptions taskOptions(std::string label) const;

    Callbacks callbacks_;
    MainExecutor* executor_;
    const RegistryActivationTraceSwitches* traceSwitches_;
    std::shared_ptr<WindowServerQueryDeferral> queryDeferral_;
    std::shared_ptr<SerialWorker> serialWorker_;
    std::shared_ptr<WindowServerInventoryWorker> worker_;
    std::shared_ptr<WindowServerProviding> client_;
    std::uint64_t epoch_ = 0;
    ScheduledWork inventoryDebounceTask_;
    // When the inventory the debounce holds is due.
    TimeInterval pendingInventoryDue_ = 0;
    TaskHandle<void> inventoryTask_;
    std::optional<Uuid> inventoryRequestID_;
    std::optional<std::string> pendingInventoryReason_;
    bool hasPendingSourceInventory_ = false;
    std::optional<WindowServerInventoryTiming> pendingSourceInventoryTiming_;
    std::optional<WindowServerInventoryTiming> pendingInventoryTiming_;
    std::map<std::uint32_t, TaskHandle<void>> targetTasks_;
    std::map<std::uint32_t, Uuid> targetRequestIDs_;
    ScheduledWork stateDebounceTask_;
    TaskHandle<void> stateQueryTask_;
    std::map<std::uint32_t, WindowNodeID> pendingStateTargets_;
};

}  // namespace vindrel
