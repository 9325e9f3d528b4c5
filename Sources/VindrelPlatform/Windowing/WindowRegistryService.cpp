/*
 * Turns desktop notices into window-registry work and carries switcher preparations and window
 * activations through to their results. Workspace, session, mouse and choice notices are posted to
 * one executor and end as calls on the reconciliation coordinator, the activation requests or the
 * creation observers. A switcher preparation is delegated to the focus coordinator, while its last
 * result stays here so that a stale one can be recognised. An activation is begun as a request,
 * attempted, checked for availability and attempted at most once more, and its cancellation is
 * tested again after waits. An instance comes from make, works between start and stop, and shares
 * one state store and one set of requests with its coordinators.
 */
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Accessibility/AccessibilityPermission.hpp"
#include "VindrelPlatform/Windowing/RegistryProcessIdentityPolicy.hpp"
#include "VindrelPlatform/Windowing/WindowServerFocusedWindowWorker.hpp"
#include "VindrelPlatform/Windowing/WindowServerTargetActivator.hpp"

namespace vindrel {

namespace {

using Kind = WindowServerRegistryLifecycleState::Kind;
using Availability = RegistryActivationTargetAvailability;

// How long an inventory asked for by a window-creation notice waits for the window to settle.
constexpr TimeInterval creationHintDelay = 0.12;

// The static is constructed on the first call, and C++ guarantees that this happens once even if
// several threads arrive together.
const Logger& logger() {
    static const Logger shared{std::string(WindowRegistryService::logCategory)};
    return shared;
}

// Lets a plain lambda that must return a Task give an answer it already has. The value is taken by
// copy, so the coroutine frame owns it and nothing refers back to the caller.
template <typename Value>
Task<Value> answered(Value value) {
    co_return value;
}

// Reads the stop token at the moment of the call, so an answer obtained before a co_await says
// nothing about the time after it. The coroutines below therefore ask again once they resume.
bool isTaskCancelled() { return currentStopToken().stop_requested(); }

// What verify answers when the request was refused or cancelled: it neither confirms nor denies
// focus and claims no evidence.
WindowFocusVerificationResult indeterminate() {
    return {WindowFocusVerificationStatus::indeterminate, WindowFocusVerificationEvidence::none};
}

}  // namespace

// With empty substitutes, build makes both coordinators itself.
std::shared_ptr<WindowRegistryService> WindowRegistryService::make(Dependencies dependencies) {
    return make(std::move(dependencies), Substitutes{});
}

// Construction has two steps because weak_from_this yields an empty pointer until a shared_ptr
// owns the object. By the time build runs, that ownership exists.
std::shared_ptr<WindowRegistryService> WindowRegistryService::make(Dependencies dependencies, Substitutes substitutes) {
    std::shared_ptr<WindowRegistryService> service(new WindowRegistryService(std::move(dependencies)));
    service->build(std::move(substitutes));
    return service;
}

// executor_ is bound through the member deps_, not through the parameter, which has been moved
// from by then. This needs deps_ to be declared ahead of executor_ and the executor pointer to be
// set, as it is dereferenced here.
WindowRegistryService::WindowRegistryService(Dependencies dependencies)
    : deps_(std::move(dependencies)), executor_(*deps_.executor) {}

WindowRegistryService::~WindowRegistryService() = default;

// The order matters: the requests, the state store and the focus executor must exist before either
// coordinator is made, because makeReconciliationCoordinator copies the first two and dereferences
// the third.
void WindowRegistryService::build(Substitutes substitutes) {
    activationRequests_ = std::make_shared<WindowActivationRequests>(executor_.clock());
    // With a choice monitor, the user's choices arrive through handleChoice. Without one, a change
    // of focus is the sign left that the user went elsewhere, so the requests are told to treat it
    // as a choice.
    activationRequests_->setFocusChangesAreChoices(deps_.interfaces.choiceMonitor == nullptr);
    screenLockMonitor_ = RegistryScreenLockMonitor::create(deps_.interfaces.sessionNotices, deps_.executor);
    stateStore_ = WindowRegistryStateStore::create({deps_.paths, deps_.executor, deps_.persistenceWorker,
                                                    deps_.notificationCenter, deps_.uuidGenerator});
    // The focus executor serves the creation observers even when the coordinator that reads focus is substituted.
    focusExecutor_ = deps_.focusExecutor ? deps_.focusExecutor
                                         : std::shared_ptr<RegistryBlockingAXExecutor>(
                                               RegistryBlockingAXExecutor::make(RegistryAXExecutors::focus));
    // The two factories allow a substitute to build the regular coordinator and wrap it. They
    // capture the raw this, so they may be called only while the service exists.
    const Assembly assembly{stateStore_, activationRequests_, [this] { return makeReconciliationCoordinator(); },
                            [this] { return makeActionCoordinator(); }};
    actionCoordinator_ = substitutes.actionCoordinator ? substitutes.actionCoordinator(assembly) : makeActionCoordinator();
    coordinator_ = substitutes.reconciliationCoordinator ? substitutes.reconciliationCoordinator(assembly)
                                                         : makeReconciliationCoordinator();
}

// May run more than once, from build and from a substitute through the assembly. The executor and
// the target activator are kept in members, so every coordinator made here shares them.
std::shared_ptr<WindowRegistryActionCoordinator> WindowRegistryService::makeActionCoordinator() {
    if (!activationExecutor_)
        activationExecutor_ = deps_.activationExecutor ? deps_.activationExecutor
                                                       : WindowRegistryActionCoordinator::makeAccessibilityExecutor();
    WindowRegistryActionCoordinator::Services services;
    services.accessibility = deps_.interfaces.accessibility;
    services.workspace = deps_.interfaces.workspace;
    services.windowList = deps_.interfaces.windowList;
    // The directed activation needs the front-process entry points; without a loader the action
    // coordinator falls back to the application-level paths.
    if (!deps_.targetActivator && deps_.interfaces.frontProcessLoader)
        deps_.targetActivator = std::make_shared<WindowServerTargetActivator>(deps_.interfaces.frontProcessLoader);
    services.targetActivator = deps_.targetActivator;
    services.isTrusted = deps_.isTrusted;
    services.traceSwitches = deps_.traceSwitches;
    return std::make_shared<WindowRegistryActionCoordinator>(
        std::move(services), deps_.nativeWindowIDProvider, RegistryProcessAccess(deps_.interfaces.workspace),
        activationExecutor_, executor_);
}

std::shared_ptr<WindowServerRegistryCoordinator> WindowRegistryService::makeReconciliationCoordinator() {
    WindowServerRegistryCoordinator::Dependencies coordinator;
    coordinator.interfaces = deps_.interfaces;
    coordinator.executor = &executor_;
    coordinator.stateStore = stateStore_;
    coordinator.activationRequests = activationRequests_;
    coordinator.nativeWindowIDProvider = deps_.nativeWindowIDProvider;
    coordinator.ownProcessIdentifier = deps_.ownProcessIdentifier;
    coordinator.allowedOwnWindowTitles = deps_.allowedOwnWindowTitles;
    coordinator.runningApplicationSource = RegistryRunningApplicationSource::workspace(deps_.interfaces.workspace);
    // The focused-window reader and the creation observers run on the same focus executor, which
    // is why build has to set it before this point.
    coordinator.focusedWindowReader = std::make_shared<WindowServerFocusedWindowWorker>(
        *focusExecutor_, deps_.interfaces.accessibility, deps_.interfaces.windowList);
    coordinator.recoveryPolicy = WindowServerRecoveryPolicy();
    coordinator.traceSwitches = deps_.traceSwitches;
    // Runs after the fields above are filled and before they are moved away, so the hook sees the
    // regular values and can replace any of them.
    if (deps_.adjustCoordinator) deps_.adjustCoordinator(coordinator);
    return WindowServerRegistryCoordinator::make(std::move(coordinator));
}

// Hands the work to the executor instead of running it inside the caller's callback. Only a weak
// reference is held while it waits: if the service is gone by then, the work is dropped. The work
// receives the service as its argument and so has no need to capture it.
void WindowRegistryService::deliver(std::function<void(WindowRegistryService&)> work) {
    executor_.post([weakSelf = weak_from_this(), work = std::move(work)] {
        if (auto self = weakSelf.lock()) work(*self);
    });
}

// Lifecycle.

void WindowRegistryService::start() {
    // A second start does nothing until stop has cleared the flag.
    if (hasStarted_) return;
    // Set ahead of the steps below, because reconcileCreationObservers returns at once while the
    // flag is false and the reconciliation tick would end its own chain.
    hasStarted_ = true;
    // An application already in front sends no activation notice, so the last foreign process is
    // seeded from the workspace. Otherwise the first activation started from our own panel would
    // have no process to name as the one focus is handed back to.
    if (const auto frontmost = deps_.interfaces.workspace->frontmostApplication();
        frontmost && !isOwnProcess(frontmost->processIdentifier))
        lastForeignFrontmostPID_ = frontmost->processIdentifier;
    installWorkspaceObservers();
    reconcileCreationObservers();
    screenLockMonitor_->start([weakSelf = weak_from_this()](bool locked) {
        if (auto self = weakSelf.lock()) self->handleScreenLock(locked);
    });
    scheduleReconciliationTick();
    // Comes last, when the observers and the timer are in place, so that notices arriving during
    // initialization already have a handler. A coordinator in any state but stopped is left as it
    // is.
    if (coordinator_->lifecycleState().is(Kind::stopped)) coordinator_->beginInitialization("startup");
}

// The timer fires once per call and the handler arms the next one, so the chain ends by itself
// when the service was stopped or destroyed. The next tick is armed before the refresh is posted
// and does not depend on how that refresh goes.
void WindowRegistryService::scheduleReconciliationTick() {
    reconciliationTimer_ = executor_.schedule(reconciliationInterval, [weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self || !self->hasStarted_) return;
        self->scheduleReconciliationTick();
        self->deliver([](WindowRegistryService& service) { service.requestRefresh(RefreshReason::automatic, 0); });
    });
}

