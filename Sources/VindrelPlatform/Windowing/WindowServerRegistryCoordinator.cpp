/*
 * Keeps the window registry in step with the window server. A client is started, probed if it asks
 * for it, and queried for an inventory, which install turns into subscriptions and registry
 * events; after that, reduce answers single notifications with removals, targeted queries or
 * another inventory. Failures run through recoverOrFail, which retries with a fresh client or
 * fails closed. clientGeneration_ ties these paths together: it is raised when a client is given
 * up, and late callbacks carrying an older number are dropped. Client events are posted to the
 * main thread before they touch any state.
 */
#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinator.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/ActiveDisplayProvider.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/Windowing/WindowServerInventoryPlan.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataEnrichmentWorker.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryIdentityProjection.hpp"
#include "VindrelPlatform/Windowing/WindowServerWindowStatePlan.hpp"
#include "VindrelPlatform/Windowing/WindowServerWindowTopology.hpp"

namespace vindrel {

namespace {

using Kind = WindowServerRegistryLifecycleState::Kind;
using EventKind = WindowServerEvent::Kind;

constexpr std::string_view windowServerSource = "window-server";

// Takes clock readings in seconds and gives whole milliseconds for the log: from 1.25 to 2.0 is
// 750. A difference that is not finite is logged as 0, because converting such a value to an
// integer is undefined.
std::int64_t elapsedMilliseconds(TimeInterval from, TimeInterval to) {
    const double milliseconds = (to - from) * 1000;
    if (!std::isfinite(milliseconds)) return 0;
    const double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::clamp(milliseconds, -limit, limit));
}

// Rethrows the stored exception to learn its type. The first matching handler wins, so the
// client's own error, which has the better description, is tried before std::exception.
std::string errorDescription(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const WindowServerClientError& clientError) {
        return clientError.description();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "unknown error";
    }
}

const Logger& logger() {
    static const Logger shared{std::string(WindowServerRegistryCoordinator::logCategory)};
    return shared;
}

// Lets a closure that is not a coroutine itself, and otherwise hands on another coordinator's
// Task, still return a Task with a fixed answer.
Task<RegistryActivationTargetAvailability> uncertainAvailability() {
    co_return RegistryActivationTargetAvailability::uncertain;
}

Task<std::optional<RegistryFocusedWindowSample>> noFocusSample() { co_return std::nullopt; }

// Returns the caller's executor untouched if there is one, and otherwise makes one and parks it in
// `owned`. The raw pointer is then valid for as long as that field keeps its object, so the field
// must not be reset while a worker uses it.
RegistryBlockingAXExecutor* ensureExecutor(RegistryBlockingAXExecutor* given,
                                           std::unique_ptr<RegistryBlockingAXExecutor>& owned,
                                           const RegistryAXExecutorProfile& profile) {
    if (given) return given;
    owned = RegistryBlockingAXExecutor::make(profile);
    return owned.get();
}

}  // namespace

// Creation takes two steps because the callbacks need weak_from_this, which works only after the
// shared_ptr has taken over the object. Building the coordinator without this function would leave
// the metadata coordinator without its activation callbacks.
std::shared_ptr<WindowServerRegistryCoordinator> WindowServerRegistryCoordinator::make(Dependencies dependencies) {
    std::shared_ptr<WindowServerRegistryCoordinator> made(new WindowServerRegistryCoordinator(std::move(dependencies)));
    made->installActivationTargetCallbacks();
    return made;
}

// Takes over the given dependencies and fills in defaults for those left empty. The refresh, space
// transition and focus coordinators are not made here but at their first use, since their
// callbacks hold a weak pointer to this object and that pointer would still be empty during
// construction.
WindowServerRegistryCoordinator::WindowServerRegistryCoordinator(Dependencies dependencies)
    : interfaces_(std::move(dependencies.interfaces)),
      executor_(dependencies.executor),
      clientFactory_(std::move(dependencies.clientFactory)),
      nativeWindowIDProvider_(std::move(dependencies.nativeWindowIDProvider)),
      allowedOwnWindowTitles_(std::move(dependencies.allowedOwnWindowTitles)),
      stateStore_(std::move(dependencies.stateStore)),
      focusedWindowReader_(std::move(dependencies.focusedWindowReader)),
      frontmostProcessIdentifierProvider_(std::move(dependencies.frontmostProcessIdentifierProvider)),
      recoveryPolicy_(std::move(dependencies.recoveryPolicy)),
      activationRequests_(std::move(dependencies.activationRequests)),
      compatibilityProbe_(std::move(dependencies.compatibilityProbe)),
      inventoryWorker_(std::move(dependencies.inventoryWorker)),
      host_(std::move(dependencies.host)),
      traceSwitches_(dependencies.traceSwitches) {
    if (!clientFactory_) {
        // The factory runs again for each fresh client, so it holds the loader and the executor
        // themselves and does not capture `this`.
        auto loader = interfaces_.windowServerLoader;
        MainExecutor* executor = executor_;
        clientFactory_ = [loader, executor]() -> std::shared_ptr<WindowServerProviding> {
            return std::make_shared<WindowServerClient>(*loader, WindowServerClient::Options{}, executor->clock());
        };
    }
    // An explicit number wins over the own application's; with neither, the identifier is 0.
    ownProcessIdentifier_ = dependencies.ownProcessIdentifier
                                ? *dependencies.ownProcessIdentifier
                                : (interfaces_.ownApplication ? interfaces_.ownApplication->processIdentifier() : 0);
    runningApplicationSource_ = dependencies.runningApplicationSource
                                    ? std::move(*dependencies.runningApplicationSource)
                                    : RegistryRunningApplicationSource::workspace(interfaces_.workspace);
    // The default asks the workspace at each call and caches nothing, so the answer follows
    // application switches. Without a workspace or a frontmost application it is nullopt.
    if (!frontmostProcessIdentifierProvider_) {
        auto workspace = interfaces_.workspace;
        frontmostProcessIdentifierProvider_ = [workspace]() -> std::optional<std::int32_t> {
            if (!workspace) return std::nullopt;
            const auto frontmost = workspace->frontmostApplication();
            if (!frontmost) return std::nullopt;
            return frontmost->processIdentifier;
        };
    }
    if (!compatibilityProbe_) compatibilityProbe_ = WindowServerEventCompatibilityProbe::create(*interfaces_.probePanels, *executor_);
    if (!activationRequests_) activationRequests_ = std::make_shared<WindowActivationRequests>();

    auto metadataEnricher = dependencies.metadataEnricher;
    auto livenessEnricher = dependencies.livenessEnricher;
    const Executors& executors = dependencies.executors;
    // Liveness reads get an enricher and an executor of their own only when both enrichers are
    // left to this constructor, so that the two kinds of reads do not queue behind each other. A
    // caller who supplies just the metadata enricher has it used for both.
    if (!metadataEnricher) {
        auto* executor = ensureExecutor(executors.metadata, ownedMetadataExecutor_, RegistryAXExecutors::metadata);
        metadataEnricher = std::make_shared<WindowServerMetadataEnrichmentWorker>(*executor, interfaces_.accessibility);
        if (!livenessEnricher) {
            auto* liveness = ensureExecutor(executors.livenessMetadata, ownedLivenessMetadataExecutor_,
                                            RegistryAXExecutors::livenessMetadata);
            livenessEnricher = std::make_shared<WindowServerMetadataEnrichmentWorker>(*liveness, interfaces_.accessibility);
        }
    }
    if (!livenessEnricher) livenessEnricher = metadataEnricher;

    // Put together last, because it needs the enrichers chosen above as well as the state store
    // and the executors, some of which are created on these very lines and owned by this object.
    WindowServerMetadataCoordinator::Dependencies metadata;
    metadata.stateStore = stateStore_;
    metadata.enricher = metadataEnricher;
    metadata.livenessEnricher = livenessEnricher;
    metadata.provider = nativeWindowIDProvider_;
    metadata.accessibility = interfaces_.accessibility;
    metadata.executor = executor_;
    metadata.titleExecutor = ensureExecutor(executors.titles, ownedTitleExecutor_, RegistryAXExecutors::titles);
    metadata.titleSubscriptionExecutor =
        ensureExecutor(executors.titleSubscriptions, ownedTitleSubscriptionExecutor_, RegistryAXExecutors::titleSubscriptions);
    metadata.livenessExecutor = ensureExecutor(executors.liveness, ownedLivenessExecutor_, RegistryAXExecutors::liveness);
    metadata.traceSwitches = traceSwitches_;
    metadataCoordinator_ = WindowServerMetadataCoordinator::make(std::move(metadata));
}

WindowServerRegistryCoordinator::~WindowServerRegistryCoordinator() {
    // Work already handed out must not reach a coordinator that is gone; the client keeps no handler of ours.
    recoveryTask_.cancel();
    // The fields are tested directly instead of going through refreshCoordinator() or
    // spaceTransition(), which would build a new collaborator in the middle of destruction.
    if (refreshCoordinator_) refreshCoordinator_->stop();
    if (spaceTransition_) spaceTransition_->stop();
    if (compatibilityProbe_) compatibilityProbe_->stop();
    if (metadataCoordinator_) metadataCoordinator_->cancelAll();
    tearDownCurrentClient();
}

std::optional<std::int32_t> WindowServerRegistryCoordinator::frontmostProcessIdentifier() const {
    return frontmostProcessIdentifierProvider_ ? frontmostProcessIdentifierProvider_() : std::nullopt;
}

// The result points into the state store, so it must not be relied on after the next event has
// been applied. recordFocus, for one, copies what it still needs before it calls apply.
const WindowRegistryWindow* WindowServerRegistryCoordinator::registryWindow(const WindowNodeID& node) const {
    const auto& windows = stateStore_->state().windows();
    const auto found = windows.find(node);
    return found == windows.end() ? nullptr : &found->second;
}

// The liveness coordinator can know of a closure before the registry has dropped the node, so a
// window may be found by registryWindow and still be confirmed closed here.
bool WindowServerRegistryCoordinator::isConfirmedClosed(const WindowNodeID& node) {
    return metadataCoordinator_->liveness()->closedNodes().contains(node);
}

// Collaborators.

