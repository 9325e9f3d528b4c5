/*
 * Builds a window switcher controller on test doubles and lets a test decide when time passes and
 * when queued work runs. The constructor gives the registry an empty ready list, creates the
 * controller from makeDependencies() and lays its root view out in host. The controller and the
 * test share the doubles through shared pointers, so a test scripts input on a member and reads
 * the effect from the same member. Queued work waits until settle() steps the three manual workers
 * and the executor. A test that needs other dependencies passes false, changes what
 * makeDependencies() returns and assigns controller itself.
 */
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "Support/SwitcherFixtures.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPhoneticIndexWorker.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherViewController.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Support/SystemBeep.hpp"
#include "VindrelPlatformTests/Support/FakeWorkspace.hpp"

namespace vindrel::qt_test_support {

// Clipboard and primary selection of a test.
class ScriptedPasteboard final : public Pasteboard {
public:
    // Both texts are unset until a test assigns them, so plainText() returns nullopt by default.
    std::optional<std::string> clipboard;
    std::optional<std::string> selection;
    std::optional<std::string> plainText(PasteboardSource source) override {
        return source == PasteboardSource::clipboard ? clipboard : selection;
    }
};

class CountingBeep final : public SystemBeep {
public:
    int beeps = 0;
    void beep() override { ++beeps; }
};

// The switcher's view controller over the scripted registry on the manual clock, its workers stepped by hand,
// its root view in a host window of its own (hidden until a test shows it).
struct SwitcherControllerHarness {
    static constexpr std::int32_t ownPid = 900;

    // Without a controller when a test builds its own over `makeDependencies()`.
    explicit SwitcherControllerHarness(bool buildController = true) {
        registry->snapshot = test_support::readySnapshot({});
        if (!buildController) return;
        // makeDependencies() hands over copies of the shared pointers, so what a test later sets
        // on a double reaches the controller too.
        controller = std::make_unique<WindowSwitcherViewController>(settings, registry, makeDependencies());
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the view to the layout makes host its Qt parent, which is why the destructor has
        // to mind the order.
        layout->addWidget(&controller->view());
        host.resize(560, 420);
    }

    WindowSwitcherViewController::Dependencies makeDependencies() {
        WindowSwitcherViewController::Dependencies dependencies;
        dependencies.executor = executor;
        dependencies.workspace = workspace;
        dependencies.ownProcessIdentifier = ownPid;
        dependencies.keyWindowTitle = [] { return std::optional<std::string>(); };
        // Reads the member on each call, so a test may change mouseDisplay after the controller
        // exists. The captured this requires the harness to outlive the dependencies.
        dependencies.mouseDisplayID = [this](const std::vector<DisplayInfo>&) { return mouseDisplay; };
        dependencies.openAccessibilitySettings = [this] {
            ++openerCalls;
            return openerResult;
        };
        dependencies.pasteboard = pasteboard;
        dependencies.alerts = alerts;
        dependencies.beep = beep;
        dependencies.host = HostPlatformDescription{"Debian GNU/Linux", "Debian GNU/Linux 12", "X11/EWMH"};
        WindowActivationCoordinator::Operations operations;
        operations.frontmostProcessIdentifier = [] { return std::optional<std::int32_t>(100); };
        operations.sleep = [](WindowActivationCoordinator::Duration duration) {
            return sleepOn(WindowActivationRetryPolicy::seconds(duration));
        };
        // Uptime and date both come from the executor's manual clock, so they advance together and
        // not with real time.
        operations.uptime = [this] { return executor->clock().now(); };
        operations.date = [this] { return executor->clock().date(); };
        operations.activateOwnWindow = [](const WindowItem&) { return std::optional<WindowActivationResult>(); };
        dependencies.activationOperations = operations;
        dependencies.preloadWorker = preloadWorker;
        dependencies.persistenceWorker = persistenceWorker;
        dependencies.phoneticWorker = phoneticWorker;
        dependencies.notificationCenter = center;
        dependencies.showFeedback = [](const std::string&, const std::string&) {};
        return dependencies;
    }
    // Members are destroyed in reverse order of declaration, so host goes next and the doubles
    // declared above it outlive both.
    ~SwitcherControllerHarness() {
        // The host owns the root view now; the controller goes first, then the views.
        controller.reset();
    }

    // Takes the seconds by value, so the coroutine keeps its own copy while it is suspended.
    static Task<void> sleepOn(TimeInterval seconds) {
        co_await sleepFor(seconds);
    }

    // Runs the executor and the workers until nothing is left.
    void settle() {
        // Workers run before the executor, so work that an executor task queues on a worker is
        // picked up in the next pass. The number of passes is fixed at six.
        for (int round = 0; round < 6; ++round) {
            preloadWorker->runPending();
            phoneticWorker->worker().runPending();
            persistenceWorker->runPending();
            executor->runUntilIdle();
        }
    }

    std::vector<std::string> resultTitles() const {
        std::vector<std::string> titles;
        for (const SearchResult& result : controller->resultsModel().results()) titles.push_back(result.item.title);
        return titles;
    }
    WindowSwitcherContentView& view() const { return controller->contentView(); }
    // Sends one key at a time, so typing "win" takes the field through "w" and "wi" first.
    void type(const QString& text) { QTest::keyClicks(&view().searchField(), text); }
    void publish(std::vector<WindowItem> windows) { registry->publish(test_support::readySnapshot(std::move(windows))); }

    // Declared first because the registry's initializer below reads the executor's clock, and
    // members are initialized in order of declaration.
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<test_support::ScriptedWindowListRegistry> registry =
        std::make_shared<test_support::ScriptedWindowListRegistry>(executor->clock());
    // Has to precede settings, whose store lies in the "support" folder inside it; the same goes
    // for center.
    test_support::TemporaryDirectory folder;
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::shared_ptr<AppSettingsRepository> settings =
        std::make_shared<AppSettingsRepository>(SettingsStore(ApplicationPaths(folder / "support")), center);
    std::shared_ptr<test_support::FakeWorkspace> workspace = std::make_shared<test_support::FakeWorkspace>();
    std::shared_ptr<ScriptedPasteboard> pasteboard = std::make_shared<ScriptedPasteboard>();
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<CountingBeep> beep = std::make_shared<CountingBeep>();
    std::shared_ptr<SerialWorker> preloadWorker = std::make_shared<SerialWorker>("test.preload", SerialWorker::Mode::manual);
    std::shared_ptr<SerialWorker> persistenceWorker =
        std::make_shared<SerialWorker>("test.search-memory", SerialWorker::Mode::manual);
    std::shared_ptr<SwitcherPhoneticIndexWorker> phoneticWorker =
        std::make_shared<SwitcherPhoneticIndexWorker>(SerialWorker::Mode::manual);
    std::optional<std::uint32_t> mouseDisplay;
    bool openerResult = true;
    int openerCalls = 0;
    QWidget host;
    // Declared last, so the constructor body fills it when the doubles it needs already exist.
    std::unique_ptr<WindowSwitcherViewController> controller;
};

}  // namespace vindrel::qt_test_support