// The pointer monitor, the choice monitor and the session notices are optional and simply not
// observed when absent. The workspace is dereferenced without a check and has to be present.
void WindowRegistryService::installWorkspaceObservers() {
    if (deps_.interfaces.pointerMonitor) {
        pointerMonitor_ = deps_.interfaces.pointerMonitor->addGlobalMouseDownMonitor(
            [weakSelf = weak_from_this()](MouseButton, TimeInterval timestamp) {
                if (auto self = weakSelf.lock()) self->handleMouseDown(timestamp);
            });
    }
    if (deps_.interfaces.choiceMonitor) {
        choiceMonitor_ = deps_.interfaces.choiceMonitor->addChoiceMonitor([weakSelf = weak_from_this()](const ObservedChoice& choice) {
            if (auto self = weakSelf.lock()) self->handleChoice(choice);
        });
    }
    // The bool stored with each token tells where it was registered: true for the workspace, false
    // for the session notices. stop relies on it to remove the token from the right place.
    workspaceObservers_.clear();
    auto& workspace = *deps_.interfaces.workspace;
    workspaceObservers_.emplace_back(
        true, workspace.addObserver(WorkspaceNotice::didLaunchApplication,
                                    [this, weakSelf = weak_from_this()](const std::optional<RunningApplicationInfo>&) {
                                        // The lambda reaches deliver through the raw this, so the
                                        // weak reference has to be tested first. A notice that
                                        // comes after the service was destroyed ends here.
                                        if (weakSelf.expired()) return;
                                        deliver([](WindowRegistryService& service) {
                                            service.reconcileCreationObservers();
                                            service.requestInventory(0, "application-launch");
                                        });
                                    }));
    workspaceObservers_.emplace_back(
        true, workspace.addObserver(WorkspaceNotice::didTerminateApplication,
                                    [this, weakSelf = weak_from_this()](const std::optional<RunningApplicationInfo>& app) {
                                        if (weakSelf.expired()) return;
                                        deliver([app](WindowRegistryService& service) {
                                            service.handleApplicationTerminated(app);
                                        });
                                    }));
    workspaceObservers_.emplace_back(
        true, workspace.addObserver(WorkspaceNotice::didActivateApplication,
                                    [this, weakSelf = weak_from_this()](const std::optional<RunningApplicationInfo>& app) {
                                        if (weakSelf.expired()) return;
                                        // Captured at delivery, before the task runs.
                                        const TimeInterval uptime = executor_.clock().now();
                                        deliver([app, uptime](WindowRegistryService& service) {
                                            service.handleApplicationActivated(app, uptime);
                                        });
                                    }));
    // A system without session notices (no login manager to ask) simply never reports them.
    if (!deps_.interfaces.sessionNotices) return;
    // The work is stored in the observer and copied into deliver on each notice. Moving it out
    // would leave nothing for the second time the same notice comes.
    const auto onSession = [this](SessionNotice notice, std::function<void(WindowRegistryService&)> work) {
        workspaceObservers_.emplace_back(
            false, deps_.interfaces.sessionNotices->addObserver(
                       notice, [this, weakSelf = weak_from_this(), work = std::move(work)] {
                           if (!weakSelf.expired()) deliver(work);
                       }));
    };
    // Suspends until a refresh resumes the coordinator, which happens when the session becomes
    // active again, unless the screen is still locked then.
    onSession(SessionNotice::sessionDidResignActive,
              [](WindowRegistryService& service) { service.coordinator_->suspendSession(); });
    onSession(SessionNotice::didWake,
              [](WindowRegistryService& service) { service.requestRefresh(RefreshReason::wake, 0.2); });
    onSession(SessionNotice::sessionDidBecomeActive, [](WindowRegistryService& service) {
        service.requestRefresh(RefreshReason::sessionActivation, 0.5);
    });
}