WindowServerRefreshCoordinator& WindowServerRegistryCoordinator::refreshCoordinator() {
    // Made at first use, when a shared_ptr surely owns this object. The callbacks hold it weakly,
    // since it owns the refresh coordinator and a strong capture would keep both alive.
    if (!refreshCoordinator_) {
        const std::weak_ptr<WindowServerRegistryCoordinator> weak = weak_from_this();
        WindowServerRefreshCoordinator::Callbacks callbacks;
        callbacks.inventoryWillStart = [weak] {
            auto self = weak.lock();
            if (!self) return;
            // Starts a clean record for this inventory: running, with no changed windows or
            // processes. Creations, destructions and terminations that arrive from here on are
            // added to it, and install reads it to judge whether the listing can still be trusted
            // for removals.
            self->inventoryChanges_ = WindowServerInventoryChangeTracker{true, {}, {}};
            self->sourcePreparationContext_.inventoryWillStart(self->clientGeneration_);
        };
        callbacks.inventoryCompleted = [weak](const WindowServerInventoryResult& result, const std::string& reason) {
            if (auto self = weak.lock()) self->completeInventory(result, reason);
        };
        callbacks.targetCompleted = [weak](const WindowServerQueryResult& result, std::uint32_t windowID,
                                           const std::string& reason) {
            if (auto self = weak.lock()) self->completeTargetQuery(result, windowID, reason);
        };
        callbacks.stateCompleted = [weak](const WindowServerQueryResult& result,
                                          const std::map<std::uint32_t, WindowNodeID>& targets) {
            if (auto self = weak.lock()) self->completeStateQuery(result, targets);
        };
        refreshCoordinator_ =
            WindowServerRefreshCoordinator::make(std::move(callbacks), {executor_, inventoryWorker_, traceSwitches_});
    }
    return *refreshCoordinator_;
}

WindowServerSpaceTransitionCoordinator& WindowServerRegistryCoordinator::spaceTransition() {
    // Built once and then kept; stopTasks and clearTransientState stop it but do not replace it,
    // so its epoch and desktop generation can be compared across a suspension.
    if (!spaceTransition_) {
        const std::weak_ptr<WindowServerRegistryCoordinator> weak = weak_from_this();
        spaceTransition_ = std::make_unique<WindowServerSpaceTransitionCoordinator>(*executor_, [weak] {
            auto self = weak.lock();
            if (!self) return;
            // The desktops settled: the focus held now was chosen.
            self->endProvisionalFocus(true);
            // The settling may be reported while no client is in use, for instance during a retry
            // wait; then there is nothing to ask.
            if (!self->lifecycleState_.isReadyOrLoading()) return;
            self->refreshCoordinator().requestInventory(
                0, std::string(WindowServerSpaceTransitionCoordinator::firstPassReason));
        });
    }
    return *spaceTransition_;
}

void WindowServerRegistryCoordinator::requestInventory(TimeInterval delay, const std::string& reason) {
    refreshCoordinator().requestInventory(delay, reason);
}

WindowServerQueryDeferralLease WindowServerRegistryCoordinator::beginQueryDeferral() {
    return refreshCoordinator().queryDeferral()->begin();
}

// Lifecycle.

void WindowServerRegistryCoordinator::beginInitialization(const std::string& reason) {
    // launchFreshClient counts attempts up from here, so the first launch is attempt 1. A retry
    // scheduled by recoverOrFail calls launchFreshClient directly and keeps counting, which is how
    // the recovery policy can come to give up.
    initializationAttempt_ = 0;
    logger().info(LogFormat::render("WindowServer initialization reason=%{public}s system=%{public}s",
                                    {reason, host_.operatingSystemVersion}));
    launchFreshClient(reason);
}

// Gives up the present client together with what was learnt through it, and returns the new
// generation for the caller to compare later. While the session is inactive the state becomes
// waitingForSession, whatever the caller asked for.
std::uint64_t WindowServerRegistryCoordinator::retireClient(Lifecycle::Kind whenSessionActive) {
    // Raised before anything is stopped, so a callback set off by the steps below already finds
    // its number out of date.
    const std::uint64_t generation = ++clientGeneration_;
    stopTasks();
    clearTransientState();
    tearDownCurrentClient();
    lifecycleState_ = Lifecycle::of(sessionIsActive_ ? whenSessionActive : Kind::waitingForSession);
    // Clears the registry's windows as well, because no client is left to report changes to them.
    transition(WindowEngineStatus::starting(), true);
    return generation;
}

void WindowServerRegistryCoordinator::launchFreshClient(const std::string& reason) {
    const std::uint64_t generation = retireClient(Kind::connecting);
    // The old client is already retired at this point. With an inactive session no new one is
    // started; resumeAfterSessionChange schedules the launch later.
    if (!sessionIsActive_) return;

    ++initializationAttempt_;
    attemptStartedAt_ = executor_->clock().now();
    client_ = clientFactory_();
    // Recorded as all or nothing: a client that resolved 16 symbols shows up as 0 in the
    // diagnostics, like one that resolved none.
    lastResolvedSymbolCount_ = client_->resolvedSymbolCount() == 17 ? 17 : 0;
    lastEventProfileMajorVersion_ = client_->eventProfileMajorVersion();
    lastUsedRuntimeEventProbe_ = client_->requiresCompatibilityProbe();

    const std::weak_ptr<WindowServerRegistryCoordinator> weak = weak_from_this();
    MainExecutor* executor = executor_;
    WindowServerEventHandler handler = [weak, executor, generation](const WindowServerEvent& event) {
        // Any thread: one main-thread task per event, carrying the generation it was made for.
        executor->post([weak, event, generation] {
            if (auto self = weak.lock()) self->handle(event, generation);
        });
    };
    // Keeps the client alive for the rest of this function, even if client_ is reset while start
    // or a failure path runs.
    const auto client = client_;
    try {
        client->start(std::move(handler));
    } catch (const WindowServerClientError& error) {
        // The client's own errors carry a reason, which decides whether a retry makes sense;
        // anything else thrown by start is treated as a failed connection.
        recoverOrFail(error.reason(), error.description());
        return;
    } catch (...) {
        recoverOrFail(WindowEngineUnavailableReason::connectionFailed, errorDescription(std::current_exception()));
        return;
    }
    // A number that moved while start was running means that another launch, a stop or a failure
    // has taken over, and this launch must not touch the state any more.
    if (generation != clientGeneration_) return;

    // For such a client the first inventory waits until the probe has passed. Events that arrive
    // meanwhile are offered to the probe first and are otherwise buffered by handle.
    if (client->requiresCompatibilityProbe()) {
        lifecycleState_ = Lifecycle::of(Kind::probing);
        // The probe's callback holds the client weakly, so that a pending probe does not keep a
        // retired client alive.
        const std::weak_ptr<WindowServerProviding> weakClient = client;
        compatibilityProbe_->start(
            *client, recoveryPolicy_.probeTimeout,
            [weak, generation, weakClient, reason](const std::optional<WindowServerEventCompatibilityProbe::Failure>& failure) {
                auto self = weak.lock();
                // The probe may report after a timeout or a restart. The result counts only for
                // the same client generation and while the state is still probing.
                if (!self || self->clientGeneration_ != generation || !self->lifecycleState_.is(Kind::probing)) return;
                if (failure) {
                    self->recoverOrFail(failure->reason, failure->detail);
                    return;
                }
                auto probed = weakClient.lock();
                if (!probed) return;
                logger().info("Unknown " + self->host_.operatingSystemName +
                                    " WindowServer event profile passed runtime probe");
                self->loadInitialInventory(probed, reason);
            });
        return;
    }
    loadInitialInventory(client, reason);
}

// Common end of both launch paths, with or without a probe. The state is set to loading before the
// request, because completeInventory discards results that come in any state other than ready or
// loading.
void WindowServerRegistryCoordinator::loadInitialInventory(const std::shared_ptr<WindowServerProviding>& client,
                                                           const std::string& reason) {
    lifecycleState_ = Lifecycle::of(Kind::loading);
    auto& refresh = refreshCoordinator();
    // Drops work queued for an earlier client before the new one is set, so no old request is sent
    // through the new connection.
    refresh.stop();
    refresh.setClient(client);
    if (lifecycleState_.isReadyOrLoading()) refresh.requestInventory(0, reason);
}

// Ends running work but leaves the recorded data to clearTransientState; the callers run the two
// in that order, so no task is still working on data that has just been cleared.
void WindowServerRegistryCoordinator::stopTasks() {
    recoveryTask_.cancel();
    recoveryTask_ = {};
    if (refreshCoordinator_) refreshCoordinator_->stop();
    if (spaceTransition_) spaceTransition_->stop();
    metadataCoordinator_->cancelAll();
    compatibilityProbe_->stop();
    // Goes straight to activationRequests_ instead of through cancelCurrentRequest, which could
    // schedule a new focus read in the middle of this shutdown.
    activationRequests_->cancelCurrent(WindowActivationCancellationReason::superseded);
    auto& focus = focusCoordinator();
    // The preparation is taken out of the focus coordinator before it is finished, so code woken
    // by finish does not find it still registered as active. It is finished with nullopt, which
    // releases whoever waits for it without a result.
    if (auto preparation = focus.activePreparation()) {
        focus.setActivePreparation(nullptr);
        focus.setPreparationReceipt(std::nullopt);
        preparation->finish(std::nullopt);
    }
    focus.invalidate("observationChanged");
    focus.setLastDiscoveryIdentities(nullptr);
}

// Forgets what belongs to one client's connection. Known processes and recoveryTrackedWindowIDs
// are kept on purpose: the first serve the next client, the second lets completeInventory notice
// windows lost across the restart. stop, which expects no successor, clears those two itself.
void WindowServerRegistryCoordinator::clearTransientState() {
    inventoryChanges_ = {};
    startupEvents_ = {};
    pendingFocuses_ = {};
    identities_.resetWindows();
    metadataCoordinator_->reset();
    latestCommittedFocusAt_.reset();
    provisionalFocus_.reset();
    resetRuntimeFailures();
    // Emptied without telling the client, since tearDownCurrentClient sends the empty subscription
    // afterwards. scheduleRecovery must copy the set before it gets here.
    subscriptions_.windowIDs.clear();
    if (spaceTransition_) spaceTransition_->stop();
    compatibilityProbe_->stop();
}

