#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRetryPolicy.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationPhase.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/OneShot.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryAXCancellation.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTargetAvailability.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"
#include "VindrelPlatform/Windowing/RegistryNativeWindowPresence.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryStateStore.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataCandidate.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataEnriching.hpp"

namespace vindrel {

// Decides whether a registry window whose Accessibility element may have died is really closed. Per node it
// keeps the element last bound to it (stamped with a revision), runs at most one check at a time (every
// caller asking meanwhile shares its verdict), and remembers the nodes it confirmed closed. Any doubt answers
// uncertain, never closed. Main thread only; the destruction reads run on its own Accessibility executor.
class RegistryWindowLivenessCoordinator : public std::enable_shared_from_this<RegistryWindowLivenessCoordinator> {
public:
    using Availability = RegistryActivationTargetAvailability;
    using Duration = WindowActivationRetryPolicy::Duration;
    // Whether the element is destroyed; runs on the executor.
    using ReadDestroyed = std::function<bool(const RegistryAXElement&, const RegistryAXCancellation&)>;
    using Sleep = std::function<Task<void>(Duration)>;
    using Now = std::function<TimeInterval()>;
    using ProgressHandler = std::function<void(WindowSwitcherPreparationPhase)>;

    // What the owner tells and is told; every callback must hold the owner weakly.
    struct Callbacks {
        // The owner's current candidates of a process.
        std::function<std::vector<WindowServerMetadataCandidate>(std::int32_t)> candidates;
        std::function<bool()> isSpaceTransitioning;
        // Grows at every desktop transition.
        std::function<std::uint64_t()> spaceGeneration;
        // A node's bound element was marked destroyed.
        std::function<void(const WindowNodeID&)> invalidated;
        // Positive evidence found by a check.
        std::function<void(const WindowNodeID&, const NativeWindowKey&, const WindowServerAXMetadata&)> adopt;
        // A check confirmed closure.
        std::function<void(const WindowNodeID&)> closed;
        // One window-server re-query of the window.
        std::function<Task<RegistryNativeWindowPresence>(WindowNodeID, NativeWindowKey)> refreshNativeState;
    };

    struct Dependencies {
        std::shared_ptr<WindowRegistryStateStore> stateStore;
        // The owner's liveness enricher, apart from the one that serves ordinary enrichment.
        std::shared_ptr<WindowServerMetadataEnriching> enricher;
        NativeWindowIDProvider provider;
        // Runs the checks; its clock is the default `now`.
        MainExecutor* executor = nullptr;
        // "Vindrel.AXLiveness"; must outlive the coordinator's work.
        RegistryBlockingAXExecutor* axExecutor = nullptr;
        WindowActivationRetryPolicy policy = WindowActivationRetryPolicy::standard();
        // Empty: `defaultReadDestroyed` over `accessibility`.
        ReadDestroyed readDestroyed;
        std::shared_ptr<AccessibilityInterface> accessibility;
        // Empty: the executor's cancellable sleep.
        Sleep sleep;
        // Empty: the executor's monotonic clock.
        Now now;
        const RegistryActivationTraceSwitches* traceSwitches = &RegistryActivationTraceSwitches::process();
    };

    static std::shared_ptr<RegistryWindowLivenessCoordinator> make(Dependencies dependencies, Callbacks callbacks);
    RegistryWindowLivenessCoordinator(const RegistryWindowLivenessCoordinator&) = delete;
    RegistryWindowLivenessCoordinator& operator=(const RegistryWindowLivenessCoordinator&) = delete;

    // Reads the element's role: destroyed exactly when the element is reported invalid. Cancelled work reads
    // nothing and answers false.
    static ReadDestroyed defaultReadDestroyed(std::shared_ptr<AccessibilityInterface> accessibility,
                                              const RegistryActivationTraceSwitches* traceSwitches);