// Without application details only the creation observers are brought up to date. With them, the
// coordinator is told the process instance rather than the bare process identifier, since the
// system can give that number to another program later.
void WindowRegistryService::handleApplicationTerminated(const std::optional<RunningApplicationInfo>& application) {
    reconcileCreationObservers();
    if (!application) return;
    const ApplicationRecord record = RegistryRunningApplicationSource::record(*application);
    const WindowServerIdentityIndex identities = coordinator_->identities();
    coordinator_->applicationTerminated(identities.terminatedProcessInstanceID(record));
}

void WindowRegistryService::handleApplicationActivated(const std::optional<RunningApplicationInfo>& application,
                                                       TimeInterval uptime) {
    if (deps_.traceSwitches != nullptr && deps_.traceSwitches->isEnabled && application) {
        const auto& request = activationRequests_->current();
        // Only an activation of the target's process, at or after the start of the request,
        // belongs in its trace. For a request started at 10.0, a notice stamped 10.3 is recorded
        // and one stamped 9.9 is not.
        if (request && uptime >= request->startedAt() &&
            application->processIdentifier == request->item().identity.processIdentifier) {
            RegistryActivationTrace trace;
            trace.requestID = request->id();
            trace.requestedAt = request->startedAt();
            trace.processIdentifier = application->processIdentifier;
            // A target may have no window-server number; the trace shows -1 for it.
            trace.windowNumber = request->item().identity.windowNumber.value_or(-1);
            trace.switches = deps_.traceSwitches;
            trace.clock = &executor_.clock();
            trace.record("workspace-frontmost", request->startedAt(), uptime);
        }
    }
    // The coordinator hears of our own activations too; only the foreign process kept below leaves
    // them out. It therefore still names the application that was in front before our panel
    // opened.
    coordinator_->applicationActivated(application);
    if (application && !isOwnProcess(application->processIdentifier))
        lastForeignFrontmostPID_ = application->processIdentifier;
    reconcileCreationObservers();
}

// Zero stands for no configured process, in which case no process counts as our own, not even one
// numbered 0.
bool WindowRegistryService::isOwnProcess(std::int32_t processIdentifier) const {
    return deps_.ownProcessIdentifier != 0 && processIdentifier == deps_.ownProcessIdentifier;
}

// Fixes the foreground as it was when the request began; continueActivationRequest later compares
// against it. Say our process is 50, the last foreign one 70 and the target 80. With 50 in front,
// the start is 50, the target is unobserved and the hand-back is 70. With 80 in front, the target
// is observed and there is no hand-back. Without a frontmost application all three stay empty or
// false.
void WindowRegistryService::recordForegroundAtStart(WindowActivationRequest& request,
                                                    const std::optional<RunningApplicationInfo>& frontmost) const {
    request.foregroundProcessIdentifierAtStart = frontmost ? std::optional(frontmost->processIdentifier) : std::nullopt;
    request.hasObservedTargetApplication =
        frontmost && frontmost->processIdentifier == request.item().identity.processIdentifier;
    // Our panel closes as the activation starts; the window manager then refocuses what was in front before it.
    request.focusHandBackProcessIdentifier =
        frontmost && isOwnProcess(frontmost->processIdentifier) ? lastForeignFrontmostPID_ : std::nullopt;
}

// Passes on the time of the click itself, not the time the posted work runs, so that a click made
// before the request began but handled after it can be told apart. Tracking is rearmed only when a
// request was really cancelled, because rearming invalidates the running focus work.
void WindowRegistryService::handleMouseDown(TimeInterval timestamp) {
    deliver([timestamp](WindowRegistryService& service) {
        if (service.activationRequests_->cancelCurrentIfStartedBefore(timestamp)) service.rearmFocusTracking();
    });
}

void WindowRegistryService::handleChoice(const ObservedChoice& choice) {
    deliver([choice](WindowRegistryService& service) {
        auto& requests = *service.activationRequests_;
        if (choice.kind == ObservedChoice::Kind::keyPress) {
            // A press alone leaves the activation be; focus that moves after it is the user's doing.
            requests.recordKeyPress(choice.timestamp);
            return;
        }
        // Another program asking for the very window being activated changes nothing.
        const auto& current = requests.current();
        // An optional without a value never equals a number, so a target that has no window number
        // is not shielded here and the choice goes on to the cancellation test.
        if (current && current->item().identity.windowNumber == static_cast<std::int64_t>(choice.windowNumber)) return;
        if (requests.cancelCurrentIfStartedBefore(choice.timestamp)) service.rearmFocusTracking();
    });
}

// Runs directly in the monitor's callback rather than through deliver. Locking suspends the
// coordinator at once; unlocking takes the refresh path, which also reconciles the creation
// observers, and resumes after half a second.
void WindowRegistryService::handleScreenLock(bool locked) {
    logger().info(LogFormat::render("Screen lock changed locked=%{bool}d", {locked}));
    if (locked)
        coordinator_->suspendSession();
    else
        requestRefresh(RefreshReason::screenUnlock, 0.5);
}