void WindowServerRegistryCoordinator::tearDownCurrentClient() {
    if (!client_) return;
    // Held until it is unsubscribed: the field lets it go first so nothing else reaches it meanwhile.
    const std::shared_ptr<WindowServerProviding> retired = std::move(client_);
    client_.reset();
    try {
        // An empty set ends the notifications. If that fails, the error is only logged, because
        // the client is being given up anyway and the rest of the teardown must still run.
        retired->subscribe({});
    } catch (...) {
        logger().error(LogFormat::render("Failed to clear WindowServer subscriptions during teardown: %{public}s",
                                         {errorDescription(std::current_exception())}));
    }
    WindowServerCallbackBridge::shared().uninstall();
}

void WindowServerRegistryCoordinator::transition(const WindowEngineStatus& status, bool clearsWindows) {
    const WindowRegistryEvent event{stateStore_->nextSequence(), WindowRegistryEvent::WindowEngineStatusChanged{status, clearsWindows}};
    // Without clearing, the event is published on its own at once. With clearing, the store also
    // aborts its sessions, and that call does the publishing.
    if (!clearsWindows) {
        stateStore_->apply(event, true);
        return;
    }
    // The coalesced publish the store schedules is replaced by the session abort's immediate one.
    stateStore_->apply(event, false);
    stateStore_->abortSessionsAndPublish();
}

// Gives the payload the next sequence number and passes it to the store. Registry changes made in
// this file go through here, apart from the engine status sent by transition, so that the removal
// of an activation target is noticed in one place.
WindowRegistryMutation WindowServerRegistryCoordinator::apply(WindowRegistryEvent::Payload payload,
                                                              bool publishesImmediately) {
    WindowRegistryMutation mutation =
        stateStore_->apply(WindowRegistryEvent{stateStore_->nextSequence(), std::move(payload)}, publishesImmediately);
    const auto& current = activationRequests_->current();
    // If the mutation removed the node that the current activation request aims at, the request
    // ends as targetClosed, whichever event caused the removal: a destroyed window, an inventory
    // or a terminated process.
    if (current && current->item().identity.nodeID && mutation.removedNodeIDs.contains(*current->item().identity.nodeID))
        cancelCurrentRequest(WindowActivationCancellationReason::targetClosed);
    return mutation;
}

void WindowServerRegistryCoordinator::cancelCurrentRequest(WindowActivationCancellationReason reason) {
    activationRequests_->cancelCurrent(reason);
    auto& focus = focusCoordinator();
    focus.invalidate("requestChanged");
    // Cancelling may already have brought a new request, which then looks after the focus itself.
    // With none, a fresh read of the frontmost process is scheduled, because the read just
    // invalidated would otherwise go missing.
    if (activationRequests_->current()) return;
    if (const auto pid = frontmostProcessIdentifier()) focus.schedule(*pid);
}

void WindowServerRegistryCoordinator::stop() {
    // Set first, so callbacks that run during the steps below find a stopped engine and do
    // nothing. Unlike retireClient, this path sends no status to the registry.
    lifecycleState_ = Lifecycle::of(Kind::stopped);
    unavailableCycle_ = 0;
    ++clientGeneration_;
    stopTasks();
    clearTransientState();
    tearDownCurrentClient();
    // Process identities survive a mere change of client but not a stop; a later start learns them
    // anew from the running applications.
    identities_.forgetAllProcesses();
    subscriptions_.recoveryTrackedWindowIDs.clear();
}

// Brings the engine back after a session change in the way its state calls for. A ready engine
// just takes a new inventory, one that is already starting or waiting to retry goes on
// undisturbed, and one that is waiting for the session or temporarily unavailable is relaunched
// after `delay`.
void WindowServerRegistryCoordinator::resumeAfterSessionChange(const std::string& reason, TimeInterval delay,
                                                               bool activatesSession) {
    if (activatesSession) {
        sessionIsActive_ = true;
    } else if (!sessionIsActive_) {
        return;
    }
    switch (lifecycleState_.kind) {
    case Kind::stopped:
    case Kind::connecting:
    case Kind::probing:
    case Kind::loading:
    case Kind::waitingToRetry:
        return;
    case Kind::ready:
        requestInventory(delay, reason);
        return;
    case Kind::unavailable:
        // A permanent reason would fail again in the same way, so a session change does not start
        // another try.
        if (WindowServerRecoveryPolicy::isPermanent(lifecycleState_.reason)) return;
        break;
    case Kind::waitingForSession:
        break;
    }
    // Failures from before the session change do not count against the new series of attempts.
    initializationAttempt_ = 0;
    scheduleRecovery(delay, reason);
}

// A ready engine keeps its client through the suspension, and a stopped or permanently unavailable
// one stays as it is; other states give up their client and wait. The flag is cleared in each
// case, so a ready engine that fails later goes to waitingForSession instead of retrying.
void WindowServerRegistryCoordinator::suspendSession() {
    sessionIsActive_ = false;
    if (lifecycleState_.is(Kind::stopped) || lifecycleState_.is(Kind::ready) ||
        (lifecycleState_.is(Kind::unavailable) && WindowServerRecoveryPolicy::isPermanent(lifecycleState_.reason)))
        return;
    retireClient(Kind::waitingForSession);
}

// Recovery.

void WindowServerRegistryCoordinator::resetRuntimeFailures() {
    // Both fields describe the same run of failures, so they are reset together: completeInventory
    // compares missing windows with the remembered ones only while the count is above 0.
    consecutiveRuntimeFailures_ = 0;
    lastMissingTrackedWindowIDs_.reset();
}

// The common way out for failures that call for a new client. The policy weighs the reason and the
// number of attempts and either allows a retry after a delay or gives up. In both cases the
// present client is gone when this returns, so callers must stop working with it.
void WindowServerRegistryCoordinator::recoverOrFail(WindowEngineUnavailableReason reason, const std::string& detail) {
    // A failure after the engine was ready starts a new series. With the count at 0, earlier start
    // attempts do not shorten the retries now available.
    if (lifecycleState_.is(Kind::ready) && !WindowServerRecoveryPolicy::isPermanent(reason)) initializationAttempt_ = 0;
    const auto decision = recoveryPolicy_.recoveryDecision(reason, initializationAttempt_);
    if (std::holds_alternative<WindowServerRecoveryPolicy::GiveUp>(decision)) {
        failClosed(reason, detail);
        return;
    }
    const TimeInterval delay = std::get<WindowServerRecoveryPolicy::Retry>(decision).after;
    logger().error(LogFormat::render(
        "WindowServer retry attempt=%ld elapsedMs=%ld reason=%{public}s detail=%{public}s",
        {initializationAttempt_, elapsedMilliseconds(attemptStartedAt_, executor_->clock().now()), toString(reason), detail}));
    scheduleRecovery(delay, "recovery-" + std::string(toString(reason)));
}

// Handles a failed query on a client that may still be usable. The policy chooses between another
// inventory after a delay and handing the failure to recoverOrFail, based on the kind of error and
// on how many integrity failures came in a row.
void WindowServerRegistryCoordinator::handleRuntimeFailure(const WindowServerClientError& error,
                                                           const std::string& reason) {
    // Read once, so that the count and the policy's decision rest on the same state.
    const bool acceptsRefreshes = lifecycleState_.isReadyOrLoading();
    if (acceptsRefreshes && WindowServerRecoveryPolicy::isIntegrityFailure(error.kind())) ++consecutiveRuntimeFailures_;
    const auto action = recoveryPolicy_.runtimeFailureAction(error, acceptsRefreshes, consecutiveRuntimeFailures_);
    if (const auto* fail = std::get_if<WindowServerRecoveryPolicy::Fail>(&action)) {
        recoverOrFail(fail->reason, error.description());
        return;
    }
    const TimeInterval delay = std::get<WindowServerRecoveryPolicy::Recheck>(action).after;
    logger().error(LogFormat::render("WindowServer transient failure reason=%{public}s error=%{public}s",
                                     {reason, error.description()}));
    if (lifecycleState_.isReadyOrLoading()) requestInventory(delay, "integrity-recheck");
}

void WindowServerRegistryCoordinator::scheduleRecovery(TimeInterval delay, const std::string& reason) {
    // Must come before retireClient, which empties windowIDs. The saved numbers let the next
    // client's inventory be checked for windows that were tracked before the restart.
    subscriptions_.recoveryTrackedWindowIDs.insert(subscriptions_.windowIDs.begin(), subscriptions_.windowIDs.end());
    const std::uint64_t generation = retireClient(Kind::waitingToRetry);
    if (!sessionIsActive_) return;
    const std::weak_ptr<WindowServerRegistryCoordinator> weak = weak_from_this();
    recoveryTask_ = executor_->schedule(delay, [weak, generation, reason] {
        auto self = weak.lock();
        // The timer may fire after a stop or another launch. It acts only if the generation is
        // unchanged and the engine is still waiting for this retry.
        if (!self || self->clientGeneration_ != generation || !self->lifecycleState_.is(Kind::waitingToRetry)) return;
        // The handle is emptied before launchFreshClient, whose stopTasks cancels recoveryTask_;
        // otherwise the running task would cancel itself.
        self->recoveryTask_ = {};
        self->launchFreshClient(reason);
    });
}

// Gives up the client and publishes the engine as unavailable with its windows cleared. The same
// reason reported again is ignored, so repeated failures do not restart the backoff.
void WindowServerRegistryCoordinator::failClosed(WindowEngineUnavailableReason reason, const std::string& detail) {
    if (lifecycleState_.isUnavailable(reason)) return;
    ++clientGeneration_;
    lifecycleState_ = Lifecycle::unavailable(reason);
    stopTasks();
    clearTransientState();
    tearDownCurrentClient();
    transition(WindowEngineStatus::unavailable(reason), true);
    logger().fault(LogFormat::render("WindowServer unavailable reason=%{public}s detail=%{public}s",
                                     {toString(reason), detail}));
    // Comes after stopTasks, which would cancel the task, and after the generation has been
    // raised, which the task stores and compares.
    scheduleUnavailableRetry(reason);
}

