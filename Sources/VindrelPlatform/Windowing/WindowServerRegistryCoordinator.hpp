#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryEvent.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryMutation.hpp"
#include "VindrelCore/Domain/Windowing/WindowServerIdentityIndex.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelPlatform/System/SystemInterfaces.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"
#include "VindrelPlatform/Windowing/RegistryApplicationActivation.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"
#include "VindrelPlatform/Windowing/RegistryRunningApplicationSource.hpp"
#include "VindrelPlatform/Windowing/RegistrySourcePreparationContextTracker.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryFocusCoordinator.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryStateStore.hpp"
#include "VindrelPlatform/Windowing/WindowServerEventCompatibilityProbe.hpp"
#include "VindrelPlatform/Windowing/WindowServerFocusedWindowReading.hpp"
#include "VindrelPlatform/Windowing/WindowServerInventoryChangeTracker.hpp"
#include "VindrelPlatform/Windowing/WindowServerInventoryWorker.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataCoordinator.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataEnriching.hpp"
#include "VindrelPlatform/Windowing/WindowServerPendingFocusBuffer.hpp"
#include "VindrelPlatform/Windowing/WindowServerProviding.hpp"
#include "VindrelPlatform/Windowing/WindowServerRecoveryPolicy.hpp"
#include "VindrelPlatform/Windowing/WindowServerRefreshCoordinator.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinating.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryLifecycleState.hpp"
#include "VindrelPlatform/Windowing/WindowServerSeedLookups.hpp"
#include "VindrelPlatform/Windowing/WindowServerSpaceTransitionCoordinator.hpp"
#include "VindrelPlatform/Windowing/WindowServerStartupEventBuffer.hpp"
#include "VindrelPlatform/Windowing/WindowServerSubscriptions.hpp"