// Builds the observer on first use and keeps it. stop and accessibilityPermissionDidChange come
// through here as well, so either of them can be the call that builds it.
RegistryWindowCreationObserver& WindowRegistryService::creationObserver() {
    if (!creationObserver_) {
        auto changed = [weakSelf = weak_from_this()] {
            auto self = weakSelf.lock();
            // A hint can still arrive around stop or while the screen is locked, and is then
            // dropped. Only a lock state that compares equal to true holds it back.
            if (!self || !self->hasStarted_ || self->screenLockMonitor_->isScreenLocked() == true) return;
            logger().info("AX window creation hint; scheduling WindowServer inventory");
            // An inventory due sooner and not begun yet reads the new window too: asking again would put it off.
            // A start's own observers each send one as they are installed, right as its first inventory is due.
            if (self->coordinator_->hasInventoryDueWithin(creationHintDelay)) return;
            // If an inventory is due in 0.05 s, the check above has already returned. With one due
            // in 0.5 s, or none at all, an inventory is asked for 0.12 s from now.
            self->requestInventory(creationHintDelay, "ax-window-created");
        };
        auto install = deps_.creationInstall
                           ? deps_.creationInstall
                           : RegistryWindowCreationObserver::nativeInstall(deps_.interfaces.accessibility, *focusExecutor_);
        creationObserver_ = RegistryWindowCreationObserver::make(executor_, std::move(install), std::move(changed));
    }
    return *creationObserver_;
}

// Hands the observer the whole list of wanted processes each time instead of a single change, so
// launches, terminations and refreshes can all use the same call. Does nothing before start or
// after stop.
void WindowRegistryService::reconcileCreationObservers() {
    if (!hasStarted_) return;
    const std::int32_t ownPid = static_cast<std::int32_t>(::getpid());
    std::vector<RegistryWindowCreationObserver::Process> processes;
    for (const auto& application : deps_.interfaces.workspace->runningApplications()) {
        if (application.isTerminated) continue;
        // Applications without the regular activation policy are skipped, except our own process.
        // That one is recognised both by getpid and by the configured identifier, so it stays in
        // the list even when the configured one is 0.
        if (application.activationPolicy != ApplicationActivationPolicy::regular &&
            application.processIdentifier != ownPid && application.processIdentifier != deps_.ownProcessIdentifier)
            continue;
        // The launch date goes along because a process identifier alone does not tell a program
        // from a later one that was given the same number.
        processes.push_back({application.processIdentifier, application.launchDate});
    }
    creationObserver().reconcile(processes);
}

// Reasons that follow an interruption resume the coordinator whatever its state. The rest ask for
// an inventory, which is dropped unless the engine is loading or ready. Every refresh reconciles
// the creation observers first, so the periodic tick also picks up processes whose notice brought
// no change.
void WindowRegistryService::requestRefresh(RefreshReason reason, TimeInterval delay) {
    reconcileCreationObservers();
    logger().debug(LogFormat::render("Reconciliation requested reason=%{public}s", {toString(reason)}));
    switch (reason) {
        case RefreshReason::screenUnlock:
            coordinator_->resumeAfterSessionChange("screenUnlock", delay, true);
            break;
        case RefreshReason::wake:
            coordinator_->resumeAfterSessionChange("wake", delay, false);
            break;
        case RefreshReason::sessionActivation:
            // A session can become active behind a locked screen. Nothing is resumed then, since
            // the unlock brings a refresh of its own.
            if (screenLockMonitor_->isScreenLocked() == true) break;
            coordinator_->resumeAfterSessionChange("sessionActivation", delay, true);
            break;
        case RefreshReason::automatic:
        case RefreshReason::displayConfiguration:
        case RefreshReason::manual:
        case RefreshReason::windowEvent:
            requestInventory(delay, std::string(toString(reason)));
            break;
    }
}

// In any other lifecycle state the request is dropped, not queued. A periodic tick can therefore
// never bring a stopped or suspended engine back; that takes beginInitialization or
// resumeAfterSessionChange.
void WindowRegistryService::requestInventory(TimeInterval delay, const std::string& reason) {
    const auto& state = coordinator_->lifecycleState();
    if (!state.is(Kind::loading) && !state.is(Kind::ready)) return;
    coordinator_->requestInventory(delay, reason);
}

void WindowRegistryService::accessibilityPermissionDidChange() {
    requestInventory(0, "accessibility-permission");
    // The observers were installed under the previous permission, and reconciling alone would hand
    // over much the same list of processes. Stopping first makes the following reconcile install
    // them anew.
    creationObserver().stop();
    reconcileCreationObservers();
}

// Acts only on an unavailable engine, so repeated calls cannot restart an initialization that is
// already running.
void WindowRegistryService::retryWindowEngine() {
    if (coordinator_->lifecycleState().is(Kind::unavailable)) coordinator_->beginInitialization("retry");
}

void WindowRegistryService::stop() {
    // A preparation still waiting in prepare compares its own identifier with this one when it
    // resumes. Clearing it makes that comparison fail, so its result is neither stored nor
    // returned after the stop.
    switcherPreparationRequestID_.reset();
    switcherPreparationResult_.reset();
    switcherPreparationWasBypassed_ = false;
    // Cleared before the teardown, so that a timer, a creation hint or posted work that still gets
    // through finds the service stopped: the first two return early and reconcileCreationObservers
    // does nothing.
    hasStarted_ = false;
    reconciliationTimer_.cancel();
    reconciliationTimer_ = {};
    for (const auto& [isWorkspace, token] : workspaceObservers_) {
        if (isWorkspace)
            deps_.interfaces.workspace->removeObserver(token);
        else
            deps_.interfaces.sessionNotices->removeObserver(token);
    }
    // The tokens are no longer valid once removed; clearing them also keeps a second stop from
    // removing them again.
    workspaceObservers_.clear();
    screenLockMonitor_->stop();
    // Zero means that no monitor is installed, which holds after a start without one and after an
    // earlier stop.
    if (pointerMonitor_ != 0) {
        deps_.interfaces.pointerMonitor->removeMonitor(pointerMonitor_);
        pointerMonitor_ = 0;
    }
    if (choiceMonitor_ != 0) {
        deps_.interfaces.choiceMonitor->removeMonitor(choiceMonitor_);
        choiceMonitor_ = 0;
    }
    coordinator_->stop();
    creationObserver().stop();
    // Persisting comes last, after the coordinator and the observers that feed the store have been
    // stopped.
    stateStore_->stopAndPersist();
}