void WindowServerRegistryCoordinator::scheduleUnavailableRetry(WindowEngineUnavailableReason reason) {
    // Counts failures in a row: the first gives cycle 1, the next 2, until an installed inventory
    // or a stop sets it back to 0. It is raised even when no retry follows.
    const int cycle = ++unavailableCycle_;
    if (!sessionIsActive_ || WindowServerRecoveryPolicy::isPermanent(reason)) return;
    // No delay for this cycle means that the policy allows no further automatic retry.
    const auto delay = recoveryPolicy_.unavailableRetryDelay(cycle);
    if (!delay) return;
    logger().notice(LogFormat::render("WindowServer backoff retry scheduled cycle=%ld delay=%{public}s reason=%{public}s",
                                      {cycle, WindowServerRecoveryPolicy::durationText(*delay), toString(reason)}));
    const std::weak_ptr<WindowServerRegistryCoordinator> weak = weak_from_this();
    const std::uint64_t generation = clientGeneration_;
    recoveryTask_ = executor_->schedule(*delay, [weak, generation, reason, cycle] {
        auto self = weak.lock();
        if (!self || self->clientGeneration_ != generation || !self->sessionIsActive_ ||
            !self->lifecycleState_.isUnavailable(reason))
            return;
        self->recoveryTask_ = {};
        // Goes through beginInitialization, so each backoff cycle has a full new series of
        // attempts and does not continue the exhausted one.
        self->beginInitialization("backoff-retry-" + std::to_string(cycle));
    });
}

// Subscriptions and installation.

bool WindowServerRegistryCoordinator::replaceSubscription(const std::set<std::uint32_t>& windowIDs,
                                                          const std::string& context) {
    // Sends the whole wanted set, not a difference. On false a failure has already been handed to
    // recoverOrFail, or there was no client at all, so the caller must return without installing
    // or requesting anything further.
    if (!client_) return false;
    const auto client = client_;
    try {
        client->subscribe(windowIDs);
    } catch (const WindowServerClientError& error) {
        recoverOrFail(error.reason(), context + "-" + error.description());
        return false;
    } catch (...) {
        recoverOrFail(WindowEngineUnavailableReason::subscriptionFailed,
                      context + "-" + errorDescription(std::current_exception()));
        return false;
    }
    // Recorded only after the client accepted the set, so the field describes what is really
    // subscribed.
    subscriptions_.windowIDs = windowIDs;
    return true;
}

// Lists the program's own windows that may appear in the registry, by number. A window without a
// positive number is left out; if a number occurs twice, emplace keeps the first title.
std::map<std::uint32_t, std::string> WindowServerRegistryCoordinator::allowedOwnWindowTitlesByID() const {
    std::map<std::uint32_t, std::string> titles;
    if (!interfaces_.ownApplication) return titles;
    for (const auto& window : interfaces_.ownApplication->windows()) {
        if (window.windowNumber >= 1 && allowedOwnWindowTitles_.contains(window.title))
            titles.emplace(window.windowNumber, window.title);
    }
    return titles;
}

// The lookups hold raw pointers to the metadata coordinator and the store, so they are for use
// within the current call and must not outlive this object. They read the state at the time they
// are called, not a copy.
WindowServerSeedLookups WindowServerRegistryCoordinator::seedLookups() const {
    const WindowServerMetadataCoordinator* metadata = metadataCoordinator_.get();
    const WindowRegistryStateStore* store = stateStore_.get();
    WindowServerSeedLookups lookups;
    lookups.metadata = [metadata](const NativeWindowKey& key) { return metadata->metadata(key); };
    lookups.nodeID = [store](const NativeWindowKey& key) { return store->state().nodeID(key); };
    lookups.window = [store](const WindowNodeID& node) -> const WindowRegistryWindow* {
        const auto& windows = store->state().windows();
        const auto found = windows.find(node);
        return found == windows.end() ? nullptr : &found->second;
    };
    return lookups;
}

// Turns one complete inventory into the registry's state. The order matters: plan, subscribe,
// update the identities, reconcile the registry, become ready, and only then replay what was held
// back, since the replay needs identities and nodes that exist.
void WindowServerRegistryCoordinator::install(const WindowServerInventory& inventory, const std::string& reason) {
    if (!client_) return;

    std::map<std::int32_t, std::pair<ProcessInstanceID, ApplicationRecord>> applicationsByPID;
    if (runningApplicationSource_.allApplicationsProvider) {
        for (const auto& snapshot : runningApplicationSource_.allApplicationsProvider()) {
            const ProcessInstanceID instance = identities_.resolvedProcessInstanceID(snapshot.record);
            identities_.rememberProcess(instance);
            // One entry per process number; if the provider lists a number twice, the later
            // snapshot replaces the earlier one.
            applicationsByPID.insert_or_assign(snapshot.record.processIdentifier, std::pair{instance, snapshot.record});
        }
    }
    std::unordered_map<ProcessInstanceID, ApplicationRecord> applications;
    for (const auto& [pid, entry] : applicationsByPID) applications.insert_or_assign(entry.first, entry.second);

    const std::vector<DisplayInfo> displays =
        interfaces_.displays ? ActiveDisplayProvider::activeDisplays(*interfaces_.displays) : std::vector<DisplayInfo>{};
    const Date now = executor_->clock().date();

    WindowServerInventoryPlan::Input input;
    input.windows = inventory.windows;
    input.applicationsByPID = applicationsByPID;
    input.ownProcessIdentifier = ownProcessIdentifier_;
    input.allowedOwnWindowTitles = allowedOwnWindowTitles_;
    input.allowedOwnWindowTitlesByID = allowedOwnWindowTitlesByID();
    input.changedWindowIDs = inventoryChanges_.windowIDs;
    input.changedProcessIDs = inventoryChanges_.processIDs;
    input.displays = displays;
    input.observedAt = now;
    const WindowServerInventoryPlan plan(input, seedLookups());

    const auto decision = spaceTransition().evaluate(plan.seeds, inventory.currentSpaceIDs);
    // Something created, destroyed or terminated while the listing was being made may contradict
    // it. If window 42 is destroyed in that time, windowIDs is {42}, so nothing is removed on the
    // strength of this inventory and a second one is requested further down.
    const bool changedDuringInventory = !inventoryChanges_.windowIDs.empty() || !inventoryChanges_.processIDs.empty();
    // Removal needs both a listing that nothing overtook and the consent of the transition
    // coordinator, since windows can be missing from a listing in the middle of a desktop change.
    const bool allowsRemoval = !changedDuringInventory && decision.allowsRemoval;
    const bool needsLifecycleConfirmation = changedDuringInventory;
    std::set<std::uint32_t> subscription = plan.subscribedWindowIDs;
    // Nothing is unsubscribed while the inventory may not remove windows.
    if (!allowsRemoval) subscription.insert(subscriptions_.windowIDs.begin(), subscriptions_.windowIDs.end());
    // Done before the registry is touched. If it fails, recovery has already retired the client
    // and cleared the state, and installing the inventory now would bring back windows that nobody
    // watches.
    if (!replaceSubscription(subscription, "inventory-" + reason)) return;

    std::map<std::int32_t, ProcessInstanceID> liveProcesses;
    for (const auto& [pid, entry] : applicationsByPID) liveProcesses.emplace(pid, entry.first);
    const std::vector<NativeWindowKey> endedKeys = identities_.install(plan.identities, liveProcesses, allowsRemoval);
    // Keys that the identity index gave up end their lifecycle in the registry first. These events
    // are not published at once, because the reconciliation below publishes for them as well.
    for (const auto& key : endedKeys) {
        apply(WindowRegistryEvent::WindowLifecycleEnded{key.processInstanceID, key.windowNumber,
                                                        stateStore_->state().nodeID(key)},
              false);
    }

    resetRuntimeFailures();
    lastSuccessfulInventoryAt_ = now;
    const bool trusted = interfaces_.accessibility && interfaces_.accessibility->isProcessTrusted();
    apply(WindowRegistryEvent::InventoryReconciled{applications, plan.seeds, displays, inventory.currentSpaceIDs,
                                                   inventory.spaces, trusted, allowsRemoval},
          true);

    // Kept to tell the first inventory of a client from a later one, which decides below whether
    // the frontmost process has to be announced.
    const Lifecycle previous = lifecycleState_;
    // Must precede the calls to the focus coordinator: its closures for identities and source
    // state give empty answers while the engine is not ready.
    lifecycleState_ = Lifecycle::of(Kind::ready);
    // The context takes in the new desktops and seeds before sourceContextDidChange, so a focus
    // coordinator that asks for the source state in reply gets the new one.
    sourcePreparationContext_.inventoryInstalled(inventory.currentSpaceIDs, clientGeneration_, plan.seeds);
    focusCoordinator().sourceContextDidChange();
    unavailableCycle_ = 0;
    // A good inventory has settled which windows survived the restart, so later losses are judged
    // by the current subscription alone.
    subscriptions_.recoveryTrackedWindowIDs.clear();

    // On a client's first inventory the events buffered since its launch are replayed and the
    // frontmost process is announced, because an activation during loading may have gone unseen.
    // Later inventories tell the focus coordinator just that the identities may have changed.
    if (previous.is(Kind::loading)) {
        logger().info(LogFormat::render("WindowServer ready attempt=%ld elapsedMs=%ld",
                                        {initializationAttempt_, elapsedMilliseconds(attemptStartedAt_, executor_->clock().now())}));
        replayPendingFocuses();
        replayStartupEvents();
        if (const auto pid = frontmostProcessIdentifier()) {
            apply(WindowRegistryEvent::FrontmostProcessChanged{*pid}, false);
            focusCoordinator().applicationActivated(*pid);
        } else {
            focusCoordinator().identitiesDidChange();
        }
    } else {
        replayPendingFocuses();
        replayStartupEvents();
        focusCoordinator().identitiesDidChange();
    }

    std::vector<WindowServerRawWindow> topLevel;
    topLevel.reserve(plan.ownedWindows.size());
    for (const auto& window : plan.ownedWindows)
        if (WindowServerWindowTopology::isTopLevel(window)) topLevel.push_back(window);
    // Metadata is read for top-level windows; child windows are known through their parent.
    // Whether removal is allowed is passed on, so cached metadata is kept under the same caution
    // as the windows.
    metadataCoordinator_->reconcile(WindowServerRegistryIdentityProjection::metadataCandidates(
                                        topLevel, plan.canonicalWindowIDs, identities_, stateStore_->state()),
                                    allowsRemoval, isSpaceTransitioning());

    if (decision.needsConfirmation && lifecycleState_.isReadyOrLoading())
        requestInventory(WindowServerSpaceTransitionCoordinator::confirmationDelay,
                         std::string(WindowServerSpaceTransitionCoordinator::confirmationReason));
    // Second half of the removal rule above: what this inventory was not allowed to remove, the
    // confirming one can, provided that nothing changes during it.
    if (needsLifecycleConfirmation && lifecycleState_.isReadyOrLoading())
        requestInventory(lifecycleConfirmationDelay, "inventory-lifecycle-confirmation");

    std::int64_t presented = 0;
    for (const auto& seed : plan.seeds)
        if (seed.presentationState == WindowPresentationState::ordinary) ++presented;
    logger().info(LogFormat::render(
        "WindowServer inventory reason=%{public}s raw=%ld windows=%ld presented=%ld subscribed=%ld removals=%{bool}d",
        {reason, inventory.windows.size(), plan.seeds.size(), presented, plan.subscribedWindowIDs.size(), allowsRemoval}));
}

