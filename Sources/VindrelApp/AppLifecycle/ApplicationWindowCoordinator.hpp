#pragma once

#include <QtCore/QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "VindrelApp/Diagnostics/DeveloperDiagnosticsWindowController.hpp"
#include "VindrelApp/Onboarding/OnboardingWindowController.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPanelControlling.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherPanelController.hpp"
#include "VindrelApp/Settings/SettingsViewController.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/ApplicationAssets.hpp"
#include "VindrelApp/Support/ClipboardWriter.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/OwnApplicationInterface.hpp"
#include "VindrelPlatform/System/UrlOpener.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

class QWidget;

namespace vindrel {

class AboutWindowController;
class AppSettingsRepository;
class OwnWindowEventFilter;
class SettingsWindowController;

// Owns every window of the application but the tray menu: About, settings, welcome, developer diagnostics,
// the switcher panel and the sidebar panel. Each is made on first use and kept (closing only hides it), so a
// later request shows the same instance; only the developer diagnostics window is dropped, when developer mode
// goes off. Ordinary windows come forward one way: regular policy, transient panels settled, window in front
// through the window manager, application active, a short registry refresh. Once the last window that can take
// the keyboard has closed, the application goes back to the accessory policy. Every top-level window's id is
// handed to the platform as one of ours as soon as it shows. Main thread.
class ApplicationWindowCoordinator final {
public:
    // Makes the sidebar panel from the three actions its menu offers: open settings, copy the support summary,
    // quit. The composition supplies the real panel; tests a fake.
    using SidebarFactory = std::function<std::shared_ptr<SidebarPanelControlling>(
        std::function<void()> openSettings, std::function<void()> copySupportSummary, std::function<void()> quit)>;

    struct Dependencies {
        // Runs the close handling a turn later; none: Qt's event loop.
        std::shared_ptr<MainExecutor> executor;
        // Activation policy, activation and bringing a window forward; none: Qt's activation alone.
        std::shared_ptr<OwnApplicationInterface> ownApplication;
        // Told the id of every top-level window when it shows, and when it goes away; none: nothing is told.
        std::function<void(std::uint32_t windowNumber)> registerOwnWindow;
        std::function<void(std::uint32_t windowNumber)> unregisterOwnWindow;
        // Required before the first `sidebarPanel()`.
        SidebarFactory makeSidebar;
        // What each window is made with.
        WindowSwitcherPanelController::Dependencies switcher;
        SettingsWindowServices settings;
        // The process environment (the settings window's first pane).
        std::map<std::string, std::string> environment;
        OnboardingServices onboarding;
        DeveloperDiagnosticsWindowController::Dependencies diagnostics;
        // Named by the welcome window.
        std::string operatingSystemName = "Linux";
        // The family of systems the About window describes the product for.
        std::string platformName = "Linux";
        // How the About window names a shortcut's keys.
        ShortcutNaming shortcutNaming;
        ApplicationAssets::Lookup assets = ApplicationAssets::bundled();
        // The support summary's clipboard, its alert and the mail link; none: the system's.
        std::shared_ptr<ClipboardWriter> clipboard;
        std::shared_ptr<AlertPresenter> alerts;
        std::shared_ptr<UrlOpener> urlOpener;
    };

    // `diagnosticsText` is the current diagnostics report; `startUsing` is the welcome window's start button;
    // `cancelSwitcherSession` is the switcher panel's session-cancelled callback; `quit` is the sidebar's quit.
    // Starts watching windows close; makes no window.
    ApplicationWindowCoordinator(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                 std::shared_ptr<WindowListRegistry> windowRegistryService,
                                 std::function<std::string()> diagnosticsText, std::function<void()> startUsing,
                                 std::function<void()> cancelSwitcherSession, std::function<void()> quit,
                                 Dependencies dependencies);
    ~ApplicationWindowCoordinator();
    ApplicationWindowCoordinator(const ApplicationWindowCoordinator&) = delete;
    ApplicationWindowCoordinator& operator=(const ApplicationWindowCoordinator&) = delete;

    // The panels, made on first use.
    WindowSwitcherPanelController& windowSwitcher();
    SidebarPanelControlling& sidebarPanel();
    // The panels as they are, never made here; null until first use.
    WindowSwitcherPanelController* switcher() const { return switcher_.get(); }
    SidebarPanelControlling* sidebar() const { return sidebar_.get(); }

    // Make the window on first use, then bring it forward.
    void showAbout();
    void showSettings();
    void showWelcome();
    void showDiagnostics();

    // Quiets the panels that exist before another window comes forward: the switcher hides, the sidebar
    // returns to its inactive mode.
    void settleTransientPanels();
    // Copies the diagnostics text and tells the user how that went, offering to write to support.
    void copySupportSummary();
    // A window is closing: the activation policy and a registry refresh follow a turn later.
    void windowWillClose();
    // Termination: later closes change nothing.
    void stopObserving();
    bool isObserving() const { return isObserving_; }

    // Closes and drops the developer diagnostics window, so the next showing makes a new one.
    void closeDiagnostics();
    // Each does nothing while its window does not exist.
    void refreshDiagnostics();
    // The settings and welcome windows state the access as it is now.
    void refreshAccessibilityStatus();
    // True without a settings window; otherwise its close guard decides (it may ask the user).
    bool settingsWindowAllowsTermination();

    // The windows as they are; null until first shown.
    AboutWindowController* about() const { return about_.get(); }
    SettingsWindowController* settings() const { return settings_.get(); }
    OnboardingWindowController* welcome() const { return welcome_.get(); }
    DeveloperDiagnosticsWindowController* diagnostics() const { return diagnostics_.get(); }

private:
    using Lifetime = std::weak_ptr<ApplicationWindowCoordinator*>;

    void present(QWidget& window, const std::function<void()>& showWindow);
    void handleWindowClosed();
    bool hasVisibleKeyWindow() const;

    std::shared_ptr<AppSettingsRepository> settingsRepository_;
    std::shared_ptr<WindowListRegistry> windowRegistryService_;
    std::function<std::string()> diagnosticsText_;
    std::function<void()> startUsing_;
    std::function<void()> cancelSwitcherSession_;
    std::function<void()> quit_;
    Dependencies dependencies_;
    bool isObserving_ = true;
    std::unique_ptr<AboutWindowController> about_;
    std::unique_ptr<SettingsWindowController> settings_;
    std::unique_ptr<OnboardingWindowController> welcome_;
    std::unique_ptr<DeveloperDiagnosticsWindowController> diagnostics_;
    std::unique_ptr<WindowSwitcherPanelController> switcher_;
    std::shared_ptr<SidebarPanelControlling> sidebar_;
    std::unique_ptr<OwnWindowEventFilter> windowEvents_;
    // Held weakly by every closure handed out and every deferred block.
    std::shared_ptr<ApplicationWindowCoordinator*> lifetime_;
};

}  // namespace vindrel