WindowServerQueryDeferralLease WindowRegistryService::deferQueriesForAnimation() {
    return coordinator_->beginQueryDeferral();
}

// Invalidation happens in every case and makes a finished switcher preparation stale as well, so
// callers rearm only when a request really began, ended or was cancelled.
void WindowRegistryService::rearmFocusTracking() {
    auto& focus = coordinator_->focusCoordinator();
    focus.invalidate("requestChanged");
    // While a request is current no new read is scheduled. The next one follows from the rearm
    // that comes with its finish or cancellation.
    if (activationRequests_->current()) return;
    if (const auto pid = coordinator_->frontmostProcessIdentifier()) focus.schedule(*pid);
}

// Snapshots and observers.

WindowIndexSnapshot WindowRegistryService::currentSnapshot() const { return stateStore_->cache().currentSnapshot(); }

bool WindowRegistryService::hasLoadedSnapshot() const { return stateStore_->cache().hasLoadedSnapshot(); }

WindowRegistrySnapshot WindowRegistryService::currentRegistrySnapshot() const {
    return stateStore_->state().snapshot(executor_.clock().date());
}

WindowEngineStatus WindowRegistryService::windowEngineStatus() const { return stateStore_->state().windowEngineStatus(); }

// Needs both conditions: no window left unclassified and no metadata work under way. With no
// windows at all the first holds trivially, so the coordinator alone decides.
bool WindowRegistryService::isMetadataSettled() const {
    const auto& windows = stateStore_->state().windows();
    const bool classified = std::none_of(windows.begin(), windows.end(), [](const auto& entry) {
        return entry.second.presentationState == WindowPresentationState::unclassified;
    });
    return classified && coordinator_->isMetadataIdle();
}

// During a switcher session the focus kept at its beginning takes precedence over the live one, so
// the answer does not change while the switcher is open. The result is empty when no focus is
// known or the node is not in the cached snapshot.
std::optional<WindowIdentity> WindowRegistryService::currentFocusedWindowIdentity() const {
    const auto& node = sessionFocusedNodeID_ ? sessionFocusedNodeID_ : stateStore_->state().currentFocusedNodeID();
    if (!node) return std::nullopt;
    for (const auto& window : stateStore_->cache().currentSnapshot().windows)
        if (window.identity.nodeID == node) return window.identity;
    return std::nullopt;
}

Uuid WindowRegistryService::observe(SnapshotObserver observer) { return stateStore_->observe(std::move(observer)); }

void WindowRegistryService::removeObserver(const std::optional<Uuid>& token) { stateStore_->removeObserver(token); }

int WindowRegistryService::windowEngineResolvedSymbolCount() const { return coordinator_->lastResolvedSymbolCount(); }
std::size_t WindowRegistryService::windowEngineSubscribedWindowCount() const {
    return coordinator_->subscriptions().windowIDs.size();
}
std::optional<int> WindowRegistryService::windowEngineEventProfileMajorVersion() const {
    return coordinator_->lastEventProfileMajorVersion();
}
bool WindowRegistryService::windowEngineUsesRuntimeEventProbe() const { return coordinator_->lastUsedRuntimeEventProbe(); }
std::optional<Date> WindowRegistryService::windowEngineLastSuccessfulInventoryAt() const {
    return coordinator_->lastSuccessfulInventoryAt();
}
std::optional<Date> WindowRegistryService::windowEngineLastEventAt() const { return coordinator_->lastEventAt(); }
std::size_t WindowRegistryService::activityEntryCount() const {
    return stateStore_->state().activityLedger().entries.size();
}

// The recent-windows gesture.

Task<std::optional<WindowSwitcherPreparationResult>> WindowRegistryService::prepareForSwitcher(PreparationProgress onProgress) {
    return prepare(weak_from_this(), std::move(onProgress));
}

// Takes a weak reference, so a preparation that waits does not keep the service alive; destruction
// in the meantime gives an empty result.
Task<std::optional<WindowSwitcherPreparationResult>> WindowRegistryService::prepare(
    std::weak_ptr<WindowRegistryService> weakSelf, PreparationProgress onProgress) {
    auto self = weakSelf.lock();
    if (!self || isTaskCancelled()) co_return std::nullopt;
    const Uuid requestID = self->deps_.uuidGenerator();
    // Each call replaces the identifier, so the latest caller wins. If A is waiting when B begins,
    // A finds B's identifier on resuming, returns nothing and leaves B's result alone.
    self->switcherPreparationRequestID_ = requestID;
    // From here until the new result is stored, an earlier result no longer passes
    // isSwitcherPreparationCurrent.
    self->switcherPreparationResult_.reset();
    // With a switcher session already open no focus is read at all. The caller gets a fallback
    // result under a fresh token, and the flag records that no receipt of the focus coordinator
    // stands behind it.
    self->switcherPreparationWasBypassed_ = self->stateStore_->cache().activeSessionCount() > 0;
    if (self->switcherPreparationWasBypassed_) {
        WindowSwitcherPreparationResult bypass{self->deps_.uuidGenerator(), WindowSwitcherPreparationOutcome::reconciledFallback};
        self->switcherPreparationResult_ = bypass;
        co_return bypass;
    }
    std::optional<WindowSwitcherPreparationResult> candidate;
    // While the engine is not ready the candidate stays empty, and that empty result is what gets
    // stored and returned.
    if (self->coordinator_->lifecycleState().is(Kind::ready)) {
        auto focus = self->coordinator_->sharedFocusCoordinator();
        // The strong reference is given up before the wait, and the local pointer to the focus
        // coordinator keeps that object alive instead. After the wait the service has to be locked
        // again before any member is touched.
        self.reset();
        auto work = focus->prepareForSwitcher(std::move(onProgress));
        candidate = co_await std::move(work);
        self = weakSelf.lock();
        if (!self) co_return std::nullopt;
    }
    // Both answers are taken after the wait, as the task may have been cancelled or another
    // preparation begun meanwhile. Storing the candidate without this test could overwrite the
    // newer one.
    const bool cancelled = isTaskCancelled();
    const bool requestCurrent = self->switcherPreparationRequestID_ == requestID;
    if (!cancelled && requestCurrent) {
        self->switcherPreparationResult_ = candidate;
        co_return candidate;
    }
    if (self->deps_.traceSwitches != nullptr && self->deps_.traceSwitches->isEnabled)
        logger().info(LogFormat::render("Source preparation service rejected cancelled=%{bool}d requestCurrent=%{bool}d",
                                        {cancelled, requestCurrent}));
    co_return std::nullopt;
}