// Refresh results.

void WindowServerRegistryCoordinator::completeInventory(const WindowServerInventoryResult& result,
                                                        const std::string& reason) {
    if (!lifecycleState_.isReadyOrLoading()) return;
    // Cleared before the result is used, so events handled from now on are no longer added. The
    // sets themselves stay, because install still reads them.
    inventoryChanges_.isRunning = false;
    if (!result) {
        handleRuntimeFailure(result.error(), reason);
        return;
    }
    const WindowServerInventory& inventory = result.value();
    // A listed window that the follow-up query no longer found matters only if it is subscribed
    // now or was tracked before a recovery. Others were unknown here, so their loss leaves no gap.
    std::set<std::uint32_t> missingTracked;
    for (const auto windowID : inventory.missingWindowIDs)
        if (subscriptions_.windowIDs.contains(windowID) || subscriptions_.recoveryTrackedWindowIDs.contains(windowID))
            missingTracked.insert(windowID);
    if (missingTracked.empty()) {
        install(inventory, reason);
        return;
    }
    // A tracked window that closed between the listing and the query is lost only once: its destroy is on
    // its way. A second loss in a row escalates only when it loses a window the first one lost too.
    if (lastMissingTrackedWindowIDs_ && consecutiveRuntimeFailures_ > 0) {
        // If 7 went missing last time and 9 does now, the losses are unrelated and the count goes
        // back to 0 before this one is counted. If it is 7 and 9 now, window 7 has been lost twice
        // and the count goes on rising.
        const bool lostAgain = std::any_of(missingTracked.begin(), missingTracked.end(), [this](std::uint32_t id) {
            return lastMissingTrackedWindowIDs_->contains(id);
        });
        if (!lostAgain) consecutiveRuntimeFailures_ = 0;
    }
    const std::size_t count = missingTracked.size();
    handleRuntimeFailure(WindowServerClientError::inconsistentState(),
                         reason + "-missing-tracked-" + std::to_string(count));
    // Remembered only while the run of failures goes on (a recovery cleared everything).
    if (consecutiveRuntimeFailures_ > 0) lastMissingTrackedWindowIDs_ = std::move(missingTracked);
}

void WindowServerRegistryCoordinator::completeTargetQuery(const WindowServerQueryResult& result,
                                                          std::uint32_t windowID, const std::string& reason) {
    if (!lifecycleState_.isReadyOrLoading()) return;
    if (!result) {
        handleRuntimeFailure(result.error(), reason + "-target-query");
        return;
    }
    // A query that worked shows that the client answers again, so earlier failures no longer count
    // as a run.
    resetRuntimeFailures();
    const auto& windows = result.value();
    std::optional<WindowServerRawWindow> window;
    // The answer may hold other windows too, so the requested number is looked for. If it is not
    // there, resolveTargetDiscovery receives nullopt and asks for an inventory.
    for (const auto& candidate : windows) {
        if (candidate.windowID == windowID) {
            window = candidate;
            break;
        }
    }
    resolveTargetDiscovery(windowID, window, reason);
    logger().debug(LogFormat::render("WindowServer target query reason=%{public}s window=%u matches=%ld",
                                     {reason, windowID, windows.size()}));
}

void WindowServerRegistryCoordinator::completeStateQuery(const WindowServerQueryResult& result,
                                                         const std::map<std::uint32_t, WindowNodeID>& targets) {
    if (!lifecycleState_.is(Kind::ready)) return;
    if (!result) {
        handleRuntimeFailure(result.error(), "window-state-query");
        return;
    }
    resetRuntimeFailures();
    installWindowState(result.value(), targets);
}

// Updates single known windows from a targeted query, without the removals an inventory can bring.
// It returns the numbers that were really seeded, from which refreshLivenessNativeState tells
// whether its window is present.
std::set<std::uint32_t> WindowServerRegistryCoordinator::installWindowState(
    const std::vector<WindowServerRawWindow>& windows, const std::map<std::uint32_t, WindowNodeID>& targets) {
    const RegistryRunningApplicationSource& source = runningApplicationSource_;
    const auto application = [&source](std::int32_t pid) -> std::optional<ApplicationRecord> {
        if (!source.applicationProvider) return std::nullopt;
        const auto snapshot = source.applicationProvider(pid);
        if (!snapshot) return std::nullopt;
        return snapshot->record;
    };
    const std::vector<DisplayInfo> displays =
        interfaces_.displays ? ActiveDisplayProvider::activeDisplays(*interfaces_.displays) : std::vector<DisplayInfo>{};
    const WindowServerWindowStatePlan plan(windows, targets, identities_, application, ownProcessIdentifier_, displays,
                                           executor_->clock().date(), seedLookups());
    // Just the last upsert is published at once: with three seeds the flags are false, false,
    // true, so observers are not notified for each intermediate state.
    for (std::size_t index = 0; index < plan.seeds.size(); ++index)
        apply(WindowRegistryEvent::WindowUpsert{plan.seeds[index]}, index + 1 == plan.seeds.size());
    metadataCoordinator_->liveness()->resumeInvalidatedBindings();
    std::set<std::uint32_t> targetIDs;
    for (const auto& [windowID, node] : targets) targetIDs.insert(windowID);
    // A target that gave no seed can no longer be described by this query. With targets 5 and 8
    // and a seed for 5 alone, the sets differ and an inventory follows 0.1 seconds later to settle
    // 8.
    if (plan.seededWindowIDs != targetIDs && lifecycleState_.isReadyOrLoading())
        requestInventory(0.1, "window-state-query-incomplete");
    return plan.seededWindowIDs;
}

// Events.

void WindowServerRegistryCoordinator::handle(const WindowServerEvent& event, std::uint64_t clientGeneration) {
    // Events are posted to the main thread, so some of them may arrive after their client has been
    // retired; the generation they were given at launch exposes them.
    if (clientGeneration != clientGeneration_) {
        logger().debug(LogFormat::render("Dropped stale WindowServer event from generation %llu", {clientGeneration}));
        return;
    }
    lastEventAt_ = event.arrivedAt;
    // Recorded before the probe or the state can divert the event, so that even a buffered
    // creation or destruction marks the running inventory as overtaken.
    if ((event.kind == EventKind::windowDestroyed || event.kind == EventKind::windowCreated) &&
        inventoryChanges_.isRunning) {
        // Windows the registry never seeds cannot make an inventory out of date.
        const bool neverSeeded = identities_.nonApplicationWindowIDs().contains(event.windowID) ||
                                 identities_.ignoredOwnWindowIDs().contains(event.windowID);
        if (!neverSeeded) inventoryChanges_.windowIDs.insert(event.windowID);
    }
    // The probe sees events first; those it takes as its own belong to its test and must not reach
    // the registry.
    if (compatibilityProbe_->consume(event)) return;
    switch (lifecycleState_.kind) {
    case Kind::connecting:
    case Kind::probing:
    case Kind::loading:
        // There are no nodes to apply events to before the first inventory, so they wait for
        // replayStartupEvents.
        startupEvents_.append(event);
        return;
    case Kind::ready:
        reduce(event);
        return;
    default:
        return;
    }
}

bool WindowServerRegistryCoordinator::isOwnWindowToIgnore(std::uint32_t windowID) {
    if (!interfaces_.ownApplication) return false;
    // A window tracked as another process's is not ours: every notification of it need not list our windows.
    if (const auto key = identities_.nativeKeyForObserved(windowID);
        key && key->processInstanceID.processIdentifier != ownProcessIdentifier_)
        return false;
    for (const auto& window : interfaces_.ownApplication->windows()) {
        if (window.windowNumber != windowID) continue;
        // An own window with an allowed title is treated like any other application's window.
        if (allowedOwnWindowTitles_.contains(window.title)) return false;
        // Remembered, so later events for this number are answered by the identity index without
        // listing the own windows again.
        identities_.ignoreOwnWindow(windowID);
        return true;
    }
    return false;
}

void WindowServerRegistryCoordinator::replayStartupEvents() {
    // The filter returns true for events to leave out. It repeats the own-window tests of
    // shouldIgnoreOwnWindowEvent, since buffered events have not passed through reduce.
    const auto replay = startupEvents_.drain([this](const WindowServerEvent& event) {
        if (event.windowID == 0) return false;
        if (identities_.consumeIgnoredOwnWindowEvent(event.windowID, event.kind == EventKind::windowDestroyed))
            return true;
        return isOwnWindowToIgnore(event.windowID);
    });
    // Buffered events are not replayed one by one, apart from focus. Desktop changes are merged
    // into a single transition, and the rest is covered by one inventory 20 ms later.
    for (const auto& event : replay.focusEvents) reduce(event);
    if (replay.sawDesktopChange) beginSpaceTransition("startup", 0, true);
    if (replay.needsInventory && lifecycleState_.isReadyOrLoading()) requestInventory(0.020, "startup-event-reconciliation");
}

// Number 0 names no window, as in desktop events, and is let through. The index is asked before
// the own windows are listed, and it is told of a destruction so that it can let go of the number.
bool WindowServerRegistryCoordinator::shouldIgnoreOwnWindowEvent(const WindowServerEvent& event) {
    if (event.windowID == 0) return false;
    if (identities_.consumeIgnoredOwnWindowEvent(event.windowID, event.kind == EventKind::windowDestroyed)) return true;
    return isOwnWindowToIgnore(event.windowID);
}

