#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryEvent.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryMutation.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryState.hpp"
#include "VindrelCore/Domain/Windowing/WindowSnapshotCache.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/Windowing/RegistryFrontmostFallbackPermit.hpp"

namespace vindrel {

// Owns the application's one registry state and what follows from changing it: applying sequenced events,
// publishing snapshots to observers (at once, or coalesced 16 ms later), the snapshot cache with its open
// switcher sessions, the activity ledger (loaded at start, saved 0.4 s after its last change) and the
// frontmost-fallback permits. Main thread only, except the ledger writes, which run on the persistence worker.
class WindowRegistryStateStore : public std::enable_shared_from_this<WindowRegistryStateStore> {
public:
    using Observer = std::function<void(const WindowIndexSnapshot&)>;

    static constexpr TimeInterval publishCoalescingDelay = 0.016;
    static constexpr TimeInterval ledgerPersistenceDelay = 0.4;

    struct Dependencies {
        ApplicationPaths paths;
        // Runs the delays; its clock dates the snapshots.
        std::shared_ptr<MainExecutor> executor;
        // Where every ledger write runs, one at a time: the history files' writer unless a test gives its own.
        SerialWorker* persistenceWorker = nullptr;
        std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared();
        UuidGenerator uuidGenerator = randomUuidGenerator();
    };

    // Loads the ledger; an unreadable one is logged and replaced by the empty ledger.
    static std::shared_ptr<WindowRegistryStateStore> create(Dependencies dependencies);

    WindowRegistryStateStore(const WindowRegistryStateStore&) = delete;
    WindowRegistryStateStore& operator=(const WindowRegistryStateStore&) = delete;

    const ApplicationPaths& paths() const { return paths_; }
    const WindowRegistryState& state() const { return state_; }
    const WindowSnapshotCache& cache() const { return cache_; }
    bool hasPendingPublish() const { return publishTask_.isValid(); }
    bool hasPendingLedgerSave() const { return persistenceTask_ != nullptr; }

    // Applies the event; when it changed something: revokes permits whose layout changed, schedules the
    // ledger save when the ledger changed, and publishes at once or coalesced.
    WindowRegistryMutation apply(const WindowRegistryEvent& event, bool publishesImmediately);
    // The next event sequence; wraps to 0 after the largest value.
    std::uint64_t nextSequence();
    void publishNow();
    // Opens a switcher session; the first one refreshes the cache from the state.
    WindowIndexSnapshot beginSession();
    void endSession();
    void abortSessionsAndPublish();
    // Drops pending work and saves the ledger now, on the persistence worker, waiting for it.
    void stopAndPersist();
    // The registry still holds exactly that window: same node, process instance and window number.
    bool containsWindow(const WindowIdentity& identity) const;
    std::shared_ptr<RegistryFrontmostFallbackPermit> issueFrontmostFallbackPermit(std::int32_t processIdentifier);
    void revokeFrontmostFallbackPermits();
    // The observer is not called at once.
    Uuid observe(Observer observer);
    void removeObserver(const std::optional<Uuid>& token);

private:
    struct SpaceLayout {
        std::unordered_map<WindowNodeID, std::set<std::uint64_t>> windowSpaceIDs;
        std::set<std::uint64_t> currentSpaceIDs;
        bool operator==(const SpaceLayout&) const = default;
    };
    struct FallbackPermitWatch {
        std::shared_ptr<RegistryFrontmostFallbackPermit> permit;
        std::int32_t processIdentifier;
        SpaceLayout layout;
    };
    // One delayed save: cancelled as a whole, also after it was handed to the worker.
    struct PersistenceTask {
        ScheduledWork delay;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
        void cancel() const {
            cancelled->store(true);
            delay.cancel();
        }
    };

    explicit WindowRegistryStateStore(Dependencies dependencies);

    void schedulePublish();
    void scheduleLedgerPersistence();
    void cancelPersistence();
    WindowIndexSnapshot freshSnapshot() const;
    void notifyObservers(const WindowIndexSnapshot& snapshot);
    SpaceLayout spaceLayout(std::int32_t processIdentifier) const;
    void revokeFallbackPermitsWithChangedLayout();

    ApplicationPaths paths_;
    std::shared_ptr<MainExecutor> executor_;
    SerialWorker* persistenceWorker_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
    UuidGenerator uuidGenerator_;
    WindowRegistryState state_;
    WindowSnapshotCache cache_;
    std::map<Uuid, Observer> observers_;
    ScheduledWork publishTask_;
    std::shared_ptr<PersistenceTask> persistenceTask_;
    std::uint64_t sequence_;
    std::vector<FallbackPermitWatch> fallbackPermitWatches_;
};

}  // namespace vindrel