    // Keeps a live bound element that is the same element (and its revision); otherwise binds this one under
    // a new revision and revives a closed node. Returns the element to keep.
    RegistryAXElementRef binding(const RegistryAXElementRef& element, const WindowNodeID& node);
    // Binds a focused element to a node that has none yet; false, changing nothing, when any check fails.
    bool bindMissingFocusedElement(const RegistryAXElementRef& element, const WindowIdentity& identity);
    // A closure decision is pending: the bound element is invalidated and the node is not closed yet.
    bool isCheckingInvalidatedBinding(const WindowNodeID& node) const;
    // The title observer's destruction report; acts only for the very element bound to the node.
    void elementDestroyed(const WindowNodeID& node, const RegistryAXElementRef& element);
    // The verdict on a window an activation relies on: closed at once when the registry lost it or a check
    // already closed it, else the node's (shared) check.
    static Task<Availability> recheck(std::weak_ptr<RegistryWindowLivenessCoordinator> weak, WindowIdentity identity);
    // The switcher's anchor check: reads whether the bound element died, and only then reports
    // `checkingClosure` (once) and runs a full recheck.
    static Task<Availability> recheckInvalidatedAnchor(std::weak_ptr<RegistryWindowLivenessCoordinator> weak,
                                                       WindowIdentity identity, ProgressHandler onProgress);
    // Starts a check for every invalidated binding not yet closed, unless a desktop transition runs.
    void resumeInvalidatedBindings();
    // Forgets every bound or checked node not in `nodes`, cancelling its check.
    void retain(const std::unordered_set<WindowNodeID>& nodes);
    // Cancels every check and forgets everything.
    void stop();

    const std::unordered_set<WindowNodeID>& closedNodes() const { return closedNodes_; }
    // Moves on whenever the closed set may have changed.
    std::uint64_t closedNodesRevision() const { return closedNodesRevision_; }
    RegistryAXElementRef boundElement(const WindowNodeID& node) const;
    std::optional<Uuid> bindingRevision(const WindowNodeID& node) const;
    bool isChecking(const WindowNodeID& node) const { return checks_.contains(node); }
    std::size_t checkCount() const { return checks_.size(); }

private:
    struct Binding {
        RegistryAXElementRef element;
        Uuid revision;
    };
    // Every caller that joined a check; each gets the verdict through its own one-shot.
    struct CheckJoiners {
        std::vector<OneShotResolver<Availability>> resolvers;
    };
    struct Check {
        Uuid id;
        TaskHandle<void> task;
        std::shared_ptr<CheckJoiners> joiners;
    };

    RegistryWindowLivenessCoordinator(Dependencies dependencies, Callbacks callbacks);

    // Joins the node's check, starting one when none runs; none when no check can start.
    std::optional<OneShot<Availability>> joinCheck(const WindowNodeID& node);
    bool startCheck(const WindowNodeID& node);
    bool isCurrent(const WindowNodeID& node, const NativeWindowKey& key, const std::optional<Uuid>& revision) const;
    Availability replacementOutcome(const WindowNodeID& node) const;
    bool permitsNegativeEvidence(const WindowNodeID& node, const NativeWindowKey& key, bool requiresOffScreen) const;
    static WindowServerMetadataRequest request(const std::vector<WindowServerMetadataCandidate>& candidates);
    void traceEvidence(const WindowNodeID& node, const NativeWindowKey& key, std::int64_t attempt,
                       const WindowServerMetadataEnrichmentResult& result) const;
    bool tracing() const { return traceSwitches_ != nullptr && traceSwitches_->isEnabled; }
    bool engineReady() const;
    const WindowRegistryWindow* registryWindow(const WindowNodeID& node) const;
    static std::optional<NativeWindowKey> keyOf(const WindowRegistryWindow& window);
    void markInvalidated(const WindowNodeID& node, const RegistryAXElementRef& element);

    static Task<void> runCheck(std::weak_ptr<RegistryWindowLivenessCoordinator> weak, WindowNodeID node,
                               NativeWindowKey key, Uuid id, std::shared_ptr<CheckJoiners> joiners);
    static Task<Availability> check(std::weak_ptr<RegistryWindowLivenessCoordinator> weak, WindowNodeID node,
                                    NativeWindowKey key);
    static Task<Availability> awaitVerdict(OneShot<Availability> verdict);
    // Whether the element is destroyed; a skipped or cancelled read counts as not destroyed.
    static Task<bool> readsDestroyed(RegistryBlockingAXExecutor* axExecutor, ReadDestroyed readDestroyed,
                                     RegistryAXElementRef element, std::int32_t processIdentifier);
    static Task<void> executorSleep(Duration duration);

    std::shared_ptr<WindowRegistryStateStore> stateStore_;
    std::shared_ptr<WindowServerMetadataEnriching> enricher_;
    NativeWindowIDProvider provider_;
    MainExecutor* executor_;
    RegistryBlockingAXExecutor* axExecutor_;
    WindowActivationRetryPolicy policy_;
    ReadDestroyed readDestroyed_;
    Sleep sleep_;
    Now now_;
    const RegistryActivationTraceSwitches* traceSwitches_;
    Callbacks callbacks_;
    std::unordered_map<WindowNodeID, Binding> bindings_;
    std::unordered_map<WindowNodeID, Check> checks_;
    std::unordered_set<WindowNodeID> closedNodes_;
    std::uint64_t closedNodesRevision_ = 0;
};

}  // namespace vindrel