// Applies one live event to a ready engine. Events of own and non-application windows are filtered
// out first; the rest lead to a direct removal, a focus read, a targeted query or a delayed
// inventory.
void WindowServerRegistryCoordinator::reduce(const WindowServerEvent& event) {
    if (shouldIgnoreOwnWindowEvent(event)) return;
    if (identities_.filterNonApplicationEvent(event.windowID, event.kind == EventKind::windowCreated,
                                              event.kind == EventKind::windowDestroyed))
        return;
    const std::uint32_t windowID = event.windowID;
    switch (event.kind) {
    case EventKind::windowDestroyed:
        // In a desktop transition a destroy notice alone is not believed: unless a second sign
        // supports it, the removal is deferred and the inventory requested below has to settle it.
        if (!isSpaceTransitioning() || permitsCorroboratedClosure(windowID)) {
            removeWindow(windowID);
            // If the subscription failed, recovery is already running and asking the old client
            // for an inventory would be pointless.
            if (!replaceSubscription(subscriptions_.windowIDs, "window-destroyed")) return;
        } else {
            prepareForDeferredRemoval(windowID);
        }
        if (lifecycleState_.isReadyOrLoading()) requestInventory(0.050, "window-destroyed");
        return;
    case EventKind::windowFocused:
        recordFocus(windowID, {event.arrivedAt, event.arrivedAtUptime}, std::string(windowServerSource), true, true);
        return;
    // A creation means that the number now stands for a new window, so a lifecycle still tracked
    // under it is ended and its identity forgotten before the window is looked up.
    case EventKind::windowCreated: {
        // Focus may be reported shortly before the creation. forgetIdentity drops the pending
        // entry, so it is copied here and put back if it comes from the same client and is no
        // older than createdWindowFocusWindow.
        std::optional<WindowServerPendingFocusBuffer::Focus> kept;
        if (const auto* pending = pendingFocuses_.find(windowID)) kept = *pending;
        endTrackedLifecycleIfNeeded(windowID);
        forgetIdentity(windowID);
        if (kept && kept->clientGeneration == clientGeneration_ &&
            event.arrivedAtUptime - kept->observedAtUptime <= createdWindowFocusWindow)
            pendingFocuses_.focusByWindowID.insert_or_assign(kept->observedWindowID, *kept);
        if (lifecycleState_.isReadyOrLoading()) refreshCoordinator().requestTarget(windowID, "window-created");
        return;
    }
    case EventKind::windowAddedToSpace:
    case EventKind::windowRemovedFromSpace:
    case EventKind::spaceCurrentChanged:
    case EventKind::activeSpaceChanged: {
        // A window that joins or leaves a desktop starts a transition too, but not one that counts
        // as a desktop change. The difference matters later: permitsCorroboratedClosure and
        // provisional focus both depend on it.
        const bool desktopChanged =
            event.kind == EventKind::spaceCurrentChanged || event.kind == EventKind::activeSpaceChanged;
        beginSpaceTransition(std::string(toString(event.kind)), windowID, desktopChanged);
        if (lifecycleState_.isReadyOrLoading()) requestInventory(0.060, "space-transition-update");
        return;
    }
    case EventKind::windowMoved:
    case EventKind::windowResized:
    case EventKind::windowOrderedIn:
    case EventKind::windowOrderedOut:
        requestWindowStateRefresh(windowID);
        return;
    }
}

// Drops a window from the local records and the registry. The subscription set is shortened here
// but not sent, so the caller has to follow with replaceSubscription.
void WindowServerRegistryCoordinator::removeWindow(std::uint32_t windowID) {
    identities_.cancelDeferredLifecycleEnd(windowID);
    auto& refresh = refreshCoordinator();
    refresh.cancelTarget(windowID);
    const std::uint32_t canonical = identities_.canonicalWindowID(windowID);
    // A number that maps to another canonical window is an auxiliary one, a child for instance.
    // Its own records go, while the parent and its registry node stay.
    if (canonical != windowID) {
        subscriptions_.windowIDs.erase(windowID);
        pendingFocuses_.drop(windowID);
        forgetIdentity(windowID);
        logger().debug(LogFormat::render(
            "Removed auxiliary WindowServer identity window=%u without deleting parent=%u", {windowID, canonical}));
        return;
    }
    // With the canonical window go the numbers mapped to it. windowID itself is skipped after the
    // erase because the lines below deal with it.
    for (const auto related : identities_.relatedWindowIDs(canonical)) {
        subscriptions_.windowIDs.erase(related);
        if (related == windowID) continue;
        refresh.cancelTarget(related);
        pendingFocuses_.drop(related);
    }
    if (const auto key = identities_.nativeKeyForCanonical(windowID)) {
        if (const auto node = stateStore_->state().nodeID(*key)) {
            // Ends the lifecycle while the node can still be looked up. If the node is the current
            // activation target, apply cancels that request as targetClosed.
            apply(WindowRegistryEvent::WindowLifecycleEnded{key->processInstanceID, key->windowNumber, *node}, true);
            metadataCoordinator_->forget(*key);
        }
    }
    pendingFocuses_.drop(windowID);
    // Comes last, because the lookups above need the identity that is erased here.
    forgetIdentity(windowID);
}

// Prepares a destroyed window for removal without ending its lifecycle: pending focus and cached
// metadata go, the registry node stays. removeWindow and endTrackedLifecycleIfNeeded cancel the
// deferral when they settle the window themselves.
void WindowServerRegistryCoordinator::prepareForDeferredRemoval(std::uint32_t windowID) {
    refreshCoordinator().cancelTarget(windowID);
    const std::uint32_t canonical = identities_.canonicalWindowID(windowID);
    pendingFocuses_.drop(windowID);
    pendingFocuses_.drop(canonical);
    if (const auto key = identities_.deferLifecycleEnd(windowID)) metadataCoordinator_->forget(*key);
    logger().debug(LogFormat::render("Deferred WindowServer destroy during Space transition window=%u canonical=%u",
                                     {windowID, canonical}));
}

void WindowServerRegistryCoordinator::endTrackedLifecycleIfNeeded(std::uint32_t windowID) {
    identities_.cancelDeferredLifecycleEnd(windowID);
    // A child number has no lifecycle of its own in the registry, so ending it would hit the
    // parent.
    if (identities_.canonicalWindowID(windowID) != windowID) return;
    const auto key = identities_.nativeKeyForCanonical(windowID);
    if (!key) return;
    apply(WindowRegistryEvent::WindowLifecycleEnded{key->processInstanceID, key->windowNumber,
                                                    stateStore_->state().nodeID(*key)},
          true);
}

// Clears a number from the refresh coordinator, the identity index, the metadata and the pending
// focuses. It sends no registry event; the lifecycle must have been ended before if the window had
// a node.
void WindowServerRegistryCoordinator::forgetIdentity(std::uint32_t windowID) {
    refreshCoordinator().forgetWindow(windowID);
    if (const auto key = identities_.forget(windowID)) metadataCoordinator_->forget(*key);
    pendingFocuses_.drop(windowID);
}

void WindowServerRegistryCoordinator::beginSpaceTransition(const std::string& source, std::uint32_t windowID,
                                                           bool desktopChanged) {
    sourcePreparationContext_.spaceTransitionBegan(desktopChanged);
    focusCoordinator().sourceContextDidChange();
    // Permits were issued for the desktops as they were, so none may be used once a change begins.
    stateStore_->revokeFrontmostFallbackPermits();
    metadataCoordinator_->beginSpaceTransition();
    auto& transition = spaceTransition();
    transition.begin(desktopChanged);
    if (traceSwitches_ && traceSwitches_->isEnabled)
        logger().info(LogFormat::render("Space transition began source=%{public}s window=%u generation=%llu",
                                        {source, windowID, transition.epoch()}));
}

// Movement, resizing and ordering of a child refresh the canonical window, which is the one with a
// node. If there is no node yet, the number is looked up as a newly discovered window instead.
void WindowServerRegistryCoordinator::requestWindowStateRefresh(std::uint32_t windowID) {
    const std::uint32_t canonical = identities_.canonicalWindowID(windowID);
    if (const auto key = identities_.nativeKeyForCanonical(canonical)) {
        if (const auto node = stateStore_->state().nodeID(*key)) {
            refreshCoordinator().requestState(canonical, *node);
            return;
        }
    }
    if (lifecycleState_.isReadyOrLoading()) refreshCoordinator().requestTarget(windowID, "window-state-before-discovery");
}

// Sorts a newly seen number into one of the known kinds. A top-level window is subscribed and
// inventoried, a child of a known parent is mapped to it, a child of an unknown parent leads to an
// inventory, and anything else is marked as a non-application window.
void WindowServerRegistryCoordinator::resolveTargetDiscovery(std::uint32_t windowID,
                                                             const std::optional<WindowServerRawWindow>& window,
                                                             const std::string& reason) {
    if (!window) {
        // Nothing to resolve: a later inventory tells whether the window exists.
        if (lifecycleState_.isReadyOrLoading()) requestInventory(0.1, reason + "-missing");
        return;
    }
    const std::int32_t pid = window->processIdentifier;
    // Notes the owner on a focus waiting for this number, so that replayPendingFocuses can discard
    // it if the number has passed to another process by then.
    pendingFocuses_.assignOwner(pid, windowID, clientGeneration_);
    std::optional<RegistryRunningApplicationSnapshot> application;
    if (runningApplicationSource_.applicationProvider) application = runningApplicationSource_.applicationProvider(pid);
    // Windows of processes that are not regular applications are not followed. The program's own
    // process is exempt, since some of its windows may be allowed by title.
    if ((!application || !application->record.isRegular) && pid != ownProcessIdentifier_) {
        pendingFocuses_.drop(windowID);
        return;
    }
    if (WindowServerWindowTopology::isTopLevel(*window)) {
        identities_.markApplicationWindow(windowID);
        std::set<std::uint32_t> subscription = subscriptions_.windowIDs;
        subscription.insert(windowID);
        if (replaceSubscription(subscription, "target-discovery") && lifecycleState_.isReadyOrLoading())
            requestInventory(0, reason);
        return;
    }
    // Success means that the parent is known, so a focus waiting on the child can be resolved to
    // it right away, without another inventory.
    if (identities_.mapChild(windowID, window->parentWindowID)) {
        std::set<std::uint32_t> subscription = subscriptions_.windowIDs;
        subscription.insert(windowID);
        if (replaceSubscription(subscription, "target-discovery-child")) {
            replayPendingFocuses();
            focusCoordinator().identitiesDidChange();
        }
        return;
    }
    if (window->parentWindowID != 0) {
        if (lifecycleState_.isReadyOrLoading()) requestInventory(0, reason + "-parent-discovery");
        return;
    }
    pendingFocuses_.drop(windowID);
    // From now on filterNonApplicationEvent can hold back this number's events, and handle does
    // not let them mark an inventory as overtaken.
    identities_.markNonApplicationWindow(windowID);
}

