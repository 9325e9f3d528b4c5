#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/AppLifecycle/ApplicationWindowCoordinator.hpp"
#include "VindrelApp/Diagnostics/RuntimeDiagnosticsRegistry.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"
#include "VindrelPlatform/System/Screens.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

namespace vindrel {

class AccessibilityTrustWorker;
class AppSettingsRepository;
class GlobalHotkeyCoordinator;
class RecentHoldSwitchCoordinator;
class RuntimeDiagnosticsProvider;
class SidebarEdgeRevealCoordinator;
class SoftwareUpdateController;
class StatusItemController;

// The registry service as the application drives it: the window list its panels read, the diagnostics
// binding, and the three lifecycle calls that only the application makes.
struct AppRegistryService {
    std::shared_ptr<WindowListRegistry> registry;
    std::shared_ptr<RuntimeDiagnosticsRegistry> diagnostics;
    std::function<void()> start;
    // Saves the activity ledger before it returns.
    std::function<void()> stop;
    std::function<void()> accessibilityPermissionDidChange;
    // Whether every window the registry holds is classified and no metadata read is under way; none counts as
    // always.
    std::function<bool()> windowsSettled;
};

// Everything the application delegate is built from besides the system interfaces, the settings and the
// launch options: one maker per long-lived neighbour, called once each in the delegate's construction order,
// and the few answers of the desktop it needs. The program's set comes from `makeLinuxAppNeighbours`;
// tests fill in fakes.
struct AppNeighbours {
    // Runs every deferred step of the delegate (the trust poll, the recovery alert, coalesced display changes).
    std::shared_ptr<MainExecutor> executor;
    // Where settings, history and shortcut-recording notices are posted.
    std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared();

    std::function<std::unique_ptr<StatusItemController>()> makeStatusItemController;
    std::function<std::shared_ptr<GlobalHotkeyCoordinator>()> makeHotkeyCoordinator;
    std::function<std::shared_ptr<SidebarEdgeRevealCoordinator>()> makeSidebarEdgeRevealCoordinator;
    // Given the trust check of the system interfaces.
    std::function<std::shared_ptr<AccessibilityTrustWorker>(std::function<bool()> isTrusted)> makeAccessibilityTrustWorker;
    std::function<std::unique_ptr<SoftwareUpdateController>()> makeSoftwareUpdateController;
    std::function<AppRegistryService(const ApplicationPaths& paths)> makeWindowRegistryService;
    std::function<std::unique_ptr<RuntimeDiagnosticsProvider>(const AppSettingsRepository& settings,
                                                              std::shared_ptr<RuntimeDiagnosticsRegistry> registry)>
        makeRuntimeDiagnosticsProvider;
    std::function<std::shared_ptr<RecentHoldSwitchCoordinator>(std::shared_ptr<AppSettingsRepository> settings)>
        makeRecentHoldCoordinator;
    // What the window coordinator's windows are made with; asked when the coordinator is first used.
    std::function<ApplicationWindowCoordinator::Dependencies(std::shared_ptr<AppSettingsRepository> settings,
                                                             std::shared_ptr<WindowListRegistry> registry)>
        windowCoordinatorDependencies;

    // The screens and the pointer: the display under the pointer, and screen changes.
    std::shared_ptr<Screens> screens;
    // Whether the tray shows the status item (for the launch line).
    std::function<bool(const StatusItemController&)> isTrayShown;
    // Whether a modal alert runs now: the edge reveal waits for it to end.
    std::function<bool()> isModalAlertRunning;
    // Offers the recovery of an unreadable settings file (modal).
    std::function<void(AppSettingsRepository&)> presentSettingsRecovery;
    // Opens the desktop's accessibility settings.
    std::function<void()> openAccessibilitySettings;
    // Whether software updates are configured for this build.
    std::function<bool()> softwareUpdatesConfigured;
    // Ends the event loop once termination has run.
    std::function<void()> exitEventLoop;
};

}  // namespace vindrel