Task<std::optional<WindowSwitcherPreparationResult>> WindowRegistryService::revalidateSwitcherPreparation(
    WindowSwitcherPreparationResult result) {
    return revalidate(weak_from_this(), std::move(result));
}

Task<std::optional<WindowSwitcherPreparationResult>> WindowRegistryService::revalidate(
    std::weak_ptr<WindowRegistryService> weakSelf, WindowSwitcherPreparationResult result) {
    auto self = weakSelf.lock();
    // Only the result stored here can be renewed; one that was replaced or cleared gets no answer.
    if (!self || self->switcherPreparationResult_ != result) co_return std::nullopt;
    // A bypassed result has no receipt at the focus coordinator, so there is nothing to renew.
    if (self->switcherPreparationWasBypassed_) co_return std::nullopt;
    std::optional<WindowSwitcherPreparationResult> candidate;
    if (self->coordinator_->lifecycleState().is(Kind::ready)) {
        auto focus = self->coordinator_->sharedFocusCoordinator();
        // A result that still holds is kept as it is: renewing it would lose a valid source.
        if (!focus->preparationRejection(result)) co_return result;
        self.reset();
        auto work = focus->revalidateSwitcherPreparation(result);
        candidate = co_await std::move(work);
        self = weakSelf.lock();
        if (!self) co_return std::nullopt;
    }
    // The stored result is compared again because a new preparation or a stop may have changed it
    // during the wait. Past this test the candidate replaces it, even when empty, and the old
    // result then no longer counts as current.
    if (isTaskCancelled() || self->switcherPreparationResult_ != result) co_return std::nullopt;
    self->switcherPreparationResult_ = candidate;
    co_return candidate;
}

bool WindowRegistryService::isSwitcherPreparationCurrent(const WindowSwitcherPreparationResult& result) {
    if (switcherPreparationResult_ != result) {
        logger().info(LogFormat::render(
            "Source receipt rejected receipt=%{public}s rejectReason=serviceReceiptID storedReceipt=%{public}s",
            {result.token.uuidString(),
             switcherPreparationResult_ ? switcherPreparationResult_->token.uuidString() : std::string("none")}));
        return false;
    }
    // A bypassed result was granted because a session was open, so it holds exactly as long as one
    // is.
    if (switcherPreparationWasBypassed_) return stateStore_->cache().activeSessionCount() > 0;
    if (!coordinator_->lifecycleState().is(Kind::ready)) return false;
    // The token matched; whether the world still agrees with the result is for the focus
    // coordinator, which compares its receipt, counters, source and anchor.
    return coordinator_->focusCoordinator().isSwitcherPreparationCurrent(result);
}

// The count is read before beginSession, so only the outermost session fixes the focused node. A
// second session opened inside the first keeps the node of the first.
WindowIndexSnapshot WindowRegistryService::beginSwitcherSession() {
    if (stateStore_->cache().activeSessionCount() == 0) sessionFocusedNodeID_ = stateStore_->state().currentFocusedNodeID();
    return stateStore_->beginSession();
}

// Ends the session before reading the count. With two sessions open the first end leaves one and
// the fixed node stays; the second leaves none and live focus is reported again.
void WindowRegistryService::endSwitcherSession() {
    stateStore_->endSession();
    if (stateStore_->cache().activeSessionCount() == 0) sessionFocusedNodeID_.reset();
}

// Activation, verification and window actions.

bool WindowRegistryService::validateActivationTarget(const RequestPointer& request) {
    return coordinator_->validateActivationTarget(request);
}

RegistryAXElementRef WindowRegistryService::cachedElement(const WindowItem& item) const {
    return coordinator_->cachedElement(item.identity.nodeID);
}

// Returns a copy of the map, so a caller can keep it across a wait while the registry rebuilds its
// own. It is empty when the engine is not ready and also when the coordinator has no map to give.
RegistryFocusIdentities WindowRegistryService::focusIdentities() const {
    if (!coordinator_->lifecycleState().is(Kind::ready)) return {};
    const auto identities = coordinator_->focusIdentities();
    return identities ? *identities : RegistryFocusIdentities{};
}

// Keeps the details of an attempt when there is one; otherwise only the trust state and the item
// are filled in. The success flags are cleared in both cases: an attempt that succeeded but whose
// request was cancelled because the target closed is reported as a failure with that reason.
WindowActivationResult WindowRegistryService::cancelledActivationResult(
    const WindowActivationRequest& request, const std::optional<WindowActivationResult>& base) const {
    WindowActivationResult result;
    if (base) {
        result = *base;
    } else {
        result.accessibilityTrusted = deps_.isTrusted ? deps_.isTrusted()
                                                      : (deps_.interfaces.accessibility &&
                                                         AccessibilityPermission::isTrusted(*deps_.interfaces.accessibility));
        result.item = request.item();
    }
    result.success = false;
    result.targetWindowFocused = false;
    result.focusedModalWindow = false;
    // A request without a recorded reason is reported as superseded.
    switch (request.cancellationReason().value_or(WindowActivationCancellationReason::superseded)) {
        case WindowActivationCancellationReason::superseded:
            result.failureReason = WindowActivationFailureReason::superseded;
            result.message = "Window activation was superseded.";
            break;
        case WindowActivationCancellationReason::targetClosed:
            result.failureReason = WindowActivationFailureReason::targetClosed;
            result.message = "This window has closed.";
            break;
        case WindowActivationCancellationReason::targetUnavailable:
            result.failureReason = WindowActivationFailureReason::targetUnavailable;
            result.message = "This window is temporarily unavailable.";
            break;
    }
    return result;
}

