/*
 * Builds an ApplicationWindowCoordinator over fakes that record what it asks of them, so a test
 * can drive it and then read the records. A test calls make first; it publishes an empty world,
 * fills the dependencies and constructs the coordinator, which sidebar() then relies on. The
 * executor and notification centre come from the switcher's world, so the parts share one clock,
 * and the coordinator and its diagnostics share one clipboard and one alert presenter. On teardown
 * the coordinator goes first, while the fakes it refers to are still alive.
 */
#pragma once

#include <QtGui/QPixmap>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VindrelApp/AppLifecycle/ApplicationWindowCoordinator.hpp"
#include "Support/InertSidebarPanel.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherControllerHarness.hpp"
#include "VindrelAppQtTests/Settings/SettingsWindowTestSupport.hpp"

namespace vindrel::qt_test_support {

// Every call that matters for the order of a presentation, in one line each.
using CallLog = std::vector<std::string>;

// Keeps the closures it was given as public members, so a test can call them as if the user had
// pressed the sidebar's buttons.
class FakeSidebar final : public InertSidebarPanel {
public:
    FakeSidebar(CallLog& log, std::function<void()> openSettingsAction, std::function<void()> copySummaryAction,
                std::function<void()> quitAction)
        : openSettings(std::move(openSettingsAction)),
          copySupportSummary(std::move(copySummaryAction)),
          quit(std::move(quitAction)),
          log_(log) {}
    void settleTransientPresentation() override { log_.push_back("sidebar settle"); }
    bool isPanelVisible() const override { return visible; }

