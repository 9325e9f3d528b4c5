#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowLivenessCoordinator.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowTitleObserver.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryStateStore.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataCandidate.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataEnriching.hpp"

namespace vindrel {

// Keeps the registry's window-server windows furnished with Accessibility metadata: title, role, subrole,
// presentation state and the bound element of each window. One enrichment per process at a time, installed
// as metadata events; unmatched windows are retried after 150, 450 and 1200 ms; titles are followed through
// change notifications; and it owns the liveness coordinator that tells a closed window from a hidden one.
// Every operation returns at once; the work happens in tasks that hold the coordinator weakly and check their
// process's request identity, the engine and the desktops when they resume. Main thread only.
class WindowServerMetadataCoordinator : public std::enable_shared_from_this<WindowServerMetadataCoordinator> {
public:
    // Reads one window's title on an executor thread; none when it failed.
    using ReadTitle = std::function<std::optional<std::string>(const RegistryAXElement&, const RegistryAXCancellation&)>;
    using EligibilityChanged = std::function<void(const WindowNodeID&, WindowActivationCancellationReason)>;
    using RefreshLivenessNativeState = std::function<Task<RegistryNativeWindowPresence>(WindowNodeID, NativeWindowKey)>;

    // Delays before the first, second and third retry of unmatched windows.
    static constexpr std::array<TimeInterval, 3> retryDelays{0.150, 0.450, 1.200};

    struct Dependencies {
        std::shared_ptr<WindowRegistryStateStore> stateStore;
        std::shared_ptr<WindowServerMetadataEnriching> enricher;
        NativeWindowIDProvider provider;
        // Handed to the liveness coordinator; empty: `enricher`.
        std::shared_ptr<WindowServerMetadataEnriching> livenessEnricher;
        // Empty: `defaultReadTitle` over `accessibility`.
        ReadTitle readTitle;
        std::shared_ptr<AccessibilityInterface> accessibility;
        // Runs every task and retry delay. Must outlive the coordinator and its work, as must the executors.
        MainExecutor* executor = nullptr;
        // "Vindrel.AXTitles": the title reads.
        RegistryBlockingAXExecutor* titleExecutor = nullptr;
        // "Vindrel.AXTitleSubscriptions": the title observer's registrations.
        RegistryBlockingAXExecutor* titleSubscriptionExecutor = nullptr;
        // "Vindrel.AXLiveness": the liveness coordinator's destruction reads.
        RegistryBlockingAXExecutor* livenessExecutor = nullptr;
        const RegistryActivationTraceSwitches* traceSwitches = &RegistryActivationTraceSwitches::process();
    };

    static std::shared_ptr<WindowServerMetadataCoordinator> make(Dependencies dependencies);
    ~WindowServerMetadataCoordinator();
    WindowServerMetadataCoordinator(const WindowServerMetadataCoordinator&) = delete;
    WindowServerMetadataCoordinator& operator=(const WindowServerMetadataCoordinator&) = delete;

    // Copies "AXTitle": its text; "" when the window has none; none when the read failed or was cancelled.
    static ReadTitle defaultReadTitle(std::shared_ptr<AccessibilityInterface> accessibility);

    // Told when a window becomes closed or unavailable for activation (nothing by default).
    void setActivationEligibilityChanged(EligibilityChanged handler) { activationEligibilityChanged_ = std::move(handler); }
    // Asks the window server whether a window still exists (unknown by default).
    void setRefreshLivenessNativeState(RefreshLivenessNativeState handler) {
        refreshLivenessNativeState_ = std::move(handler);
    }

    // Takes the candidates of an installed inventory: all of them with `allowsRemoval`, else an update of the
    // processes they name. Schedules enrichment, follows titles and resumes held-back liveness checks.
    void reconcile(const std::vector<WindowServerMetadataCandidate>& candidates, bool allowsRemoval,
                   bool isSpaceTransitioning);
    // The installed record, whose element is the one bound to the window's node.
    const WindowServerAXMetadata* metadata(const NativeWindowKey& key) const;
    // Stops pending enrichment and retries and raises the desktop generation.
    void beginSpaceTransition();
    // Reads the process again unless its candidates are all verified.
    void applicationActivated(std::int32_t processIdentifier);
    void forget(const NativeWindowKey& key);
    void forgetProcess(std::int32_t processIdentifier);
    // Cancels all work; candidates and metadata stay.
    void cancelAll();
    // Cancels all work and clears the data; the desktop generation stays.
    void reset();
    // Starts or queues a title read of one node.
    void titleChanged(const WindowNodeID& node);
    // Made on first use, never replaced.
    const std::shared_ptr<RegistryWindowLivenessCoordinator>& liveness();

    // What the coordinator holds, for its callers and tests.
    const std::map<std::int32_t, std::vector<WindowServerMetadataCandidate>>& candidatesByPID() const {
        return candidatesByPID_;
    }
    const std::unordered_map<NativeWindowKey, WindowServerAXMetadata>& metadataByNativeKey() const {
        return metadataByNativeKey_;
    }
    const std::map<std::int32_t, std::unordered_set<WindowNodeID>>& verifiedNodesByPID() const {
        return verifiedNodesByPID_;
    }
    // The pending enrichment of a process.
    std::optional<WindowServerMetadataRequest> pendingRequest(std::int32_t processIdentifier) const;
    bool hasRetry(std::int32_t processIdentifier) const { return retryTasks_.contains(processIdentifier); }
    std::int64_t retryCount(const WindowNodeID& node) const;
    bool isReadingTitle(const WindowNodeID& node) const { return titleTasks_.contains(node); }
    bool isTitlePending(const WindowNodeID& node) const { return pendingTitles_.contains(node); }
    // No enrichment, title subscription or title read is under way.
    bool isIdle() const {
        return requestsByPID_.empty() && titleTasks_.empty() && pendingTitles_.empty() &&
               !(titleObserver_ && titleObserver_->isRegisteringAny());
    }
    bool isSpaceTransitioning() const { return isSpaceTransitioning_; }
    std::uint64_t spaceGeneration() const { return spaceGeneration_; }
    // The title observer, once made.
    const std::shared_ptr<RegistryWindowTitleObserver>& titleObserverIfMade() const { return titleObserver_; }