// The foreground is recorded before anything else can shift it. The validation answer is not
// needed here, because activate and verify validate the request again before they act. With the
// new request current, rearming invalidates earlier focus work but schedules no read.
WindowActivationRegistry::RequestPointer WindowRegistryService::beginActivationRequest(const WindowItem& item) {
    auto request = activationRequests_->begin(item);
    recordForegroundAtStart(*request, deps_.interfaces.workspace->frontmostApplication());
    (void)validateActivationTarget(request);
    rearmFocusTracking();
    return request;
}

WindowActivationRegistry::RequestPointer WindowRegistryService::continueActivationRequest(const RequestPointer& previous,
                                                                                          const WindowItem& item) {
    auto next = activationRequests_->continueActivation(previous, item);
    if (!next) return nullptr;
    const auto frontmost = deps_.interfaces.workspace->frontmostApplication();
    // The chain may go on only while the user has not moved elsewhere. If the previous request
    // targeted process 80 and began with 70 in front, then 80 or 70 in front is fine. Process 90,
    // or no frontmost application, ends it.
    const bool mayContinue =
        frontmost && (frontmost->processIdentifier == previous->item().identity.processIdentifier ||
                      previous->foregroundProcessIdentifierAtStart == frontmost->processIdentifier);
    if (!mayContinue) {
        // Null tells the caller that there is no request, so none may remain current behind its
        // back.
        activationRequests_->cancelCurrent(WindowActivationCancellationReason::superseded);
        rearmFocusTracking();
        return nullptr;
    }
    recordForegroundAtStart(*next, frontmost);
    (void)validateActivationTarget(next);
    rearmFocusTracking();
    return next;
}

void WindowRegistryService::cancelActivationRequest() {
    if (activationRequests_->cancelCurrent(WindowActivationCancellationReason::superseded)) rearmFocusTracking();
}

// Rearms only if finish reports success. An unneeded rearm would invalidate focus work and make a
// preparation result stale that still holds.
void WindowRegistryService::finishActivationRequest(const RequestPointer& request) {
    if (activationRequests_->finish(request)) rearmFocusTracking();
}

// A cancelled request must not move the recorded focus, even if its window did get it. The request
// counts as confirmed only when the registry accepted the record.
void WindowRegistryService::recordVerifiedFocus(const RequestPointer& request, Date at, TimeInterval uptime) {
    if (request->isCancelled()) return;
    if (coordinator_->recordVerifiedFocus(request->item(), {at, uptime})) request->hasConfirmedFocus = true;
}

// Every value other than closed becomes a cancellation for an unavailable target, so callers must
// have ruled out available first.
void WindowRegistryService::cancelCurrentForAvailability(Availability availability) {
    activationRequests_->cancelCurrent(availability == Availability::closed
                                           ? WindowActivationCancellationReason::targetClosed
                                           : WindowActivationCancellationReason::targetUnavailable);
    rearmFocusTracking();
}

Task<WindowActivationResult> WindowRegistryService::activateWindow(RequestPointer request) {
    // In contrast to the preparations, activation, finalizing and verification hold a strong
    // reference, so the service lives until they end.
    return activate(shared_from_this(), std::move(request));
}

Task<RegistryActivationTargetAvailability> WindowRegistryService::adjudicate(std::shared_ptr<WindowRegistryService> self,
                                                                             RequestPointer request) {
    auto work = self->coordinator_->adjudicateActivationTarget(request);
    const auto availability = co_await std::move(work);
    co_return availability;
}

Task<WindowActivationResult> WindowRegistryService::activateAttempt(std::shared_ptr<WindowRegistryService> self,
                                                                    RequestPointer request) {
    std::weak_ptr<WindowRegistryService> weakSelf = self;
    // Passed as a function so that the attempt reads the identities when it needs them; windows
    // may open or close while it runs.
    auto identities = [weakSelf]() -> RegistryFocusIdentities {
        auto service = weakSelf.lock();
        return service ? service->focusIdentities() : RegistryFocusIdentities{};
    };
    // The coordinator lives as long as the service; the weak reference only keeps a late call harmless.
    const std::weak_ptr<WindowServerRegistryCoordinating> coordinator = self->coordinator_;
    WindowRegistryActionCoordinating::PreviewRecoveryClaim claim = [coordinator, request]() -> PermitPointer {
        auto checks = coordinator.lock();
        return checks ? checks->visibleWindowRecoveryPermit(request) : nullptr;
    };
    // The lambda is no coroutine itself. Its captures are read before it returns a Task, so a wait
    // on that Task does not depend on the lambda staying alive.
    WindowRegistryActionCoordinating::UnresolvedTargetValidation recheck = [coordinator, request]() -> Task<bool> {
        auto checks = coordinator.lock();
        if (!checks) return answered(true);
        return checks->recheckUnresolvedActivationTarget(request);
    };
    WindowRegistryActionCoordinating::FrontmostFallbackPermitSource permit = [coordinator,
                                                                             request]() -> Task<PermitPointer> {
        auto checks = coordinator.lock();
        if (!checks) return answered(PermitPointer());
        return checks->prepareFrontmostFallbackPermit(request);
    };
    // The cached element is looked up for each attempt, which is how a second attempt gets a
    // binding that was renewed after the first.
    auto work = self->actionCoordinator_->activateWindow(request, self->cachedElement(request->item()), identities,
                                                         claim, recheck, permit);
    auto result = co_await std::move(work);
    co_return result;
}

Task<WindowActivationResult> WindowRegistryService::activate(std::shared_ptr<WindowRegistryService> self,
                                                             RequestPointer request) {
    if (!self->validateActivationTarget(request)) co_return self->cancelledActivationResult(*request, std::nullopt);
    // Remembered before the attempt, so that resolveActivationFailure can tell whether the element
    // was replaced since.
    const RegistryAXElementRef originalBinding = self->cachedElement(request->item());
    auto attempt = activateAttempt(self, request);
    auto first = co_await std::move(attempt);
    // The process is gone, so its entries are removed from the registry. The condition below
    // excludes this case: neither a check nor a retry could help.
    if (first.failureReason == WindowActivationFailureReason::applicationUnavailable)
        (void)self->coordinator_->removeUnavailableProcess(request->item().identity);
    if (request->isCancelled()) co_return self->cancelledActivationResult(*request, first);
    // Without Accessibility trust a retry would fail the same way, so it is left out. A failure
    // whose activation was accepted and that names no reason is returned as it is; the same
    // failure with a reason, or one that was not accepted, goes on to be resolved.
    if (!first.success && first.failureReason != WindowActivationFailureReason::applicationUnavailable &&
        first.accessibilityTrusted && (!first.activationRequestAccepted() || first.failureReason)) {
        auto resolution = resolveActivationFailure(self, request, first, originalBinding);
        auto resolved = co_await std::move(resolution);
        co_return resolved;
    }
    co_return first;
}

