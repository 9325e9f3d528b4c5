#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/AppLifecycle/AppNeighbours.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentPanelScope.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyEventContext.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRuntimeStatus.hpp"
#include "VindrelApp/AppLifecycle/StatusItemActions.hpp"
#include "VindrelCore/Domain/Models/AppLaunchOptions.hpp"
#include "VindrelCore/Domain/Models/FrontmostApplicationResolver.hpp"
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Persistence/SettingsStore.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/System/SystemInterfaces.hpp"

namespace vindrel {

class AccessibilityTrustWorker;
class AppSettingsRepository;
class ApplicationWindowCoordinator;
class GlobalHotkeyCoordinator;
class RecentHoldControlling;
class RecentHoldSwitchCoordinator;
class RuntimeDiagnosticsProvider;
class SidebarEdgeRevealCoordinator;
class SoftwareUpdateController;
class StatusItemController;
class SystemLifecycleCoordinator;

// The application's one delegate: builds and owns every long-lived service, wires them together, runs the
// launch sequence, rebuilds the tray menu and the global input whenever what they show changes, polls the
// Accessibility trust and shuts everything down in order. Every user command of the shell ends here: the
// tray menu, the global shortcuts, launch options and later starts, the welcome window and the screen edge.
//
// Construction starts nothing; `applicationDidFinishLaunching()` runs in the event loop's first turn. Every
// callback handed out holds the delegate weakly and does nothing once it is gone. Main thread only.
class AppDelegate {
public:
    static constexpr TimeInterval accessibilityPollInterval = 2;
    // The longest the shortcuts wait for the windows of a new inventory to be classified and their metadata read
    // (past the metadata retries of 0.15, 0.45 and 1.2 s), and how often they ask.
    static constexpr TimeInterval settleWait = 2;
    static constexpr TimeInterval settlePollInterval = 0.05;
    static constexpr TimeInterval displayChangeRefreshDelay = 0.1;
    static constexpr int routerRecoveryAttempts = 120;
    static constexpr const char* unavailableDiagnosticsText = "Diagnostics unavailable.";

    AppDelegate(SystemInterfaces interfaces, SettingsStore settingsStore, AppLaunchOptions launchOptions,
                AppNeighbours neighbours);
    // Destroys the window coordinator first: its windows hold callbacks into the services below.
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The application's lifecycle.
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    // Whether quitting may go ahead: an open settings window may refuse (it may ask the user first).
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // The quit command: asks, then terminates and ends the event loop.
    void terminate();
    // Termination without asking (a signal): the ledger is saved all the same.
    void terminateNow();
    bool hasTerminated() const { return hasTerminated_; }

    // Commands.
    void openSearch();
    void openRecentWindows();
    void openCurrentApplicationWindows();
    void openRecentWindowsHold(const GlobalHotkeyEventContext& context, std::int64_t delta = 1);
    void openRecentWindowsReverseHold(const GlobalHotkeyEventContext& context);
    void toggleKeyboardShortcutsPaused();
    void showAbout();
    void showWelcome();
    void openSettings();
    void openDeveloperDiagnostics();
    void checkForUpdates();
    void requestAccessibilityPermission();
    void openAccessibilitySettings();
    void refreshRuntimeStatus();

    // Launch surfaces: at launch, and when a later start hands one over (a plain start raises Settings).
    void openRequestedLaunchSurface();
    void openLaunchSurface(AppLaunchSurface surface);
    // Whether the search panel shows and holds the keyboard: typed keys reach it.
    bool searchHoldsKeyboard() const;
    void showSidebarForVerification();
    void showSidebarIcons();

    // Notification handlers.
    void settingsDidChange();
    void historyDidChange();
    void screenParametersDidChange();
    void shortcutRecordingDidBegin();
    void shortcutRecordingDidEnd();

    // Configuration and status.
    void configureStatusItem(bool shouldShowWelcome);
    void configureHotkeys(const AppSettings& settings);
    void refreshHotkeyStatus();
    void configureSidebarEdgeReveal(const AppSettings& settings);
    StatusItemActions statusItemActions();
    std::optional<FrontmostApplicationInfo> resolvedCurrentApplication() const;
    std::string currentDiagnosticsText() const;
    // Whether the edge reveal must wait: a hold runs, the switcher shows or activates, or a modal alert runs.
    bool isEdgeRevealSuppressed() const;

    // The window coordinator, made on first use.
    ApplicationWindowCoordinator& windowCoordinator();
    ApplicationWindowCoordinator* existingWindowCoordinator() const { return windowCoordinator_.get(); }

