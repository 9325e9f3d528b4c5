#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/History/WindowActivityLedger.hpp"
#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"
#include "VindrelCore/Domain/Models/SpaceInfo.hpp"
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryTombstones.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryEvent.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryMutation.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistrySnapshot.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindow.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// The one model of running applications and their windows. Sequenced events are folded in one
// at a time by `apply`; an event is stale against a stored stamp when its sequence is strictly
// smaller, and a stale or rejected event is answered with the unchanged mutation. Pure data: no
// clock and no platform call; fresh node identifiers come from the injected generator. A value:
// copying it copies every map.
class WindowRegistryState {
public:
    // Kept in the ledger after each recorded focus.
    static constexpr std::int64_t activityLedgerLimit = WindowActivityLedger::keptEntries;

    explicit WindowRegistryState(WindowActivityLedger activityLedger,
                                 UuidGenerator uuidGenerator = randomUuidGenerator());

    // Counts the events that changed the state; wraps past the largest value.
    std::uint64_t generation() const { return generation_; }
    // The highest event sequence seen, rejected events included.
    std::uint64_t latestEventSequence() const { return latestEventSequence_; }
    const WindowActivityLedger& activityLedger() const { return activityLedger_; }
    const std::optional<WindowNodeID>& currentFocusedNodeID() const { return currentFocusedNodeID_; }
    std::optional<std::int32_t> currentFrontmostProcessIdentifier() const {
        return currentFrontmostProcessIdentifier_;
    }

    // Read-only views for callers that need a few fields of many windows without a whole snapshot.
    const std::unordered_map<WindowNodeID, WindowRegistryWindow>& windows() const { return windowsByNodeID_; }
    const std::set<std::uint64_t>& currentSpaceIDs() const { return currentSpaceIDs_; }
    // What a snapshot would report, without building one.
    const WindowEngineStatus& windowEngineStatus() const { return windowEngineStatus_; }

    std::optional<WindowNodeID> nodeID(const NativeWindowKey& key) const;
    std::optional<WindowRegistryWindow> window(const WindowNodeID& nodeID) const;
    // Every process instance the state knows: of its applications and of its windows.
    std::unordered_set<ProcessInstanceID> allProcessInstanceIDs() const;
    std::unordered_set<ProcessInstanceID> processInstanceIDs(std::int32_t processIdentifier) const;

    // Records the event's sequence, applies the rule for its kind and counts a change.
    WindowRegistryMutation apply(const WindowRegistryEvent& event);

    // Applications latest launch first; windows most recently focused first, then latest seen,
    // then by node identifier.
    WindowRegistrySnapshot snapshot(Date generatedAt) const;

    // Called when a producer breaks a promise the rules rely on (the breach is logged as well).
    // The default handler is a debug assertion; the previous handler is returned.
    using ProducerContractHandler = std::function<void(std::string_view)>;
    static ProducerContractHandler setProducerContractHandler(ProducerContractHandler handler);

private:
    friend struct WindowRegistryStateInspector;  // tests read the private stamps through it