Task<WindowActivationResult> WindowRegistryService::resolveActivationFailure(std::shared_ptr<WindowRegistryService> self,
                                                                             RequestPointer request,
                                                                             WindowActivationResult result,
                                                                             RegistryAXElementRef originalBinding) {
    auto firstCheck = adjudicate(self, request);
    const auto availability = co_await std::move(firstCheck);
    if (request->isCancelled()) co_return self->cancelledActivationResult(*request, result);
    if (availability != Availability::available) {
        // A newer request may have become current during the wait. cancelCurrentForAvailability
        // acts on whatever is current, so without this test it would cancel the wrong one.
        if (self->activationRequests_->current() != request) co_return result;
        self->cancelCurrentForAvailability(availability);
        co_return self->cancelledActivationResult(*request, result);
    }
    const RegistryAXElementRef element = self->cachedElement(request->item());
    // A retry is worth making only with a new binding. If the check left no element, the same one
    // as before or an invalidated one, the first result stands.
    if (!element || element == originalBinding || element->isInvalidated()) co_return result;

    // The one and only retry: there is no loop, so a target that keeps failing ends after this
    // attempt and the availability check that follows.
    auto retry = activateAttempt(self, request);
    auto second = co_await std::move(retry);
    if (request->isCancelled()) co_return self->cancelledActivationResult(*request, second);
    if (second.success) co_return second;
    auto secondCheck = adjudicate(self, request);
    const auto again = co_await std::move(secondCheck);
    if (request->isCancelled()) co_return self->cancelledActivationResult(*request, second);
    // An available target failed for another reason, so the second result is returned unchanged.
    // It is also returned if the request is no longer current, to leave its successor untouched.
    if (again == Availability::available || self->activationRequests_->current() != request) co_return second;
    self->cancelCurrentForAvailability(again);
    co_return self->cancelledActivationResult(*request, second);
}

Task<WindowActivationResult> WindowRegistryService::finalizeActivationFailure(RequestPointer request,
                                                                              WindowActivationResult result) {
    return finalize(shared_from_this(), std::move(request), std::move(result));
}

Task<WindowActivationResult> WindowRegistryService::finalize(std::shared_ptr<WindowRegistryService> self,
                                                             RequestPointer request, WindowActivationResult result) {
    if (request->isCancelled()) co_return self->cancelledActivationResult(*request, result);
    const std::int32_t ownPid = static_cast<std::int32_t>(::getpid());
    // A window of our own process that was reported closed needs no availability check. The
    // request is cancelled as closed right away, provided it is still the current one.
    if (result.failureReason == WindowActivationFailureReason::targetClosed &&
        request->item().identity.processIdentifier == ownPid && self->activationRequests_->current() == request) {
        self->cancelCurrentForAvailability(Availability::closed);
        co_return self->cancelledActivationResult(*request, result);
    }
    // These results are final: a success, an application that is gone, or no Accessibility trust.
    if (result.success || result.failureReason == WindowActivationFailureReason::applicationUnavailable ||
        !result.accessibilityTrusted)
        co_return result;
    // The element cached now serves as the original binding, so another attempt follows only if
    // the availability check itself brings a different one.
    auto resolution = resolveActivationFailure(self, request, result, self->cachedElement(request->item()));
    auto resolved = co_await std::move(resolution);
    co_return resolved;
}

Task<WindowFocusVerificationResult> WindowRegistryService::verifyFocusedWindowWithoutBlocking(RequestPointer request) {
    return verify(shared_from_this(), std::move(request));
}

Task<WindowFocusVerificationResult> WindowRegistryService::verify(std::shared_ptr<WindowRegistryService> self,
                                                                  RequestPointer request) {
    if (!self->validateActivationTarget(request)) co_return indeterminate();
    std::weak_ptr<WindowRegistryService> weakSelf = self;
    auto identities = [weakSelf]() -> RegistryFocusIdentities {
        auto service = weakSelf.lock();
        return service ? service->focusIdentities() : RegistryFocusIdentities{};
    };
    auto read = self->actionCoordinator_->verifyFocusedWindow(request, identities, self->cachedElement(request->item()));
    const auto verification = co_await std::move(read);
    // The check is run for its effect on the request, and its answer is not used. A request
    // cancelled in the course of it is caught by the test below.
    if (verification.status == WindowFocusVerificationStatus::targetUnavailable) {
        auto check = adjudicate(self, request);
        co_await std::move(check);
    }
    // Focus seen for a request that has been cancelled must not be reported as its outcome.
    if (request->isCancelled()) co_return indeterminate();
    co_return verification;
}

Task<WindowActionResult> WindowRegistryService::performWindowAction(WindowAction action, WindowItem item) {
    // Looked up in a statement of its own because the item is moved in the call below, and the
    // order in which call arguments are evaluated is not fixed.
    auto element = cachedElement(item);
    return actionCoordinator_->performWindowAction(action, std::move(item), std::move(element));
}

// A running process with the same identifier is not enough, as the system reuses these numbers;
// its record has to match the application as well. Without a provider the answer is false.
bool WindowRegistryService::isApplicationAvailable(const ApplicationRecord& application) {
    const auto& source = coordinator_->runningApplicationSource();
    if (!source.applicationProvider) return false;
    const auto running = source.applicationProvider(application.processIdentifier);
    if (!running) return false;
    return RegistryProcessIdentityPolicy::matches(application, running->record);
}

bool WindowRegistryService::removeUnavailableApplication(const ApplicationRecord& application) {
    return coordinator_->removeUnavailableApplication(application);
}

}  // namespace vindrel