    // Nothing in this class changes it: a test sets it to decide what the coordinator is told.
    bool visible = false;
    std::function<void()> openSettings;
    std::function<void()> copySupportSummary;
    std::function<void()> quit;

private:
    // Refers to the harness's log, so a sidebar must not be used after the harness is gone, even
    // if a test still shares ownership of it.
    CallLog& log_;
};

class FakeClipboard final : public ClipboardWriter {
public:
    // Decides only the returned result. The text is recorded either way, so a test of a failed
    // copy can still see what was to be copied.
    bool works = true;
    std::vector<std::string> texts;
    bool setText(const std::string& text) override {
        texts.push_back(text);
        return works;
    }
};

// Opens nothing: it notes the address and reports success.
class RecordingUrlOpener final : public UrlOpener {
public:
    std::vector<std::string> opened;
    bool open(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
};

// The window coordinator over the switcher's scripted world on the manual clock, fakes for the sidebar, the
// clipboard, the alerts and the mail link, and the own application a test gives.
struct WindowCoordinatorHarness {
    // The application is shared by the coordinator and its switcher, so both see the same one. A
    // second call builds the new coordinator before the old one is destroyed.
    void make(std::shared_ptr<OwnApplicationInterface> application) {
        world.publish({});
        // The text is fetched when asked for, so a test may change diagnosticsText after make. The
        // other three closures just count their calls.
        coordinator = std::make_unique<ApplicationWindowCoordinator>(
            world.settings, world.registry, [this] { return diagnosticsText; }, [this] { ++startUsingCalls; },
            [this] { ++sessionCancels; }, [this] { ++quitCalls; }, dependencies(std::move(application)));
    }
    // What the coordinator's windows are made with, over the fakes below.
    ApplicationWindowCoordinator::Dependencies dependencies(std::shared_ptr<OwnApplicationInterface> application) {
        ApplicationWindowCoordinator::Dependencies dependencies;
        dependencies.executor = world.executor;
        dependencies.ownApplication = application;
        // The call is recorded first and then passed to the optional hook. The hook is looked up
        // at call time, so it can be set after make as well.
        dependencies.registerOwnWindow = [this](std::uint32_t window) {
            registered.push_back(window);
            if (registerOwnWindow) registerOwnWindow(window);
        };
        dependencies.unregisterOwnWindow = [this](std::uint32_t window) {
            unregistered.push_back(window);
            if (unregisterOwnWindow) unregisterOwnWindow(window);
        };
        // The harness keeps its own share of each sidebar, so a test can count how many were made
        // and inspect one that the coordinator has already released.
        dependencies.makeSidebar = [this](std::function<void()> openSettings, std::function<void()> copySummary,
                                          std::function<void()> quit) {
            auto made = std::make_shared<FakeSidebar>(log, std::move(openSettings), std::move(copySummary), std::move(quit));
            sidebars.push_back(made);
            return made;
        };
        dependencies.switcher.viewController = world.makeDependencies();
        dependencies.switcher.ownApplication = application;
        dependencies.switcher.showFeedback = [](const std::string&, const std::string&) {};
        dependencies.settings = settingsWorld.services();
        // Must follow the assignment above, which fills the whole struct and would overwrite this
        // centre.
        dependencies.settings.notificationCenter = world.center;
        // Fixed answers: access is granted, requests succeed and the login item is not registered.
        // For another answer a test can call dependencies() itself and change the result.
        dependencies.onboarding.isAccessibilityTrusted = [] { return true; };
        dependencies.onboarding.requestAccessibility = [](bool) { return true; };
        dependencies.onboarding.openAccessibilitySettings = [] { return true; };
        dependencies.onboarding.openLoginItemsSettings = [] { return true; };
        dependencies.onboarding.loginItemStatus = [] { return LaunchAtLoginSystemStatus::notRegistered; };
        dependencies.diagnostics.executor = world.executor;
        dependencies.diagnostics.capture = capture;
        dependencies.diagnostics.notificationCenter = world.center;
        dependencies.diagnostics.alerts = alerts;
        dependencies.diagnostics.clipboard = clipboard;
        // Any asset name yields a pixmap of the wanted size. Its pixels are uninitialised, so only
        // the size can be relied on.
        dependencies.assets = [](const QString&, QSize size) -> std::optional<QPixmap> { return QPixmap(size); };
        dependencies.clipboard = clipboard;
        dependencies.alerts = alerts;
        dependencies.urlOpener = urlOpener;
        return dependencies;
    }
    // The coordinator is destroyed before the world settles, so what still runs there finds the
    // coordinator gone but the fakes and the log alive.
    ~WindowCoordinatorHarness() {
        coordinator.reset();
        world.settle();
    }

    // The cast is unchecked; it holds because makeSidebar above makes nothing but FakeSidebar.
    // Call make first, or the coordinator is null.
    FakeSidebar& sidebar() { return static_cast<FakeSidebar&>(coordinator->sidebarPanel()); }

    // Stays first: the hub and the capture below read the executor and centre from it while they
    // are initialised.
    SwitcherControllerHarness world{false};
    settings_window_test_support::SettingsWorld settingsWorld;
    CallLog log;
    // Declared above capture, which is given its address and must not be created before it.
    WindowQueryDiagnostics hub{world.executor->clock()};
    std::shared_ptr<DiagnosticCaptureController> capture =
        DiagnosticCaptureController::create({world.executor, nullptr, world.center, nullptr, &hub});
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<RecordingUrlOpener> urlOpener = std::make_shared<RecordingUrlOpener>();
    std::vector<std::shared_ptr<FakeSidebar>> sidebars;
    // Also told every window registered and unregistered, when set.
    std::function<void(std::uint32_t)> registerOwnWindow;
    std::function<void(std::uint32_t)> unregisterOwnWindow;
    std::vector<std::uint32_t> registered;
    std::vector<std::uint32_t> unregistered;
    std::string diagnosticsText = "Vindrel diagnostics";
    int startUsingCalls = 0;
    int sessionCancels = 0;
    int quitCalls = 0;
    std::unique_ptr<ApplicationWindowCoordinator> coordinator;
};

}  // namespace vindrel::qt_test_support