    // Membership.
    WindowRegistryMutation upsertApplication(const ProcessInstanceID& id, const ApplicationRecord& application,
                                             std::uint64_t sequence);
    WindowRegistryMutation removeProcess(const ProcessInstanceID& id, std::uint64_t sequence);
    WindowRegistryMutation reconcileRunningProcesses(const std::unordered_set<ProcessInstanceID>& running,
                                                     std::uint64_t sequence);
    // The ledger's focus of each native key, for an inventory's many upserts (the ledger does not
    // change while they run).
    using LedgerFocusIndex = std::unordered_map<NativeWindowKey, WindowActivityEntry>;
    WindowRegistryMutation upsertWindow(const WindowRegistryWindowSeed& seed, std::uint64_t sequence,
                                        bool replacesSpaceIDs, const LedgerFocusIndex* ledgerIndex = nullptr);
    static void mergeFocus(std::optional<std::uint64_t> sequence, std::optional<Date> date,
                           WindowRegistryWindow& window);
    WindowRegistryMutation updateMetadata(const WindowRegistryEvent::WindowMetadataUpdated& update,
                                          std::uint64_t sequence);
    WindowRegistryMutation removeWindow(const ProcessInstanceID& processInstanceID,
                                        std::optional<std::int64_t> nativeWindowNumber,
                                        std::optional<WindowNodeID> nodeID, std::uint64_t sequence);
    WindowRegistryMutation endWindowLifecycle(const WindowRegistryEvent::WindowLifecycleEnded& end,
                                              std::uint64_t sequence);
    WindowRegistryMutation reconcileProcessWindows(const ProcessInstanceID& id,
                                                   const std::unordered_set<WindowNodeID>& retainedNodeIDs,
                                                   std::uint64_t sequence);
    // The same over windows already known to belong to the process, for rules that reconcile many.
    WindowRegistryMutation removeWindowsNotRetained(const ProcessInstanceID& id, const std::vector<WindowNodeID>& nodes,
                                                    const std::unordered_set<WindowNodeID>& retainedNodeIDs,
                                                    std::uint64_t sequence);
    std::unordered_map<ProcessInstanceID, std::vector<WindowNodeID>> windowNodesByProcess() const;

    // Focus, environment, inventory and engine status.
    WindowRegistryMutation changeFrontmostProcess(std::optional<std::int32_t> processIdentifier);
    WindowRegistryMutation focusWindow(const WindowRegistryWindowSeed& seed, Date observedAt, std::uint64_t sequence,
                                       bool recordsActivity);
    bool recoverMergedActivityIfNeeded(const WindowRegistryWindow& window, bool recordsActivity);
    WindowRegistryMutation endProvisionalFocus(const WindowRegistryEvent::ProvisionalFocusEnded& ended);
    WindowRegistryMutation updateEnvironment(const WindowRegistryEvent::Environment& environment);
    WindowRegistryMutation reconcileInventory(const WindowRegistryEvent::InventoryReconciled& inventory,
                                              std::uint64_t sequence);
    WindowRegistryMutation updateWindowEngineStatus(const WindowEngineStatus& status, bool clearsWindows,
                                                    std::uint64_t sequence);
    static bool applicationOrder(const ApplicationRecord& a, const ApplicationRecord& b);
    bool isProcessRemovalNewer(const ProcessInstanceID& id, std::uint64_t sequence) const;

    std::unordered_map<ProcessInstanceID, ApplicationRecord> applications_;
    std::unordered_map<ProcessInstanceID, std::uint64_t> applicationSequence_;
    std::unordered_map<WindowNodeID, WindowRegistryWindow> windowsByNodeID_;
    std::unordered_map<NativeWindowKey, WindowNodeID> nodeIDByNativeKey_;
    // Bounded: one window opened and closed after another must not grow the state for ever.
    WindowRegistryTombstones<WindowNodeID> nodeTombstones_;
    WindowRegistryTombstones<NativeWindowKey> nativeTombstones_;
    // Bounded too: every exited process with windows leaves one stamp.
    WindowRegistryTombstones<ProcessInstanceID> processTombstones_;
    std::uint64_t currentFocusSequence_ = 0;
    std::vector<DisplayInfo> displays_;
    std::set<std::uint64_t> currentSpaceIDs_;
    std::vector<SpaceInfo> spaces_;
    bool accessibilityTrusted_ = false;
    bool nativeWindowIdentityAvailable_ = false;
    WindowEngineStatus windowEngineStatus_ = WindowEngineStatus::starting();
    std::uint64_t generation_ = 0;
    std::uint64_t latestEventSequence_ = 0;
    WindowActivityLedger activityLedger_;
    std::optional<WindowNodeID> currentFocusedNodeID_;
    std::optional<std::int32_t> currentFrontmostProcessIdentifier_;
    UuidGenerator uuidGenerator_;
};

}  // namespace vindrel