namespace vindrel {

// Keeps the registry in step with the window server. It owns the current window-server client and decides
// when one is made, probed, loaded and declared ready; it turns inventories into the registry's window list,
// notifications into registry events (buffered until the first inventory), and every failure into an
// integrity re-inventory, a short retry, or an "unavailable" engine with slow back-off retries. Every path
// that retires a client raises `clientGeneration` first, so events, probe answers and delayed work of the
// old client find it changed and do nothing. It is also the one place where a focus observation becomes a
// `windowFocused` event. Main thread only; the client's event handler merely posts one task per event.
class WindowServerRegistryCoordinator final : public WindowServerRegistryCoordinating,
                                              public std::enable_shared_from_this<WindowServerRegistryCoordinator> {
public:
    using ClientFactory = std::function<std::shared_ptr<WindowServerProviding>()>;

    // A window number that can be taken as a 32-bit window-server number.
    static std::optional<std::uint32_t> fittingWindowNumber(const std::optional<std::int64_t>& number);

    static constexpr std::string_view logCategory = "WindowServerRegistry";
    // How old a buffered focus may be when its window is created and still be kept.
    static constexpr TimeInterval createdWindowFocusWindow = 2.0;
    // The confirming inventory after one during which windows or processes changed: long enough that a
    // burst of short-lived windows cannot chain inventories back to back.
    static constexpr TimeInterval lifecycleConfirmationDelay = 0.050;

    // Accessibility executors the coordinator's collaborators run on; each one left null is made (and owned)
    // by the coordinator with the program's name for it.
    struct Executors {
        RegistryBlockingAXExecutor* metadata = nullptr;          // "Vindrel.AXMetadata", the default enricher's
        RegistryBlockingAXExecutor* livenessMetadata = nullptr;  // "Vindrel.AXLivenessMetadata"
        RegistryBlockingAXExecutor* titles = nullptr;            // "Vindrel.AXTitles"
        RegistryBlockingAXExecutor* titleSubscriptions = nullptr;  // "Vindrel.AXTitleSubscriptions"
        RegistryBlockingAXExecutor* liveness = nullptr;          // "Vindrel.AXLiveness"
    };

    struct Dependencies {
        // Workspace, displays, own application, Accessibility, window-server loader and probe panels.
        SystemInterfaces interfaces;
        // Runs every task, delay and posted event; its clock is the coordinator's. Must outlive it.
        MainExecutor* executor = nullptr;
        std::shared_ptr<WindowRegistryStateStore> stateStore;
        std::shared_ptr<WindowActivationRequests> activationRequests;
        // Empty: a `WindowServerClient` over the interfaces' loader.
        ClientFactory clientFactory;
        NativeWindowIDProvider nativeWindowIDProvider;
        // Empty: the own application's pid.
        std::optional<std::int32_t> ownProcessIdentifier;
        // Titles of this program's own windows that may still be listed.
        std::set<std::string> allowedOwnWindowTitles;
        // Empty: the workspace's.
        std::optional<RegistryRunningApplicationSource> runningApplicationSource;
        // Empty: enrichment workers on the metadata (and liveness-metadata) executors.
        std::shared_ptr<WindowServerMetadataEnriching> metadataEnricher;
        std::shared_ptr<WindowServerMetadataEnriching> livenessEnricher;
        // Empty: focus reads answer nothing.
        std::shared_ptr<WindowServerFocusedWindowReading> focusedWindowReader;
        // Empty: the workspace's frontmost application.
        std::function<std::optional<std::int32_t>()> frontmostProcessIdentifierProvider;
        WindowServerRecoveryPolicy recoveryPolicy;
        // Empty: one over the interfaces' probe panels.
        std::shared_ptr<WindowServerEventCompatibilityProbe> compatibilityProbe;
        // Where the blocking window-server reads run; empty: a thread of the refresh coordinator's own.
        std::shared_ptr<SerialWorker> inventoryWorker;
        Executors executors;
        // Names the running system in the log lines.
        HostPlatformDescription host = HostPlatformDescription::current("X11/EWMH");
        const RegistryActivationTraceSwitches* traceSwitches = &RegistryActivationTraceSwitches::process();
    };

    static std::shared_ptr<WindowServerRegistryCoordinator> make(Dependencies dependencies);
    ~WindowServerRegistryCoordinator() override;
    WindowServerRegistryCoordinator(const WindowServerRegistryCoordinator&) = delete;
    WindowServerRegistryCoordinator& operator=(const WindowServerRegistryCoordinator&) = delete;

    // Lifecycle, driven by the registry service.
    void beginInitialization(const std::string& reason) override;
    void stop() override;
    void resumeAfterSessionChange(const std::string& reason, TimeInterval delay, bool activatesSession) override;
    // The screen locked or the user session resigned: a working engine stays ready, any other one is torn
    // down until the session is active again.
    void suspendSession() override;
    // By value: the caller may name a process the registry is about to forget.
    void applicationTerminated(ProcessInstanceID processInstanceID) override;

    // Processes the registry still holds after they stopped running (or their pid was reused). An instance
    // that still matches the running application is never removed. True when something was removed and,
    // while ready or loading, the subscriptions were replaced.
    bool removeUnavailableProcess(const WindowIdentity& identity) override;
    // Only the record's pid is used; stale instances go in launch order.
    bool removeUnavailableApplication(const ApplicationRecord& application) override;
    // The workspace's activation notice: recorded only for the application that is frontmost now.
    void applicationActivated(const std::optional<RunningApplicationInfo>& application) override;

    // Events.
    void handle(const WindowServerEvent& event, std::uint64_t clientGeneration);

    // Focus.
    // Commits an activation's verified focus when the item still is exactly its registry window.
    bool recordVerifiedFocus(const WindowItem& item, const FocusTime& at) override;
    WindowRegistryFocusCoordinator& focusCoordinator() override;
    std::shared_ptr<WindowRegistryFocusCoordinator> sharedFocusCoordinator() override;

    // Refresh results (the refresh coordinator's callbacks).
    void completeInventory(const WindowServerInventoryResult& result, const std::string& reason);
    void completeTargetQuery(const WindowServerQueryResult& result, std::uint32_t windowID, const std::string& reason);
    void completeStateQuery(const WindowServerQueryResult& result, const std::map<std::uint32_t, WindowNodeID>& targets);
    // Upserts the windows of the batch that still match their nodes; returns the window numbers installed.
    std::set<std::uint32_t> installWindowState(const std::vector<WindowServerRawWindow>& windows,
                                               const std::map<std::uint32_t, WindowNodeID>& targets);
    void install(const WindowServerInventory& inventory, const std::string& reason);

    // Steps shared with the activation-target checks.
    WindowRegistryMutation apply(WindowRegistryEvent::Payload payload, bool publishesImmediately);
    void transition(const WindowEngineStatus& status, bool clearsWindows);
    bool replaceSubscription(const std::set<std::uint32_t>& windowIDs, const std::string& context);
    void removeWindow(std::uint32_t windowID);
    void beginSpaceTransition(const std::string& source, std::uint32_t windowID, bool desktopChanged);
    void purgeRuntimeState(const WindowServerIdentityIndex::ProcessPurge& purge, std::int32_t processIdentifier,
                           bool clearsUnresolvedFocus);
    void resolveTargetDiscovery(std::uint32_t windowID, const std::optional<WindowServerRawWindow>& window,
                                const std::string& reason);
    // Ends the engine as unavailable (once per reason) and schedules the back-off.
    void failClosed(WindowEngineUnavailableReason reason, const std::string& detail);
    // Cancels the current activation request, then re-arms focus tracking.
    void cancelCurrentRequest(WindowActivationCancellationReason reason);
    // A destroy during a same-desktop transition whose Accessibility element already died.
    bool permitsCorroboratedClosure(std::uint32_t windowID);
    bool isConfirmedClosed(const WindowNodeID& node);

    // Activation targets: whether a request's window may still be activated, and what the registry holds of
    // it. Every doubt answers unknown, uncertain or no permit; a target is declared gone only on firm evidence.
    // False when the request was cancelled or its window is gone; a gone or phantom target of the current
    // request cancels it (as closed, or unavailable).
    bool validateActivationTarget(const RequestPointer& request) override;
    // After a failed attempt: waits once per request for a desktop change to settle, then asks again.
    Task<RegistryActivationTargetAvailability> adjudicateActivationTarget(RequestPointer request) override;
    // Accessibility could not resolve the target: false when the window server no longer has it (the window is
    // then removed) or the request stopped.
    Task<bool> recheckUnresolvedActivationTarget(RequestPointer request) override;
    // The element bound to the node's window; null when none.
    RegistryAXElementRef cachedElement(const std::optional<WindowNodeID>& node) const override;
    // A one-shot permit for the Accessibility frontmost write, waiting once per request for the desktop to
    // settle unless the application is already in front.
    Task<PermitPointer> prepareFrontmostFallbackPermit(RequestPointer request) override;
    // A permit for the recovery of a visible window on a current desktop; consumes the request's one claim.
    PermitPointer visibleWindowRecoveryPermit(const RequestPointer& request) override;
    // A permit only while the desktop layout makes the frontmost write safe for the target.
    PermitPointer frontmostFallbackPermit(const WindowIdentity& target);
    // The liveness coordinator's one re-query of a window whose closure it is deciding (handed over through the
    // metadata coordinator): unknown on any doubt, absent only from a stable desktop.
    static Task<RegistryNativeWindowPresence> refreshLivenessNativeState(std::weak_ptr<WindowServerRegistryCoordinator> weak,
                                                                         WindowNodeID node, NativeWindowKey key);
    bool isSpaceTransitioning() const { return spaceTransition_ && spaceTransition_->isTransitioning(); }
    std::map<std::uint32_t, std::string> allowedOwnWindowTitlesByID() const;

    // Collaborators (the lazy ones are made on first use).
    void requestInventory(TimeInterval delay, const std::string& reason) override;
    bool hasInventoryDueWithin(TimeInterval delay) const override {
        return refreshCoordinator_ && refreshCoordinator_->hasInventoryDueWithin(delay);
    }
    WindowServerQueryDeferralLease beginQueryDeferral() override;
    WindowRegistryFocusCoordinator::SharedIdentities focusIdentities() override;
    WindowServerRefreshCoordinator& refreshCoordinator();
    WindowServerSpaceTransitionCoordinator& spaceTransition();
    WindowServerMetadataCoordinator& metadataCoordinator() { return *metadataCoordinator_; }
    const std::shared_ptr<WindowRegistryStateStore>& stateStore() const { return stateStore_; }
    const std::shared_ptr<WindowActivationRequests>& activationRequests() const { return activationRequests_; }
    const RegistryRunningApplicationSource& runningApplicationSource() const override { return runningApplicationSource_; }
    std::optional<std::int32_t> frontmostProcessIdentifier() const override;
    MainExecutor& executor() const { return *executor_; }

    // State, for the registry service, its diagnostics and tests.
    const Lifecycle& lifecycleState() const override { return lifecycleState_; }
    std::uint64_t clientGeneration() const { return clientGeneration_; }
    bool sessionIsActive() const { return sessionIsActive_; }
    const std::shared_ptr<WindowServerProviding>& client() const { return client_; }
    const WindowServerIdentityIndex& identities() const override { return identities_; }
    const WindowServerSubscriptions& subscriptions() const override { return subscriptions_; }
    const WindowServerInventoryChangeTracker& inventoryChanges() const { return inventoryChanges_; }
    const WindowServerStartupEventBuffer& startupEvents() const { return startupEvents_; }
    const WindowServerPendingFocusBuffer& pendingFocuses() const { return pendingFocuses_; }
    const RegistrySourcePreparationContextTracker& sourcePreparationContext() const { return sourcePreparationContext_; }
    // The uptime of the last committed focus; none after a reset.
    const std::optional<TimeInterval>& latestCommittedFocusAt() const { return latestCommittedFocusAt_; }
    int initializationAttempt() const { return initializationAttempt_; }
    int unavailableCycle() const { return unavailableCycle_; }
    int consecutiveRuntimeFailures() const { return consecutiveRuntimeFailures_; }
    bool hasRecoveryTask() const { return recoveryTask_.isValid() && !recoveryTask_.isCancelled(); }
    int lastResolvedSymbolCount() const override { return lastResolvedSymbolCount_; }
    const std::optional<int>& lastEventProfileMajorVersion() const override { return lastEventProfileMajorVersion_; }
    bool lastUsedRuntimeEventProbe() const override { return lastUsedRuntimeEventProbe_; }
    const std::optional<Date>& lastSuccessfulInventoryAt() const override { return lastSuccessfulInventoryAt_; }
    const std::optional<Date>& lastEventAt() const override { return lastEventAt_; }
    bool isMetadataIdle() const override { return !metadataCoordinator_ || metadataCoordinator_->isIdle(); }

private:
    explicit WindowServerRegistryCoordinator(Dependencies dependencies);

    // Lifecycle.
    // Retires the current client under a new generation and publishes "starting" with the windows cleared;
    // the engine then waits in `whenSessionActive`, or for the session. Returns the new generation.
    std::uint64_t retireClient(Lifecycle::Kind whenSessionActive);
    void launchFreshClient(const std::string& reason);
    void loadInitialInventory(const std::shared_ptr<WindowServerProviding>& client, const std::string& reason);
    void stopTasks();
    void clearTransientState();
    void tearDownCurrentClient();

    // Recovery.
    void recoverOrFail(WindowEngineUnavailableReason reason, const std::string& detail);
    void handleRuntimeFailure(const WindowServerClientError& error, const std::string& reason);
    void scheduleRecovery(TimeInterval delay, const std::string& reason);
    void scheduleUnavailableRetry(WindowEngineUnavailableReason reason);
    void resetRuntimeFailures();

    // Events.
    void replayStartupEvents();
    void replayPendingFocuses();
    void reduce(const WindowServerEvent& event);
    bool isOwnWindowToIgnore(std::uint32_t windowID);
    bool shouldIgnoreOwnWindowEvent(const WindowServerEvent& event);
    void prepareForDeferredRemoval(std::uint32_t windowID);
    void endTrackedLifecycleIfNeeded(std::uint32_t windowID);
    void forgetIdentity(std::uint32_t windowID);
    void requestWindowStateRefresh(std::uint32_t windowID);

    // Focus.
    bool recordFocus(std::uint32_t windowID, const FocusTime& observed, const std::string& source,
                     bool recordsWindowServerEvent, bool requestsDiscovery);
    std::shared_ptr<WindowRegistryFocusCoordinator> makeFocusCoordinator();
    // The focus identities of the tracked windows, rebuilt only when the index, the registry or the closed
    // windows changed since the last call: every focus notification asks for them.
    std::optional<WindowIdentity> currentAnchor() const;

    // Removes one stale instance with its runtime state; whether the registry changed.
    bool removeProcessInstance(const ProcessInstanceID& instance);
    bool isAvailable(const ProcessInstanceID& instance) const;

    // Activation targets.
    Task<RegistryNativeWindowPresence> nativePresence(RequestPointer request);
    void traceFrontmostSpaceSafety(const WindowIdentity& target, const Uuid& requestID, std::string_view stage);
    RegistryApplicationActivation::SpaceSafetyReason spaceSafetyReason(const WindowIdentity& target) const;
    // Hands the metadata coordinator the eligibility callback and the liveness re-query, both holding us weakly.
    void installActivationTargetCallbacks();

    WindowServerSeedLookups seedLookups() const;
    const WindowRegistryWindow* registryWindow(const WindowNodeID& node) const;

    std::unique_ptr<RegistryBlockingAXExecutor> ownedMetadataExecutor_;
    std::unique_ptr<RegistryBlockingAXExecutor> ownedLivenessMetadataExecutor_;
    std::unique_ptr<RegistryBlockingAXExecutor> ownedTitleExecutor_;
    std::unique_ptr<RegistryBlockingAXExecutor> ownedTitleSubscriptionExecutor_;
    std::unique_ptr<RegistryBlockingAXExecutor> ownedLivenessExecutor_;

    SystemInterfaces interfaces_;
    MainExecutor* executor_;
    ClientFactory clientFactory_;
    NativeWindowIDProvider nativeWindowIDProvider_;
    std::int32_t ownProcessIdentifier_ = 0;
    std::set<std::string> allowedOwnWindowTitles_;
    std::shared_ptr<WindowRegistryStateStore> stateStore_;
    RegistryRunningApplicationSource runningApplicationSource_;
    std::shared_ptr<WindowServerMetadataCoordinator> metadataCoordinator_;
    std::shared_ptr<WindowServerFocusedWindowReading> focusedWindowReader_;
    std::function<std::optional<std::int32_t>()> frontmostProcessIdentifierProvider_;
    WindowServerRecoveryPolicy recoveryPolicy_;
    std::shared_ptr<WindowActivationRequests> activationRequests_;
    std::shared_ptr<WindowRegistryFocusCoordinator> focusCoordinator_;
    std::shared_ptr<WindowServerRefreshCoordinator> refreshCoordinator_;
    std::unique_ptr<WindowServerSpaceTransitionCoordinator> spaceTransition_;
    std::shared_ptr<WindowServerProviding> client_;
    Lifecycle lifecycleState_;
    std::uint64_t clientGeneration_ = 0;
    RegistrySourcePreparationContextTracker sourcePreparationContext_;
    WindowServerInventoryChangeTracker inventoryChanges_;
    std::shared_ptr<WindowServerEventCompatibilityProbe> compatibilityProbe_;
    ScheduledWork recoveryTask_;
    int initializationAttempt_ = 0;
    int unavailableCycle_ = 0;
    TimeInterval attemptStartedAt_ = 0;
    bool sessionIsActive_ = true;
    WindowServerStartupEventBuffer startupEvents_;
    WindowServerPendingFocusBuffer pendingFocuses_;
    std::optional<TimeInterval> latestCommittedFocusAt_;
    // A focus read while the desktops move is not yet a choice: a manager showing another desktop focuses the
    // window it remembers there before the one asked for. It counts for recency only if it is still held when
    // the desktops settle; taken over before then, the window's recency goes back to what it was.
    struct ProvisionalFocus {
        WindowNodeID nodeID;
        std::uint32_t windowID = 0;
        std::uint64_t focusSequence = 0;
        std::optional<Date> previousLastFocusedAt;
        std::optional<std::uint64_t> previousFocusSequence;
    };
    std::optional<ProvisionalFocus> provisionalFocus_;
    void endProvisionalFocus(bool held);
    int consecutiveRuntimeFailures_ = 0;
    // The tracked windows the last failed inventory lost; a second such failure escalates only when it loses
    // one of them again.
    std::optional<std::set<std::uint32_t>> lastMissingTrackedWindowIDs_;
    WindowServerSubscriptions subscriptions_;
    WindowServerIdentityIndex identities_;
    int lastResolvedSymbolCount_ = 0;
    std::optional<int> lastEventProfileMajorVersion_;
    bool lastUsedRuntimeEventProbe_ = false;
    std::optional<Date> lastSuccessfulInventoryAt_;
    std::optional<Date> lastEventAt_;
    std::shared_ptr<SerialWorker> inventoryWorker_;
    HostPlatformDescription host_;
    struct FocusIdentitiesSource {
        std::uint64_t windowRevision = 0;
        std::uint64_t stateGeneration = 0;
        const void* liveness = nullptr;
        std::uint64_t closedNodesRevision = 0;
        bool operator==(const FocusIdentitiesSource&) const = default;
    };
    std::optional<FocusIdentitiesSource> focusIdentitiesSource_;
    WindowRegistryFocusCoordinator::SharedIdentities focusIdentities_;
    const RegistryActivationTraceSwitches* traceSwitches_;
};

}  // namespace vindrel