// Tries the waiting focuses again after identities have been added. The candidates are a list of
// their own, so entries can be dropped from the buffer during the loop.
void WindowServerRegistryCoordinator::replayPendingFocuses() {
    const auto candidates = pendingFocuses_.replayCandidates(clientGeneration_, executor_->clock().now());
    for (const auto& focus : candidates) {
        if (focus.processIdentifier) {
            const auto key = identities_.nativeKeyForObserved(focus.observedWindowID);
            // The focus was reported for a window of one process and the number now belongs to
            // another: the number was reused, and the old focus must not go to the new window.
            if (key && key->processInstanceID.processIdentifier != *focus.processIdentifier) {
                pendingFocuses_.drop(focus.observedWindowID);
                continue;
            }
        }
        // A focus that came from the window server again leads just to a read of the frontmost
        // process. Discovery is switched off, so a number that is still unknown goes back into the
        // buffer without another query.
        if (recordFocus(focus.observedWindowID, {focus.observedAt, focus.observedAtUptime}, focus.source,
                        focus.source == windowServerSource, false))
            pendingFocuses_.drop(focus.observedWindowID);
    }
}

void WindowServerRegistryCoordinator::applicationTerminated(ProcessInstanceID processInstanceID) {
    const std::int32_t pid = processInstanceID.processIdentifier;
    // A running inventory may still list the process's windows; this mark keeps it from being
    // taken as the last word.
    if (inventoryChanges_.isRunning) inventoryChanges_.processIDs.insert(pid);
    apply(WindowRegistryEvent::ProcessRemoved{processInstanceID}, true);
    identities_.forgetProcessInstance(processInstanceID);
    const auto purge = identities_.purge(processInstanceID);
    // A newer process may already use the same number. Then state kept by process number is left
    // alone, because it may belong to the newcomer, and only the windows of the ended instance are
    // purged.
    purgeRuntimeState(purge, pid, !purge.hasReplacementProcess);
    if (!lifecycleState_.isReadyOrLoading()) return;
    if (!replaceSubscription(subscriptions_.windowIDs, "application-termination")) return;
    if (lifecycleState_.isReadyOrLoading()) requestInventory(0.020, "application-termination");
}

void WindowServerRegistryCoordinator::purgeRuntimeState(const WindowServerIdentityIndex::ProcessPurge& purge,
                                                        std::int32_t processIdentifier, bool clearsUnresolvedFocus) {
    if (inventoryChanges_.isRunning) inventoryChanges_.processIDs.insert(processIdentifier);
    for (const auto& [windowID, key] : purge.removedKeys) {
        refreshCoordinator().forgetWindow(windowID);
        metadataCoordinator_->forget(key);
        pendingFocuses_.drop(windowID);
    }
    for (const auto windowID : purge.removedWindowIDs) subscriptions_.windowIDs.erase(windowID);
    // Below this point things are found by process number alone, hence the flag.
    if (!clearsUnresolvedFocus) return;
    metadataCoordinator_->forgetProcess(processIdentifier);
    pendingFocuses_.discardProcess(processIdentifier);
    const auto& current = activationRequests_->current();
    if (current && current->item().identity.processIdentifier == processIdentifier)
        cancelCurrentRequest(WindowActivationCancellationReason::superseded);
    auto& focus = focusCoordinator();
    if (focus.observation() && focus.observation()->application.processIdentifier == processIdentifier)
        focus.invalidate("observationChanged");
}

// Allows a window to be treated as closed in the middle of a transition. It takes a second sign
// besides the window server's word: the liveness coordinator must already be checking the node's
// invalidated binding. Outside a transition it returns false, and the callers apply their normal
// rules there.
bool WindowServerRegistryCoordinator::permitsCorroboratedClosure(std::uint32_t windowID) {
    if (!spaceTransition_ || !spaceTransition_->isTransitioning()) return false;
    // When the desktop itself is changing, windows can vanish from view in numbers, so not even
    // two signs are accepted.
    if (spaceTransition_->involvesDesktopChange()) return false;
    if (identities_.canonicalWindowID(windowID) != windowID) return false;
    const auto key = identities_.nativeKeyForCanonical(windowID);
    if (!key) return false;
    const auto node = stateStore_->state().nodeID(*key);
    if (!node) return false;
    return metadataCoordinator_->liveness()->isCheckingInvalidatedBinding(*node);
}

// Focus.

bool WindowServerRegistryCoordinator::recordFocus(std::uint32_t windowID, const FocusTime& observed,
                                                  const std::string& source, bool recordsWindowServerEvent,
                                                  bool requestsDiscovery) {
    // Late reports must not undo newer focus: with a commit at uptime 12.0, one observed at 11.8
    // is dropped, while one at exactly 12.0 passes. True means that the report was dealt with,
    // which includes merely scheduling a read; false means that it was refused or is waiting in
    // the buffer.
    if (latestCommittedFocusAt_ && observed.uptime < *latestCommittedFocusAt_) return false;

    const auto key = identities_.nativeKeyForObserved(windowID);
    const auto node = key ? stateStore_->state().nodeID(*key) : std::nullopt;
    const WindowRegistryWindow* window = node ? registryWindow(*node) : nullptr;
    if (window) {
        // A window known to be closed cannot take the focus, even if its registry node still
        // exists.
        if (isConfirmedClosed(*node)) {
            pendingFocuses_.drop(windowID);
            return false;
        }
        if (recordsWindowServerEvent) {
            // A notification alone never commits focus: it only asks for a read of the frontmost process.
            const auto frontmost = frontmostProcessIdentifier();
            if (frontmost && *frontmost == window->processInstanceID.processIdentifier)
                focusCoordinator().schedule(*frontmost);
            pendingFocuses_.drop(windowID);
            return true;
        }
        // Just commits move this mark. Window-server notices have returned above, so they cannot
        // make a verified focus look outdated.
        latestCommittedFocusAt_ = observed.uptime;
        // The seed copies the window as the registry knows it and changes only what having the
        // focus implies: not minimized, not hidden and on screen.
        WindowRegistryWindowSeed seed;
        seed.nodeID = window->nodeID;
        seed.processInstanceID = window->processInstanceID;
        seed.nativeWindowNumber = window->nativeWindowNumber;
        seed.applicationName = window->applicationName;
        seed.title = window->title;
        seed.frame = window->frame;
        seed.display = window->display;
        seed.spaceIDs = window->spaceIDs;
        seed.presentationState = window->presentationState;
        seed.source = WindowItemSource::windowServer;
        seed.isMinimized = false;
        seed.isHidden = false;
        seed.isOnScreen = true;
        seed.observedAt = observed.date;
        // Only focus the program read for itself can be the manager's passing one; a verified activation is
        // the user's choice.
        const bool provisional = source == "focus-verification" && spaceTransition_ &&
                                 spaceTransition_->isTransitioning() && spaceTransition_->involvesDesktopChange();
        // Copied before apply, because `window` points into the store that apply is about to
        // change.
        const WindowNodeID focusedNode = window->nodeID;
        const std::optional<Date> previousLastFocusedAt = window->lastFocusedAt;
        const std::optional<std::uint64_t> previousFocusSequence = window->focusSequence;
        apply(WindowRegistryEvent::WindowFocused{std::move(seed), observed.date, !provisional}, true);
        pendingFocuses_.drop(windowID);
        const auto& state = stateStore_->state();
        // The store may have declined the focus, so the provisional record is touched only if the
        // window really holds it now.
        if (state.currentFocusedNodeID() == focusedNode) {
            // The focus moved on to a different window, so the one recorded before was merely
            // passed through and is ended as not held.
            if (provisionalFocus_ && !(provisionalFocus_->nodeID == focusedNode)) endProvisionalFocus(false);
            if (provisional && provisionalFocus_) {
                // The same window again (its application had left the front meanwhile, say): what it had before
                // the transition stays, the decision applies to its latest focus.
                if (const WindowRegistryWindow* focused = registryWindow(focusedNode); focused && focused->focusSequence)
                    provisionalFocus_->focusSequence = *focused->focusSequence;
            } else if (provisional) {
                // A window that already held the focus before keeps what it had.
                if (const WindowRegistryWindow* focused = registryWindow(focusedNode);
                    focused && focused->focusSequence && focused->focusSequence != previousFocusSequence) {
                    // Keeps the window's recency values from before this focus;
                    // endProvisionalFocus gives them to the store together with the verdict. The
                    // sequence number identifies the very focus that the verdict is about.
                    provisionalFocus_ = ProvisionalFocus{focusedNode, windowID, *focused->focusSequence,
                                                         previousLastFocusedAt, previousFocusSequence};
                }
            } else if (!provisional && provisionalFocus_) {
                // The same window, now confirmed by its own activation.
                endProvisionalFocus(true);
            }
        }
        logger().debug(LogFormat::render("Focused WindowServer window=%u canonical=%u source=%{public}s",
                                         {windowID, identities_.canonicalWindowID(windowID), source}));
        return true;
    }

    // The number has no registry window yet. The focus is stored with its time and client
    // generation, and replayPendingFocuses tries it again when identities have been added.
    WindowServerPendingFocusBuffer::Focus focus;
    focus.observedWindowID = windowID;
    focus.observedAt = observed.date;
    focus.observedAtUptime = observed.uptime;
    focus.clientGeneration = clientGeneration_;
    focus.source = source;
    pendingFocuses_.store(focus);
    // The discovery query is what may give the number an identity. The replay passes false here,
    // so that an unresolved number does not cause query after query.
    if (requestsDiscovery && lifecycleState_.isReadyOrLoading())
        refreshCoordinator().requestTarget(windowID, "focus-before-discovery");
    return false;
}

