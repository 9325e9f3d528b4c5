/*
 * Ties the application's parts together: it builds them, starts them at launch, routes shortcuts,
 * menu commands and notifications to the panels, and stops them at the end. Most state changes
 * record the new state and then call configureStatusItem, which applies the settings again to the
 * status item, the shortcuts and the edge reveal. The shortcuts become active once the window
 * engine is ready and its windows have settled. Callbacks handed out hold a weak reference to the
 * delegate, and hasTerminated_ stops late ones after shut-down. The window coordinator is built at
 * its first use.
 */
#include "VindrelApp/AppLifecycle/AppDelegate.hpp"

#include <QtWidgets/QMenu>
#include <cstdio>
#include <unistd.h>
#include <utility>

#include "VindrelApp/AppLifecycle/AccessibilityTrustWorker.hpp"
#include "VindrelApp/AppLifecycle/ApplicationWindowCoordinator.hpp"
#include "VindrelApp/AppLifecycle/StatusItemController.hpp"
#include "VindrelApp/AppLifecycle/SystemLifecycleCoordinator.hpp"
#include "VindrelApp/Diagnostics/RuntimeDiagnosticsProvider.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherPanelController.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyActions.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Windowing/CurrentDisplayContext.hpp"
#include "VindrelApp/Updates/SoftwareUpdateController.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelPlatform/Accessibility/AccessibilityPermission.hpp"