    // Installs one enrichment answer for the candidates (no publication when nothing changed). Exposed for
    // the benchmarks; the enrichment tasks call it.
    void installMetadata(const WindowServerMetadataEnrichmentResult& result,
                         const std::vector<WindowServerMetadataCandidate>& candidates,
                         const std::unordered_map<WindowNodeID, std::uint64_t>& titleRevisions,
                         const std::set<std::uint64_t>& currentSpaceIDs);

private:
    struct Request {
        Uuid identity;
        WindowServerMetadataRequest request;
        std::unordered_set<WindowNodeID> nodes;
        std::set<std::uint64_t> currentSpaceIDs;
        std::unordered_map<WindowNodeID, std::set<std::uint64_t>> memberships;
        TaskHandle<void> task;
    };
    using Candidates = std::vector<WindowServerMetadataCandidate>;
    using Memberships = std::unordered_map<WindowNodeID, std::set<std::uint64_t>>;

    explicit WindowServerMetadataCoordinator(Dependencies dependencies);

    bool isCurrent(const WindowServerMetadataCandidate& candidate) const;
    bool engineReady() const;
    const WindowRegistryWindow* registryWindow(const WindowNodeID& node) const;
    void cancel(std::int32_t processIdentifier);

    // Enrichment.
    void schedule(const Candidates& candidates, bool reconcilesAllProcesses);
    bool needsRead(const WindowServerMetadataCandidate& candidate, std::size_t currentCount) const;
    static Memberships spaceMemberships(const Candidates& candidates);
    std::unordered_map<WindowNodeID, std::uint64_t> titleRevisions(const Candidates& candidates) const;
    void scheduleRetry(const Candidates& candidates, const WindowServerMetadataEnrichmentResult& result);
    void retryFired(std::int32_t processIdentifier);
    static Task<void> runEnrichment(std::weak_ptr<WindowServerMetadataCoordinator> weak,
                                    std::shared_ptr<WindowServerMetadataEnriching> enricher,
                                    NativeWindowIDProvider provider, WindowServerMetadataRequest request,
                                    std::int32_t processIdentifier, Uuid identity, Candidates candidates,
                                    std::set<std::uint64_t> currentSpaceIDs,
                                    std::unordered_map<WindowNodeID, std::uint64_t> titleRevisions);
    void enrichmentAnswered(const WindowServerMetadataEnrichmentResult& result, std::int32_t processIdentifier,
                            const Uuid& identity, const Candidates& candidates,
                            const std::set<std::uint64_t>& currentSpaceIDs,
                            const std::unordered_map<WindowNodeID, std::uint64_t>& titleRevisions);

    // Titles.
    RegistryWindowTitleObserver& titleObserver();
    void updateTitleSubscriptions();
    static Task<void> runTitleRead(std::weak_ptr<WindowServerMetadataCoordinator> weak,
                                   RegistryBlockingAXExecutor* titleExecutor, ReadTitle readTitle, NativeWindowKey key,
                                   RegistryAXElementRef element, WindowNodeID node, std::uint64_t titleRevision);
    void titleRead(const std::optional<std::string>& title, const NativeWindowKey& key, const WindowNodeID& node,
                   std::uint64_t titleRevision);

    // Liveness.
    void adoptReboundMetadata(const WindowServerAXMetadata& metadata, const WindowNodeID& node,
                              const NativeWindowKey& key);
    void confirmClosed(const WindowNodeID& node);

    SpawnOptions taskOptions(std::string label) const;

    std::shared_ptr<WindowRegistryStateStore> stateStore_;
    std::shared_ptr<WindowServerMetadataEnriching> enricher_;
    std::shared_ptr<WindowServerMetadataEnriching> livenessEnricher_;
    NativeWindowIDProvider provider_;
    ReadTitle readTitle_;
    std::shared_ptr<AccessibilityInterface> accessibility_;
    MainExecutor* executor_;
    RegistryBlockingAXExecutor* titleExecutor_;
    RegistryBlockingAXExecutor* titleSubscriptionExecutor_;
    RegistryBlockingAXExecutor* livenessExecutor_;
    const RegistryActivationTraceSwitches* traceSwitches_;

    std::map<std::int32_t, Candidates> candidatesByPID_;
    std::unordered_map<NativeWindowKey, WindowServerAXMetadata> metadataByNativeKey_;
    std::map<std::int32_t, std::unordered_set<WindowNodeID>> verifiedNodesByPID_;
    std::map<std::int32_t, Request> requestsByPID_;
    EligibilityChanged activationEligibilityChanged_;
    RefreshLivenessNativeState refreshLivenessNativeState_;
    std::shared_ptr<RegistryWindowTitleObserver> titleObserver_;
    std::shared_ptr<RegistryWindowLivenessCoordinator> liveness_;
    std::unordered_map<WindowNodeID, TaskHandle<void>> titleTasks_;
    std::unordered_set<WindowNodeID> pendingTitles_;
    std::map<std::int32_t, ScheduledWork> retryTasks_;
    std::unordered_map<WindowNodeID, std::int64_t> retryCounts_;
    bool isSpaceTransitioning_ = false;
    std::uint64_t spaceGeneration_ = 0;
};

}  // namespace vindrel