// Closes the open question whether a focus seen during a desktop change was meant. `held` is true
// when the desktops settled on the window or its activation was confirmed, and false when the
// focus went elsewhere. Without an open record the call does nothing.
void WindowServerRegistryCoordinator::endProvisionalFocus(bool held) {
    if (!provisionalFocus_) return;
    const ProvisionalFocus ended = *provisionalFocus_;
    // Cleared before apply, so nothing that runs in reply to the event can end the same record
    // twice.
    provisionalFocus_.reset();
    apply(WindowRegistryEvent::ProvisionalFocusEnded{ended.nodeID, ended.focusSequence, held,
                                                     ended.previousLastFocusedAt, ended.previousFocusSequence},
          true);
    if (!held && traceSwitches_ && traceSwitches_->isEnabled)
        logger().info(LogFormat::render("Focus passed during Space transition window=%u kept out of recency",
                                        {ended.windowID}));
}

// Commits the focus of an activation that was verified by other means. The item may be an old
// copy, so node, process instance, bundle, window number and native key must still agree with the
// registry; one mismatch refuses it, since the number or the node may stand for another window by
// now.
bool WindowServerRegistryCoordinator::recordVerifiedFocus(const WindowItem& item, const FocusTime& at) {
    const WindowIdentity& identity = item.identity;
    if (!stateStore_->state().windowEngineStatus().isReady()) return false;
    if (!identity.nodeID) return false;
    if (isConfirmedClosed(*identity.nodeID)) return false;
    if (!identity.processInstanceID) return false;
    const auto windowNumber = fittingWindowNumber(identity.windowNumber);
    if (!windowNumber) return false;
    const WindowRegistryWindow* window = registryWindow(*identity.nodeID);
    if (!window) return false;
    const auto key = window->nativeKey();
    if (!key) return false;
    if (!(key->processInstanceID == *identity.processInstanceID)) return false;
    if (identity.processInstanceID->processIdentifier != identity.processIdentifier) return false;
    if (identity.processInstanceID->bundleIdentifier != identity.bundleIdentifier) return false;
    if (*identity.windowNumber != key->windowNumber) return false;
    const auto node = stateStore_->state().nodeID(*key);
    if (!node || !(*node == *identity.nodeID)) return false;
    // The number must be the window's own top-level one, not that of a child or one whose mapping
    // is in doubt.
    if (!identities_.isStableTopLevel(*windowNumber, *key)) return false;

    auto& focus = focusCoordinator();
    // A focus read still under way started before this activation was confirmed, and its result
    // could overwrite it.
    focus.invalidate("activationVerified");
    focus.setLastDiscoveryIdentities(focusIdentities());
    return recordFocus(*windowNumber, at, "activation-verification", false, false);
}

WindowRegistryFocusCoordinator::SharedIdentities WindowServerRegistryCoordinator::focusIdentities() {
    const auto& liveness = metadataCoordinator_->liveness();
    // The four values cover what the projection depends on: identity index, registry, liveness
    // coordinator and its closed nodes. If none has changed, the earlier result is returned
    // without a rebuild.
    const FocusIdentitiesSource source{identities_.windowRevision(), stateStore_->state().generation(), liveness.get(),
                                       liveness->closedNodesRevision()};
    if (focusIdentities_ && focusIdentitiesSource_ == source) return focusIdentities_;
    const auto& closed = liveness->closedNodes();
    // A rebuild makes a new object and leaves the old one as it is, so a reader that still holds
    // the previous map keeps a consistent one.
    focusIdentities_ = std::make_shared<const RegistryFocusIdentities>(WindowServerRegistryIdentityProjection::focusIdentities(
        identities_, stateStore_->state(), [&closed](const WindowNodeID& node) { return closed.contains(node); }));
    focusIdentitiesSource_ = source;
    return focusIdentities_;
}

std::optional<WindowIdentity> WindowServerRegistryCoordinator::currentAnchor() const {
    // The focused window as a snapshot would name it, without copying every window into one.
    const WindowRegistryState& state = stateStore_->state();
    const auto& focused = state.currentFocusedNodeID();
    if (!focused) return std::nullopt;
    const WindowRegistryWindow* window = registryWindow(*focused);
    // A phantom window is kept in the registry but cannot serve as an anchor, so the answer is the
    // same as with no focus.
    if (!window || window->presentationState == WindowPresentationState::phantom) return std::nullopt;
    return window->item(state.currentSpaceIDs()).identity;
}

WindowRegistryFocusCoordinator& WindowServerRegistryCoordinator::focusCoordinator() {
    return *sharedFocusCoordinator();
}

std::shared_ptr<WindowRegistryFocusCoordinator> WindowServerRegistryCoordinator::sharedFocusCoordinator() {
    // Made once and then kept, so the focus state and the shared_ptrs handed out refer to the same
    // coordinator through client restarts.
    if (!focusCoordinator_) focusCoordinator_ = makeFocusCoordinator();
    return focusCoordinator_;
}

std::shared_ptr<WindowRegistryFocusCoordinator> WindowServerRegistryCoordinator::makeFocusCoordinator() {
    using Operations = WindowRegistryFocusCoordinator::Operations;
    Operations operations;
    // Each closure holds the coordinator weakly and answers its neutral value once it is gone.
    const std::weak_ptr<WindowServerRegistryCoordinator> weak = weak_from_this();
    if (auto reader = focusedWindowReader_) {
        operations.reader = [reader](std::int32_t pid, NativeWindowIDProvider provider) {
            return reader->readFocus(pid, std::move(provider));
        };
    } else {
        // Without a reader each read ends with no sample, so focus is not confirmed from this
        // side.
        operations.reader = [](std::int32_t, NativeWindowIDProvider) { return noFocusSample(); };
    }
    operations.provider = nativeWindowIDProvider_;
    operations.frontmostPID = frontmostProcessIdentifierProvider_;
    operations.identities = [weak]() -> WindowRegistryFocusCoordinator::SharedIdentities {
        auto self = weak.lock();
        // Outside the ready state the map is empty but not null, so a caller can search it and
        // simply finds no window.
        if (!self || !self->lifecycleState_.is(Kind::ready)) return std::make_shared<const RegistryFocusIdentities>();
        return self->focusIdentities();
    };
    operations.application = [weak](std::int32_t pid) -> std::optional<ApplicationRecord> {
        auto self = weak.lock();
        if (!self || !self->runningApplicationSource_.applicationProvider) return std::nullopt;
        const auto snapshot = self->runningApplicationSource_.applicationProvider(pid);
        if (!snapshot) return std::nullopt;
        return snapshot->record;
    };
    operations.currentAnchor = [weak]() -> std::optional<WindowIdentity> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        return self->currentAnchor();
    };
    operations.recheckInvalidatedAnchor = [weak](WindowIdentity identity, WindowRegistryFocusCoordinator::PhaseHandler onProgress) {
        auto self = weak.lock();
        if (!self || !self->lifecycleState_.is(Kind::ready)) return uncertainAvailability();
        return RegistryWindowLivenessCoordinator::recheckInvalidatedAnchor(self->metadataCoordinator_->liveness(),
                                                                           std::move(identity), std::move(onProgress));
    };
    operations.requestSourceInventory = [weak] {
        if (auto self = weak.lock()) self->refreshCoordinator().requestSourceInventory();
    };
    operations.sourceState = [weak]() -> std::optional<RegistrySourcePreparationState> {
        auto self = weak.lock();
        if (!self || !self->lifecycleState_.is(Kind::ready)) return std::nullopt;
        return self->sourcePreparationContext_.state(self->clientGeneration_);
    };
    // Stamps a focus read with the client and the transition epoch in force when it starts.
    // retainFocusedElement compares both afterwards, and during a transition no stamp is given at
    // all.
    operations.bindingContext = [weak]() -> std::optional<RegistryFocusedBindingContext> {
        auto self = weak.lock();
        if (!self || !self->lifecycleState_.is(Kind::ready) || self->isSpaceTransitioning()) return std::nullopt;
        return RegistryFocusedBindingContext{self->clientGeneration_, self->spaceTransition().epoch()};
    };
    operations.retainFocusedElement = [weak](const WindowIdentity& identity, const RegistryAXElementRef& element,
                                             const RegistryFocusedBindingContext& context) {
        auto self = weak.lock();
        if (!self || !self->lifecycleState_.is(Kind::ready) || self->isSpaceTransitioning()) return;
        // An element read under another client or before a later transition may belong to a
        // different window, so it is not bound.
        if (context.clientGeneration != self->clientGeneration_ ||
            context.spaceGeneration != self->spaceTransition().epoch())
            return;
        if (!identity.nodeID) return;
        const WindowRegistryWindow* window = self->registryWindow(*identity.nodeID);
        if (!window) return;
        const auto key = window->nativeKey();
        const auto windowNumber = fittingWindowNumber(identity.windowNumber);
        // Binds an element just to a window whose number still maps to this top-level key; a
        // child's element would otherwise end up on the parent's node.
        if (!key || !windowNumber || !self->identities_.isStableTopLevel(*windowNumber, *key)) return;
        self->metadataCoordinator_->liveness()->bindMissingFocusedElement(element, identity);
    };
    // Answers in the negative when in doubt: a coordinator that is gone, an identity without a
    // node or a window missing from the store all reject the evidence, as do a confirmed closure
    // and a binding still being checked.
    operations.rejectsFocusedSourceEvidence = [weak](const WindowIdentity& identity) {
        auto self = weak.lock();
        if (!self) return true;
        if (self->sourcePreparationContext_.rejectsSource(identity)) return true;
        if (!identity.nodeID || !self->stateStore_->containsWindow(identity)) return true;
        if (self->isConfirmedClosed(*identity.nodeID)) return true;
        return self->metadataCoordinator_->liveness()->isCheckingInvalidatedBinding(*identity.nodeID);
    };
    operations.commit = [weak](const WindowIdentity& identity, const FocusTime& at) {
        auto self = weak.lock();
        if (!self) return false;
        const auto windowNumber = fittingWindowNumber(identity.windowNumber);
        if (!windowNumber) return false;
        // recordFocus compares this source text to recognise focus that may be provisional, so the
        // two literals must stay the same. Discovery is allowed, since the focused window may not
        // be known yet.
        return self->recordFocus(*windowNumber, at, "focus-verification", false, true);
    };
    operations.traceSwitches = traceSwitches_;
    return WindowRegistryFocusCoordinator::make(activationRequests_, std::move(operations), *executor_);
}

}  // namespace vindrel