namespace vindrel {

// Wraps `work` so that it runs only while the delegate lives. The weak reference watches a shared
// cell that holds the delegate's address; the destructor drops the cell, and a late callback then
// finds nothing to lock and returns. The return type is deduced, so this definition has to stand
// before its uses.
template <class Work>
auto AppDelegate::guarded(Lifetime lifetime, Work work) {
    return [lifetime = std::move(lifetime), work = std::move(work)](auto&&... arguments) {
        if (auto self = lifetime.lock()) work(**self, std::forward<decltype(arguments)>(arguments)...);
    };
}

// Builds the parts; applicationDidFinishLaunching starts them. executor_ is read from the member
// neighbours_, as the parameter has been moved from by then, so neighbours_ must be declared
// before executor_ in the class.
AppDelegate::AppDelegate(SystemInterfaces interfaces, SettingsStore settingsStore, AppLaunchOptions launchOptions,
                         AppNeighbours neighbours)
    : interfaces_(std::move(interfaces)), neighbours_(std::move(neighbours)), executor_(neighbours_.executor),
      lifetime_(std::make_shared<AppDelegate*>(this)) {
    // The starting point of the elapsed time in the "Launch ready" log line.
    constructedAt_ = executor_->clock().now();
    statusItemController_ = neighbours_.makeStatusItemController();
    hotkeyCoordinator_ = neighbours_.makeHotkeyCoordinator();
    sidebarEdgeRevealCoordinator_ = neighbours_.makeSidebarEdgeRevealCoordinator();
    const std::int32_t ownProcessIdentifier =
        interfaces_.ownApplication ? interfaces_.ownApplication->processIdentifier() : static_cast<std::int32_t>(::getpid());
    systemLifecycleCoordinator_ = std::make_unique<SystemLifecycleCoordinator>(
        *interfaces_.workspace, *interfaces_.sessionNotices, ownProcessIdentifier, executor_);
    auto accessibility = interfaces_.accessibility;
    // The check captures the accessibility interface and not the delegate, because the trust
    // worker may run it on another thread.
    accessibilityTrustWorker_ = neighbours_.makeAccessibilityTrustWorker(
        [accessibility] { return accessibility && AccessibilityPermission::isTrusted(*accessibility); });
    // The baseline for the trust poll: a first read that agrees with it causes no reconfiguration.
    lastAccessibilityTrusted_ = isAccessibilityTrusted();
    // The settings repository comes before the services below, which are made from it or from its
    // paths.
    settingsRepository_ = std::make_shared<AppSettingsRepository>(std::move(settingsStore), neighbours_.notificationCenter);
    launchOptions_ = launchOptions;
    softwareUpdateController_ = neighbours_.makeSoftwareUpdateController();
    windowRegistryService_ = neighbours_.makeWindowRegistryService(settingsRepository_->store().paths);
    runtimeDiagnosticsProvider_ =
        neighbours_.makeRuntimeDiagnosticsProvider(*settingsRepository_, windowRegistryService_.diagnostics);
    recentHoldCoordinator_ = neighbours_.makeRecentHoldCoordinator(settingsRepository_);
}

AppDelegate::~AppDelegate() {
    // Nothing handed out reaches the delegate from here on.
    lifetime_.reset();
    // The token goes before the window coordinator, so weak references to the hold's switcher have
    // expired when the switcher is destroyed.
    switcherToken_.reset();
    windowCoordinator_.reset();
    // Zero means that no observer is registered. applicationWillTerminate sets it to zero after
    // removing the observer, so it is not removed twice.
    if (screenChangeObserver_ != 0 && neighbours_.screens) neighbours_.screens->removeObserver(screenChangeObserver_);
    notificationObservers_.clear();
    accessibilityPollWork_.cancel();
}

bool AppDelegate::isAccessibilityTrusted() const {
    return interfaces_.accessibility && AccessibilityPermission::isTrusted(*interfaces_.accessibility);
}

// MARK: - Window coordinator

ApplicationWindowCoordinator& AppDelegate::windowCoordinator() {
    // The accessor builds the coordinator, while a test of windowCoordinator_ does not. Code that
    // must not create windows, such as the quit check and the history update, tests the pointer
    // instead.
    if (!windowCoordinator_) {
        const Lifetime weak = lifetime_;
        auto diagnosticsText = [weak]() -> std::string {
            if (auto self = weak.lock()) return (*self)->currentDiagnosticsText();
            return unavailableDiagnosticsText;
        };
        auto dependencies = neighbours_.windowCoordinatorDependencies
                                ? neighbours_.windowCoordinatorDependencies(settingsRepository_, windowRegistryService_.registry)
                                : ApplicationWindowCoordinator::Dependencies{};
        // Once the panel holds the keyboard, a search begun from a hold takes its keys directly.
        dependencies.switcher.inputFocusDidChange = [weak, next = std::move(dependencies.switcher.inputFocusDidChange)](
                                                        bool holdsFocus) {
            // A handler that came with the dependencies is kept and runs first; the hold
            // coordinator hears of the focus change after it.
            if (next) next(holdsFocus);
            if (auto self = weak.lock()) (*self)->recentHoldCoordinator_->panelInputFocusDidChange(holdsFocus);
        };
        windowCoordinator_ = std::make_unique<ApplicationWindowCoordinator>(
            settingsRepository_, windowRegistryService_.registry, std::move(diagnosticsText),
            guarded(weak, [](AppDelegate& self) { self.openRecentWindows(); }),
            guarded(weak, [](AppDelegate& self) { self.stopHold(); }),
            guarded(weak, [](AppDelegate& self) { self.terminate(); }), std::move(dependencies));
    }
    return *windowCoordinator_;
}

std::string AppDelegate::currentDiagnosticsText() const {
    if (!runtimeDiagnosticsProvider_) return unavailableDiagnosticsText;
    return runtimeDiagnosticsProvider_->diagnosticsText(resolvedCurrentApplication(), hotkeyCoordinator_->status());
}

// MARK: - Launch and shut-down

void AppDelegate::applicationDidFinishLaunching() {
    // A second call, or one after termination, does nothing, so the observers below are registered
    // once.
    if (hasLaunched_ || hasTerminated_) return;
    hasLaunched_ = true;
    const Lifetime weak = lifetime_;

    windowRegistryService_.start();
    lastWindowEngineStatus_ = windowRegistryService_.registry->windowEngineStatus();
    // An engine that is ready already has to start the wait here: windowRegistryDidPublish ignores
    // a ready snapshot when the last recorded status was ready too.
    if (lastWindowEngineStatus_.isReady()) awaitSettledWindows();
    windowRegistryObserverID_ = windowRegistryService_.registry->observe(
        guarded(weak, [](AppDelegate& self, const WindowIndexSnapshot& snapshot) { self.windowRegistryDidPublish(snapshot); }));

    systemLifecycleCoordinator_->start(
        guarded(weak, [](AppDelegate& self) { self.hotkeyCoordinator_->recoverKeyboardRouterAfterSessionActivation(); }),
        [] {});

    auto& center = *neighbours_.notificationCenter;
    // Ties a notification to a member function through guarded(). The observers are kept in
    // notificationObservers_ until termination or destruction clears it.
    auto observe = [&](std::string_view name, void (AppDelegate::*handler)()) {
        notificationObservers_.push_back(center.addObserver(
            std::string(name), nullptr, guarded(weak, [handler](AppDelegate& self, const Notification&) { (self.*handler)(); })));
    };
    observe(NotificationName::vindrelSettingsDidChange, &AppDelegate::settingsDidChange);
    observe(NotificationName::vindrelHistoryDidChange, &AppDelegate::historyDidChange);
    observe(NotificationName::vindrelShortcutRecordingDidBegin, &AppDelegate::shortcutRecordingDidBegin);
    observe(NotificationName::vindrelShortcutRecordingDidEnd, &AppDelegate::shortcutRecordingDidEnd);
    if (neighbours_.screens)
        screenChangeObserver_ = neighbours_.screens->addScreenChangeObserver(
            guarded(weak, [](AppDelegate& self) { self.screenParametersDidChange(); }));

    // The one call that may ask for the welcome window; later reconfigurations pass false, so a
    // settings change does not bring it up.
    configureStatusItem(launchOptions_.shouldShowWelcome());
    startAccessibilityMonitoring();

    const bool loadFailed = settingsRepository_->lastLoadError() != nullptr;
    const bool normal = launchOptions_.surface == AppLaunchSurface::normal;
    if (loadFailed && normal) {
        // Posted, so that launching is finished before the recovery prompt appears. Termination
        // may come before that turn, hence the second check.
        executor_->post(guarded(weak, [](AppDelegate& self) {
            if (self.hasTerminated_ || !self.neighbours_.presentSettingsRecovery) return;
            self.neighbours_.presentSettingsRecovery(*self.settingsRepository_);
        }));
    }
    // Comes after configureStatusItem, which has by then handed the shortcuts to the coordinator.
    hotkeyCoordinator_->recoverKeyboardRouterAfterSessionActivation();
    if (normal) {
        preloadWindowSwitcher();
        showInactiveSidebarIconsIfNeeded();
        return;
    }
    // The icon strip the settings keep is there whatever a start asked to show; that window comes over it.
    showInactiveSidebarIconsIfNeeded();
    openLaunchSurface(launchOptions_.surface);
}

// Starts a new poll chain at once instead of waiting for the next interval, so trust granted in
// another program is noticed when the user comes back. An activation before launch is ignored.
void AppDelegate::applicationDidBecomeActive() {
    if (hasLaunched_ && !hasTerminated_) startAccessibilityMonitoring();
}

bool AppDelegate::applicationShouldTerminate() {
    // Only a settings window that exists can object; asking must not build windows while quitting.
    return !windowCoordinator_ || windowCoordinator_->settingsWindowAllowsTermination();
}

// Stops everything once. The flag is set before anything else, so that callbacks arriving during
// the shut-down return at their own check of it.
void AppDelegate::applicationWillTerminate() {
    if (hasTerminated_) return;
    hasTerminated_ = true;
    if (windowCoordinator_) windowCoordinator_->stopObserving();
    // Cancelling reaches a scheduled poll but not a read already handed to the worker; the new
    // generation number makes that read's answer stale.
    ++accessibilityPollGeneration_;
    accessibilityPollWork_.cancel();
    settleWaitWork_.cancel();
    recentHoldCoordinator_->stop(false);
    hotkeyCoordinator_->stop("application termination");
    // The service is stopped only if launching started it.
    if (hasLaunched_) windowRegistryService_.stop();
    windowRegistryService_.registry->removeObserver(windowRegistryObserverID_);
    windowRegistryObserverID_.reset();
    systemLifecycleCoordinator_->stop();
    notificationObservers_.clear();
    if (screenChangeObserver_ != 0 && neighbours_.screens) neighbours_.screens->removeObserver(screenChangeObserver_);
    screenChangeObserver_ = 0;
}

// The polite way out: an existing settings window may refuse. terminateNow skips that question,
// but both run the same shut-down before the event loop is left.
void AppDelegate::terminate() {
    if (hasTerminated_ || !applicationShouldTerminate()) return;
    terminateNow();
}

void AppDelegate::terminateNow() {
    if (hasTerminated_) return;
    applicationWillTerminate();
    if (neighbours_.exitEventLoop) neighbours_.exitEventLoop();
}

// Reacts to changes of the engine's status and not to every snapshot. Ready after not ready starts
// the wait for settled windows; ready after ready does nothing; a new status that is not ready
// withdraws the shortcuts and ends what the switcher is doing.
void AppDelegate::windowRegistryDidPublish(const WindowIndexSnapshot& snapshot) {
    if (hasTerminated_) return;
    const WindowEngineStatus& status = snapshot.windowEngineStatus;
    if (status.isReady()) {
        if (lastWindowEngineStatus_.isReady()) return;
        lastWindowEngineStatus_ = status;
        awaitSettledWindows();
        configureStatusItem(false);
        return;
    }
    // Snapshots that repeat the same failure stop here, so the status item is not configured again
    // for each of them.
    if (status == lastWindowEngineStatus_) return;
    lastWindowEngineStatus_ = status;
    // Cleared before configureStatusItem runs, so the shortcuts stay off until the engine is ready
    // again and a new wait has ended.
    windowsSettled_ = false;
    settleWaitWork_.cancel();
    stopHold();
    if (windowCoordinator_ && windowCoordinator_->switcher()) windowCoordinator_->switcher()->cancelSwitcherSession();
    configureStatusItem(false);
}

// The first inventory lists the windows of an application with several as unclassified until their metadata is
// read, and only the focused one of them is shown: a switch then would have nowhere to go, and its reads would
// queue behind the start's. The shortcuts wait until the windows are classified and the reads are done (asked
// for a turn later, once the reads that an inventory starts are under way), or until the wait runs out should a
// window never be classified.
void AppDelegate::awaitSettledWindows() {
    settleWaitWork_.cancel();
    // Without a function to ask, the windows count as settled at once and no poll is started. The
    // callers configure the shortcuts afterwards, which then see the flag set.
    windowsSettled_ = !windowRegistryService_.windowsSettled;
    if (windowsSettled_) {
        logLaunchReadyIfNeeded();
        return;
    }
    // The deadline is a point in time and is passed on unchanged from poll to poll. For example, a
    // wait of 5 begun at time 10 ends at 15, however many polls lie between.
    pollSettledWindows(executor_->clock().now() + settleWait);
}

void AppDelegate::pollSettledWindows(TimeInterval deadline) {
    settleWaitWork_ = executor_->schedule(settlePollInterval, guarded(Lifetime(lifetime_), [deadline](AppDelegate& self) {
        // The engine may have dropped out of ready since this poll was scheduled;
        // windowRegistryDidPublish then begins a new wait when it recovers.
        if (self.windowsSettled_ || !self.lastWindowEngineStatus_.isReady()) return;
        if (!self.windowRegistryService_.windowsSettled() && self.executor_->clock().now() < deadline) {
            self.pollSettledWindows(deadline);
            return;
        }
        // Reached when the windows are settled or the deadline has passed. The flag has to be set
        // before configureStatusItem, which registers the shortcuts according to it.
        self.windowsSettled_ = true;
        self.logLaunchReadyIfNeeded();
        self.configureStatusItem(false);
    }));
}

// The first ready list names its windows only once they are classified: counted before, a start with windows
// would report none.
void AppDelegate::logLaunchReadyIfNeeded() {
    if (hasLoggedLaunchReady_) return;
    const WindowIndexSnapshot snapshot = windowRegistryService_.registry->currentSnapshot();
    // Returns without setting the flag, so a later call can still write the line once the engine
    // is ready.
    if (!snapshot.windowEngineStatus.isReady()) return;
    hasLoggedLaunchReady_ = true;
    const bool trayShown = neighbours_.isTrayShown && neighbours_.isTrayShown(*statusItemController_);
    char elapsed[32];
    // Three decimals: constructed at 10.0 and ready at 11.25 gives "1.250".
    std::snprintf(elapsed, sizeof elapsed, "%.3f", executor_->clock().now() - constructedAt_);
    logger_.notice(std::string("Launch ready: tray=") + (trayShown ? "shown" : "unavailable") +
                   " windows=" + std::to_string(snapshot.windows.size()) + " elapsed=" + elapsed);
}

// Applies the current settings and state to the status item, the shortcuts and the edge reveal. It
// takes little from its caller and reads the rest afresh, so callers must store a change before
// they call it. After termination it does nothing.
void AppDelegate::configureStatusItem(bool shouldShowWelcome) {
    if (hasTerminated_) return;
    const AppSettings settings = settingsRepository_->current();
    // Leaving developer mode closes the diagnostics; the pointer test keeps this from building a
    // coordinator just to close something.
    if (!settings.developerModeEnabled && windowCoordinator_) windowCoordinator_->closeDiagnostics();
    statusItemController_->configure(settings, keyboardShortcutsPaused_, isAccessibilityTrusted(),
                                     neighbours_.softwareUpdatesConfigured && neighbours_.softwareUpdatesConfigured(),
                                     windowRegistryService_.registry->windowEngineStatus(), statusItemActions());
    // The status item has just been configured anew, so the last reported status is forgotten. The
    // refresh inside configureHotkeys then reports the status even when it has not changed.
    lastReportedHotkeyStatus_.reset();
    configureHotkeys(settings);
    configureSidebarEdgeReveal(settings);
    if (settings.developerModeEnabled) refreshRuntimeStatus();
    // A failed load holds the welcome window back; on a normal start the settings recovery is
    // presented instead.
    if (shouldShowWelcome && settingsRepository_->lastLoadError() == nullptr && !settings.onboardingCompleted)
        windowCoordinator().showWelcome();
}

// MARK: - Accessibility trust poll

void AppDelegate::startAccessibilityMonitoring() {
    accessibilityPollWork_.cancel();
    // Each start takes a new number, and polls or answers with an older one drop out, so one chain
    // of polls goes on at a time. If a read of generation 3 is under way when generation 4 starts,
    // its answer is ignored and schedules nothing.
    const std::uint64_t generation = ++accessibilityPollGeneration_;
    pollAccessibility(generation);
}

void AppDelegate::pollAccessibility(std::uint64_t generation) {
    if (hasTerminated_ || generation != accessibilityPollGeneration_) return;
    accessibilityTrustWorker_->read(guarded(Lifetime(lifetime_), [generation](AppDelegate& self, bool trusted) {
        self.accessibilityTrustRead(generation, trusted);
    }));
}

void AppDelegate::accessibilityTrustRead(std::uint64_t generation, bool trusted) {
    if (hasTerminated_ || generation != accessibilityPollGeneration_) return;
    // The costly part runs only when the trust has changed: the registry is told, the engine may
    // retry, and the windows and the status item are brought up to date.
    if (trusted != lastAccessibilityTrusted_) {
        lastAccessibilityTrusted_ = trusted;
        windowRegistryService_.accessibilityPermissionDidChange();
        // A window manager that answers again ends the engine's wait at once: its back-off (up to 300 s) is
        // for failures of an engine that could reach the server, and the shortcuts wait on the engine.
        if (trusted) windowRegistryService_.registry->retryWindowEngine();
        if (windowCoordinator_) windowCoordinator_->refreshAccessibilityStatus();
        configureStatusItem(false);
    }
    // Done on every poll, changed trust or not, so the keyboard capture is checked again and a
    // changed shortcut status is noticed within one interval.
    hotkeyCoordinator_->ensureKeyboardCapture();
    refreshHotkeyStatus();
    // The next poll is scheduled after the answer to this one, so slow reads do not pile up.
    accessibilityPollWork_ = executor_->schedule(
        accessibilityPollInterval,
        guarded(Lifetime(lifetime_), [generation](AppDelegate& self) { self.pollAccessibility(generation); }));
}

// MARK: - Panels

void AppDelegate::preloadWindowSwitcher() {
    windowCoordinator().windowSwitcher().switcherViewController().scheduleCacheRefresh();
}

void AppDelegate::showInactiveSidebarIconsIfNeeded() {
    // The coordinator and the sidebar are asked for only in icon mode; in the other modes a start
    // does not need them here.
    if (settingsRepository_->current().sidebarInactiveMode == SidebarInactiveMode::icons)
        windowCoordinator().sidebarPanel().showSidebarIcons(false);
}

std::optional<std::uint32_t> AppDelegate::mouseDisplayID() const {
    if (!neighbours_.screens) return std::nullopt;
    return CurrentDisplayContext::mouseDisplayID(*neighbours_.screens);
}

void AppDelegate::stopHold() { recentHoldCoordinator_->stop(false); }

void AppDelegate::preparePanel() {
    // The pointer must leave the screen edge and come back before the sidebar may be revealed again.
    sidebarEdgeRevealCoordinator_->trigger().suppressCurrentContact();
    makeWayForSwitcher();
    windowCoordinator().windowSwitcher();
}

void AppDelegate::makeWayForSwitcher() {
    // An expanded sidebar gives way; the icon strip the settings keep stays, as the switcher never covers it.
    if (windowCoordinator_ && windowCoordinator_->sidebar()) windowCoordinator_->sidebar()->returnToInactiveMode();
}

// A hold still in progress is ended first, so that it cannot go on steering the panel shown here.
void AppDelegate::presentRecent(const RecentPanelScope& scope) {
    stopHold();
    windowCoordinator().windowSwitcher().showRecent(scope);
}

// Without a known current application the scope says so explicitly; it does not fall back to the
// windows of all applications.
RecentPanelScope AppDelegate::currentApplicationScope(std::optional<std::uint32_t> displayID) const {
    if (const auto application = resolvedCurrentApplication())
        return RecentPanelScope::frontmostApplication(application->processIdentifier, application->displayName(),
                                                      displayID);
    return RecentPanelScope::currentApplicationUnavailable(displayID);
}

std::optional<FrontmostApplicationInfo> AppDelegate::resolvedCurrentApplication() const {
    return systemLifecycleCoordinator_->currentApplication();
}

void AppDelegate::openSearch() {
    sidebarEdgeRevealCoordinator_->trigger().suppressCurrentContact();
    stopHold();
    makeWayForSwitcher();
    windowCoordinator().windowSwitcher().showSearch();
}

void AppDelegate::openRecentWindows() {
    const auto displayID = mouseDisplayID();
    preparePanel();
    presentRecent(RecentPanelScope::allWindows(displayID));
}

void AppDelegate::openCurrentApplicationWindows() {
    const auto displayID = mouseDisplayID();
    // The scope is fixed before preparePanel, because making way for the switcher could change
    // which application is in front.
    const RecentPanelScope scope = currentApplicationScope(displayID);
    preparePanel();
    presentRecent(scope);
}

// `delta` is the step through the list: 1 for the forward shortcut and -1 for the backward one.
// The hold coordinator decides whether a press begins a hold or advances the one in progress.
void AppDelegate::openRecentWindowsHold(const GlobalHotkeyEventContext& context, std::int64_t delta) {
    const auto displayID = mouseDisplayID();
    preparePanel();
    recentHoldCoordinator_->beginOrAdvance(switcherForHold(), delta, RecentPanelScope::allWindows(displayID), context,
                                           displayID);
}

void AppDelegate::openRecentWindowsReverseHold(const GlobalHotkeyEventContext& context) {
    const auto displayID = mouseDisplayID();
    const RecentPanelScope scope = currentApplicationScope(displayID);
    preparePanel();
    recentHoldCoordinator_->beginOrAdvance(switcherForHold(), 1, scope, context, displayID);
}

std::shared_ptr<RecentHoldControlling> AppDelegate::switcherForHold() {
    WindowSwitcherPanelController& switcher = windowCoordinator().windowSwitcher();
    // The coordinator keeps its switcher until it is destroyed, and the token goes first: the hold's weak
    // references then end with it.
    if (!switcherToken_) switcherToken_ = std::make_shared<int>(0);
    // This shared pointer counts on the token but points at the switcher, so releasing it never
    // deletes the switcher, which belongs to the window coordinator.
    return std::shared_ptr<RecentHoldControlling>(switcherToken_, &switcher);
}

void AppDelegate::showSidebarForVerification() {
    // Asking for the sidebar first also makes sure that windowCoordinator_ exists, so the next
    // line can use it without a test. The same order is kept in showSidebarIcons.
    SidebarPanelControlling& sidebar = windowCoordinator().sidebarPanel();
    if (windowCoordinator_->switcher()) windowCoordinator_->switcher()->hidePanel();
    sidebar.showSidebar(true, false, false, SidebarPresentationStateMachine::Source::direct, true);
}

void AppDelegate::showSidebarIcons() {
    SidebarPanelControlling& sidebar = windowCoordinator().sidebarPanel();
    if (windowCoordinator_->switcher()) windowCoordinator_->switcher()->hidePanel();
    sidebar.showSidebarIcons(true);
}

// Shows the hold's panel without any key being held: it prepares the list, moves the selection one
// step as a first forward press would, and only then presents the panel. The hold coordinator
// takes no part beyond being stopped.
void AppDelegate::openRecentHoldSurface() {
    const auto displayID = mouseDisplayID();
    preparePanel();
    stopHold();
    WindowSwitcherPanelController& switcher = windowCoordinator().windowSwitcher();
    // Hiding moves the presentation generation on even while hidden, so stale hold work drops out.
    switcher.hidePanel();
    switcher.prepareRecentHold(RecentPanelScope::allWindows(displayID));
    switcher.switcherView().moveSelection(1);
    switcher.presentPreparedRecentHold();
}

void AppDelegate::openRequestedLaunchSurface() {
    switch (launchOptions_.surface) {
    case AppLaunchSurface::search: openSearch(); break;
    case AppLaunchSurface::sidebar: showSidebarForVerification(); break;
    case AppLaunchSurface::sidebarIcons: showSidebarIcons(); break;
    case AppLaunchSurface::recent: openRecentWindows(); break;
    case AppLaunchSurface::currentApplication: openCurrentApplicationWindows(); break;
    case AppLaunchSurface::recentHold: openRecentHoldSurface(); break;
    // openLaunchSurface deals with these before it gets here. They are listed instead of a
    // default, so the compiler can point out a surface added later.
    case AppLaunchSurface::normal:
    case AppLaunchSurface::settings:
    case AppLaunchSurface::about: break;
    }
}

bool AppDelegate::searchHoldsKeyboard() const {
    return windowCoordinator_ && windowCoordinator_->switcher() && windowCoordinator_->switcher()->holdsKeyboardGrab();
}

// Opens a surface at launch or on a later request. A normal launch returns before it calls this,
// so `normal` here comes from another request and opens the settings.
void AppDelegate::openLaunchSurface(AppLaunchSurface surface) {
    if (hasTerminated_) return;
    switch (surface) {
    case AppLaunchSurface::normal:
    case AppLaunchSurface::settings: windowCoordinator().showSettings(); return;
    case AppLaunchSurface::about: windowCoordinator().showAbout(); return;
    default: break;
    }
    const AppLaunchSurface launched = launchOptions_.surface;
    // openRequestedLaunchSurface reads the surface from launchOptions_, so the value is lent to it
    // for the call. The original has to come back afterwards, because configureHotkeys asks for
    // Accessibility permission only after a normal launch.
    launchOptions_.surface = surface;
    openRequestedLaunchSurface();
    launchOptions_.surface = launched;
}

// True while a sidebar sliding in would disturb something: after termination, during a hold, under
// a modal alert, or while the switcher is visible. Without a switcher nothing is left to check,
// and it answers false without building one.
bool AppDelegate::isEdgeRevealSuppressed() const {
    if (hasTerminated_) return true;
    if (recentHoldCoordinator_->phase() != RecentHoldSwitchCoordinator::Phase::idle) return true;
    // A modal alert holds the user's attention; a sidebar sliding in over it would take the keyboard.
    if (neighbours_.isModalAlertRunning && neighbours_.isModalAlertRunning()) return true;
    if (!windowCoordinator_ || !windowCoordinator_->switcher()) return false;
    WindowSwitcherPanelController& switcher = *windowCoordinator_->switcher();
    if (switcher.isPanelVisible()) return true;
    // The panel may be hidden already while the chosen window is still being activated; the
    // sidebar stays away until that is over.
    return switcher.switcherViewController().activationHandler().isActivationPending();
}

// MARK: - Commands

void AppDelegate::toggleKeyboardShortcutsPaused() {
    // The new value reaches both the status item and the shortcut registration through
    // configureStatusItem.
    keyboardShortcutsPaused_ = !keyboardShortcutsPaused_;
    configureStatusItem(false);
}

void AppDelegate::showAbout() { windowCoordinator().showAbout(); }
void AppDelegate::showWelcome() { windowCoordinator().showWelcome(); }
void AppDelegate::openSettings() { windowCoordinator().showSettings(); }
void AppDelegate::openDeveloperDiagnostics() { windowCoordinator().showDiagnostics(); }

void AppDelegate::checkForUpdates() {
    if (softwareUpdateController_) softwareUpdateController_->checkForUpdates();
}

void AppDelegate::requestAccessibilityPermission() {
    if (interfaces_.accessibility) AccessibilityPermission::requestIfNeeded(*interfaces_.accessibility, true);
    if (settingsRepository_->current().developerModeEnabled) refreshRuntimeStatus();
}

void AppDelegate::openAccessibilitySettings() {
    if (neighbours_.openAccessibilitySettings) neighbours_.openAccessibilitySettings();
    if (settingsRepository_->current().developerModeEnabled) refreshRuntimeStatus();
}

void AppDelegate::refreshRuntimeStatus() {
    if (runtimeDiagnosticsProvider_)
        statusItemController_->updateRuntimeStatus(runtimeDiagnosticsProvider_->report(resolvedCurrentApplication()),
                                                   settingsRepository_->current(), keyboardShortcutsPaused_);
    if (windowCoordinator_) windowCoordinator_->refreshDiagnostics();
}

StatusItemActions AppDelegate::statusItemActions() {
    const Lifetime weak = lifetime_;
    // `weak` is captured by reference, which is enough as `call` is used only inside this
    // function; guarded() takes its own copy for the action that outlives it.
    const auto call = [&weak](void (AppDelegate::*method)()) {
        return guarded(weak, [method](AppDelegate& self) { (self.*method)(); });
    };
    StatusItemActions actions;
    actions.toggleKeyboardShortcutsPaused = call(&AppDelegate::toggleKeyboardShortcutsPaused);
    actions.openSettings = call(&AppDelegate::openSettings);
    actions.showAbout = call(&AppDelegate::showAbout);
    actions.showWelcome = call(&AppDelegate::showWelcome);
    actions.checkForUpdates = call(&AppDelegate::checkForUpdates);
    actions.requestAccessibilityPermission = call(&AppDelegate::requestAccessibilityPermission);
    actions.openAccessibilitySettings = call(&AppDelegate::openAccessibilitySettings);
    actions.quit = call(&AppDelegate::terminate);
    actions.openDeveloperDiagnostics = call(&AppDelegate::openDeveloperDiagnostics);
    actions.copySupportSummary = guarded(weak, [](AppDelegate& self) { self.windowCoordinator().copySupportSummary(); });
    actions.refreshRuntimeStatus = call(&AppDelegate::refreshRuntimeStatus);
    actions.retryWindowEngine =
        guarded(weak, [](AppDelegate& self) { self.windowRegistryService_.registry->retryWindowEngine(); });
    return actions;
}

// MARK: - Shortcuts and edge reveal

void AppDelegate::configureHotkeys(const AppSettings& settings) {
    if (hasTerminated_) return;
    // A recording owns the keyboard: a grab now would take the very combination being recorded.
    if (shortcutRecordingDepth_ > 0) return;
    const Lifetime weak = lifetime_;
    GlobalHotkeyActions actions;
    actions.recent = guarded(weak, [](AppDelegate& self, const GlobalHotkeyEventContext& context) {
        self.openRecentWindowsHold(context, 1);
    });
    actions.recentBackward = guarded(weak, [](AppDelegate& self, const GlobalHotkeyEventContext& context) {
        self.openRecentWindowsHold(context, -1);
    });
    actions.currentApplication = guarded(weak, [](AppDelegate& self, const GlobalHotkeyEventContext& context) {
        self.openRecentWindowsReverseHold(context);
    });
    actions.willReregister = guarded(weak, [](AppDelegate& self) { self.stopHold(); });
    // Both conditions are needed: the engine may be ready while its windows are still
    // unclassified, and windowsSettled_ alone does not follow the engine's present status.
    hotkeyCoordinator_->registerMonitors(
        settings, keyboardShortcutsPaused_,
        windowRegistryService_.registry->windowEngineStatus().isReady() && windowsSettled_, actions);
    refreshHotkeyStatus();

    // Asks for permission at most once per launch, and only on a normal start where shortcuts are
    // on, onboarding is complete, the welcome is not skipped and trust is missing. A user still in
    // onboarding is not prompted from here.
    if (launchOptions_.surface == AppLaunchSurface::normal && settings.keyboardShortcutsEnabled &&
        settings.onboardingCompleted && !launchOptions_.skipsWelcome && !isAccessibilityTrusted() &&
        !hasRequestedAccessibilityForCurrentLaunch_) {
        hasRequestedAccessibilityForCurrentLaunch_ = true;
        if (interfaces_.accessibility) AccessibilityPermission::requestIfNeeded(*interfaces_.accessibility, true);
    }
}

void AppDelegate::refreshHotkeyStatus() {
    const GlobalHotkeyRuntimeStatus status = hotkeyCoordinator_->status();
    // The trust poll calls this at every interval, so an unchanged status must stop here or
    // observers would be notified each time. An empty last status lets any status through.
    if (lastReportedHotkeyStatus_ && *lastReportedHotkeyStatus_ == status) return;
    lastReportedHotkeyStatus_ = status;
    statusItemController_->updateHotkeyStatus(status);
    // The settings window says which shortcut another program holds.
    neighbours_.notificationCenter->post(NotificationName::vindrelHotkeyStatusDidChange, this);
}

void AppDelegate::configureSidebarEdgeReveal(const AppSettings& settings) {
    const Lifetime weak = lifetime_;
    // The callbacks differ in what they may create: preparing and revealing build the sidebar when
    // needed, while a pointer movement reaches only a sidebar that exists.
    sidebarEdgeRevealCoordinator_->configure(
        settings, guarded(weak, [](AppDelegate& self) { self.windowCoordinator().sidebarPanel().prepareForEdgeReveal(); }),
        guarded(weak,
                [](AppDelegate& self, bool isAtEdge, ScreenPoint location) {
                    if (self.windowCoordinator_ && self.windowCoordinator_->sidebar())
                        self.windowCoordinator_->sidebar()->sidebarPointerDidMove(isAtEdge, location);
                }),
        [weak] {
            // This callback has to return an answer, which guarded() does not provide. When the
            // delegate is gone it answers that the reveal is suppressed.
            auto self = weak.lock();
            return !self || (*self)->isEdgeRevealSuppressed();
        },
        guarded(weak, [](AppDelegate& self) {
            SidebarPanelControlling& sidebar = self.windowCoordinator().sidebarPanel();
            if (self.windowCoordinator_->switcher()) self.windowCoordinator_->switcher()->hidePanel();
            sidebar.showSidebarFromEdgeReveal();
        }));
}

// MARK: - Notifications

void AppDelegate::settingsDidChange() {
    if (hasTerminated_) return;
    configureStatusItem(false);
    if (windowCoordinator_ && windowCoordinator_->switcher())
        windowCoordinator_->switcher()->switcherViewController().settingsDidChange();
    SidebarPanelControlling* sidebar = nullptr;
    if (settingsRepository_->current().sidebarInactiveMode == SidebarInactiveMode::icons)
        sidebar = &windowCoordinator().sidebarPanel();
    else if (windowCoordinator_)
        sidebar = windowCoordinator_->sidebar();
    if (sidebar) sidebar->settingsDidChange(true);
}

// Tells only the panels that exist; history changes do not create any.
void AppDelegate::historyDidChange() {
    if (hasTerminated_) return;
    if (windowCoordinator_ && windowCoordinator_->switcher()) windowCoordinator_->switcher()->historyDidChange();
    if (windowCoordinator_ && windowCoordinator_->sidebar()) windowCoordinator_->sidebar()->historyDidChange();
    if (settingsRepository_->current().developerModeEnabled) refreshRuntimeStatus();
}

void AppDelegate::screenParametersDidChange() {
    if (hasTerminated_ || isDisplayRefreshPending_) return;
    // A rearrangement arrives as a burst of screen notices: one refresh per loop turn covers them all.
    isDisplayRefreshPending_ = true;
    executor_->post(guarded(Lifetime(lifetime_), [](AppDelegate& self) {
        // Cleared before the work starts, so a screen notice that arrives during the refresh
        // queues another turn instead of being dropped.
        self.isDisplayRefreshPending_ = false;
        if (self.hasTerminated_) return;
        if (self.windowCoordinator_ && self.windowCoordinator_->sidebar())
            self.windowCoordinator_->sidebar()->screenParametersDidChange();
        self.windowRegistryService_.registry->requestRefresh(WindowListRegistry::RefreshReason::displayConfiguration,
                                                            displayChangeRefreshDelay);
    }));
}

// Counts overlapping recordings. With two of them the depth goes 0, 1, 2, 1, 0: the shortcuts stop
// at the first step and are registered again at the last. The hold is stopped first, as its
// shortcuts are about to go.
void AppDelegate::shortcutRecordingDidBegin() {
    if (hasTerminated_) return;
    const int previous = shortcutRecordingDepth_;
    ++shortcutRecordingDepth_;
    if (previous == 0) {
        stopHold();
        hotkeyCoordinator_->stop("shortcut recording");
    }
}

void AppDelegate::shortcutRecordingDidEnd() {
    if (hasTerminated_) return;
    // Held at zero, so an end without a matching begin cannot make the depth negative and leave
    // the next recording with its shortcuts still active.
    shortcutRecordingDepth_ = std::max(shortcutRecordingDepth_ - 1, 0);
    if (shortcutRecordingDepth_ == 0) configureHotkeys(settingsRepository_->current());
}

}  // namespace vindrel