    // State, for the program and tests.
    AppSettingsRepository& settingsRepository() const { return *settingsRepository_; }
    const AppLaunchOptions& launchOptions() const { return launchOptions_; }
    StatusItemController& statusItemController() const { return *statusItemController_; }
    GlobalHotkeyCoordinator& hotkeyCoordinator() const { return *hotkeyCoordinator_; }
    SidebarEdgeRevealCoordinator& sidebarEdgeRevealCoordinator() const { return *sidebarEdgeRevealCoordinator_; }
    SystemLifecycleCoordinator& systemLifecycleCoordinator() const { return *systemLifecycleCoordinator_; }
    RecentHoldSwitchCoordinator& recentHoldCoordinator() const { return *recentHoldCoordinator_; }
    const AppRegistryService& windowRegistryService() const { return windowRegistryService_; }
    bool keyboardShortcutsPaused() const { return keyboardShortcutsPaused_; }
    bool lastAccessibilityTrusted() const { return lastAccessibilityTrusted_; }
    int shortcutRecordingDepth() const { return shortcutRecordingDepth_; }
    bool hasRequestedAccessibilityForCurrentLaunch() const { return hasRequestedAccessibilityForCurrentLaunch_; }
    const WindowEngineStatus& lastWindowEngineStatus() const { return lastWindowEngineStatus_; }
    bool windowsSettled() const { return windowsSettled_; }
    bool isAccessibilityPollRunning() const { return accessibilityPollGeneration_ != 0 && !hasTerminated_; }
    bool hasLoggedLaunchReady() const { return hasLoggedLaunchReady_; }

private:
    using Lifetime = std::weak_ptr<AppDelegate*>;
    // Runs `work` on the delegate while it still exists.
    template <class Work>
    static auto guarded(Lifetime lifetime, Work work);

    void startAccessibilityMonitoring();
    void pollAccessibility(std::uint64_t generation);
    void accessibilityTrustRead(std::uint64_t generation, bool trusted);
    void windowRegistryDidPublish(const WindowIndexSnapshot& snapshot);
    void logLaunchReadyIfNeeded();
    void awaitSettledWindows();
    void pollSettledWindows(TimeInterval deadline);
    void preloadWindowSwitcher();
    void showInactiveSidebarIconsIfNeeded();
    void preparePanel();
    void makeWayForSwitcher();
    void presentRecent(const RecentPanelScope& scope);
    void openRecentHoldSurface();
    RecentPanelScope currentApplicationScope(std::optional<std::uint32_t> displayID) const;
    std::optional<std::uint32_t> mouseDisplayID() const;
    void stopHold();
    // The switcher as the hold gesture holds it: weakly, ending with the window coordinator.
    std::shared_ptr<RecentHoldControlling> switcherForHold();
    bool isAccessibilityTrusted() const;

    SystemInterfaces interfaces_;
    AppNeighbours neighbours_;
    std::shared_ptr<MainExecutor> executor_;
    const Logger logger_{"AppLifecycle"};
    TimeInterval constructedAt_ = 0;

    // In the order they are made.
    std::unique_ptr<StatusItemController> statusItemController_;
    std::shared_ptr<GlobalHotkeyCoordinator> hotkeyCoordinator_;
    std::shared_ptr<SidebarEdgeRevealCoordinator> sidebarEdgeRevealCoordinator_;
    std::unique_ptr<SystemLifecycleCoordinator> systemLifecycleCoordinator_;
    std::shared_ptr<AccessibilityTrustWorker> accessibilityTrustWorker_;
    bool keyboardShortcutsPaused_ = false;
    bool lastAccessibilityTrusted_ = false;
    std::uint64_t accessibilityPollGeneration_ = 0;
    ScheduledWork accessibilityPollWork_;
    std::optional<GlobalHotkeyRuntimeStatus> lastReportedHotkeyStatus_;
    int shortcutRecordingDepth_ = 0;
    bool hasRequestedAccessibilityForCurrentLaunch_ = false;
    std::optional<Uuid> windowRegistryObserverID_;
    WindowEngineStatus lastWindowEngineStatus_ = WindowEngineStatus::starting();
    // Whether the windows of the engine's first inventory are classified and read (or the wait for it ran out)
    // since it last became ready; the shortcuts wait for it.
    bool windowsSettled_ = false;
    ScheduledWork settleWaitWork_;
    std::shared_ptr<AppSettingsRepository> settingsRepository_;
    AppLaunchOptions launchOptions_;
    std::unique_ptr<SoftwareUpdateController> softwareUpdateController_;
    AppRegistryService windowRegistryService_;
    std::unique_ptr<RuntimeDiagnosticsProvider> runtimeDiagnosticsProvider_;
    std::shared_ptr<RecentHoldSwitchCoordinator> recentHoldCoordinator_;
    std::unique_ptr<ApplicationWindowCoordinator> windowCoordinator_;
    std::shared_ptr<int> switcherToken_;

    std::vector<NotificationObserverToken> notificationObservers_;
    ObservationToken screenChangeObserver_ = 0;
    bool isDisplayRefreshPending_ = false;
    bool hasLaunched_ = false;
    bool hasTerminated_ = false;
    bool hasLoggedLaunchReady_ = false;
    std::shared_ptr<AppDelegate*> lifetime_;
};

}  // namespace vindrel
