#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "HoldReleaseWatch.hpp"
#include "QtBenchmarkApplication.hpp"
#include "RealisticWindows.hpp"
#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SearchCommandField.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPhoneticIndexWorker.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherPanelController.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherViewController.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"

namespace {

using namespace vindrel;
using benchmarks::ensureQtApplication;

constexpr int windowCount = 1000;

// The switcher's view controller over a registry publishing 1,000 realistic windows, its panel shown in a
// host window 560 by 600, its workers stepped by hand so nothing runs behind the measurement.
// The application object exists before any member widget.
struct WithQtApplication {
    WithQtApplication() { ensureQtApplication(); }
};

struct HubFixture : WithQtApplication {
    // Without a view controller when a benchmark builds its own over `dependencies()`.
    explicit HubFixture(bool withController = true) {
        std::filesystem::create_directories(folder);
        const benchmarks::RegistryWindows windows = benchmarks::realisticRegistryWindows(windowCount);
        WindowIndexSnapshot snapshot = benchmarks::switcherInputFor(windows).snapshot;
        registry->publish(snapshot);
        if (!withController) return;
        controller = std::make_unique<WindowSwitcherViewController>(settings, registry, dependencies());
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&controller->view());
        host.resize(560, 600);
        host.show();
        controller->resultsModel().setSettings(everyDesktop());
    }

    static AppSettings everyDesktop() {
        AppSettings settings = AppSettings::defaults();
        settings.switcherDesktopScope = SwitcherDesktopScope::allDesktops;
        return settings;
    }

    WindowSwitcherViewController::Dependencies dependencies() const {
        WindowSwitcherViewController::Dependencies dependencies;
        dependencies.executor = executor;
        dependencies.ownProcessIdentifier = 1;
        dependencies.keyWindowTitle = [] { return std::optional<std::string>(); };
        dependencies.host = HostPlatformDescription{"Linux", "Linux", "X11/EWMH"};
        dependencies.preloadWorker = std::make_shared<SerialWorker>("bench.preload", SerialWorker::Mode::manual);
        dependencies.persistenceWorker = std::make_shared<SerialWorker>("bench.memory", SerialWorker::Mode::manual);
        dependencies.phoneticWorker = std::make_shared<SwitcherPhoneticIndexWorker>(SerialWorker::Mode::manual);
        return dependencies;
    }
    ~HubFixture() {
        controller.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vindrel-hub-bench-" + std::to_string(::getpid()));
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<test_support::ScriptedWindowListRegistry> registry =
        std::make_shared<test_support::ScriptedWindowListRegistry>(executor->clock());
    std::shared_ptr<AppSettingsRepository> settings = std::make_shared<AppSettingsRepository>(
        SettingsStore(ApplicationPaths(folder)), NotificationCenter::create());
    QWidget host;
    std::unique_ptr<WindowSwitcherViewController> controller;
};

// The search panel shown over the 1,000 windows, typed into as a user types: the field's text changes, the
// windows are searched, the model and the visible rows follow, and the panel is rendered.
struct TypingPanel {
    TypingPanel() {
        controller.refreshAndFocus(WindowSwitcherMode::search());
        controller.prepareForPresentation();
        image = QImage(root.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void render() {
        root.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    void type(const QString& text) {
        field.setText(text);
        controller.controlTextDidChange();
        render();
    }
    double resultCount() const { return static_cast<double>(controller.resultsModel().results().size()); }

    HubFixture fixture;
    WindowSwitcherViewController& controller = *fixture.controller;
    PanelSurfaceView& root = controller.view();
    SearchCommandField& field = controller.contentView().searchField();
    QImage image;
};

// One keystroke, alternating between two queries so each iteration changes the results.
void BM_SwitcherKeystrokeToRenderedPanel(benchmark::State& state) {
    TypingPanel panel;
    const QString queries[] = {QStringLiteral("te"), QStringLiteral("ter")};
    std::size_t typed = 0;
    for (auto _ : state) panel.type(queries[typed++ % 2]);
    state.counters["results"] = panel.resultCount();
}
BENCHMARK(BM_SwitcherKeystrokeToRenderedPanel)->Unit(benchmark::kMillisecond);

// Typing as a user begins: the first letter into the empty field (the list turns from recency to ranking), and a
// further letter of the word (the ranking narrows). The field is set back between iterations without timing. The
// floor beside them is the panel rendered with nothing changed.
void typeRendered(benchmark::State& state, const QString& before, const QString& after) {
    TypingPanel panel;
    panel.type(before);
    for (auto _ : state) {
        panel.type(after);
        state.PauseTiming();
        panel.type(before);
        state.ResumeTiming();
    }
    state.counters["results"] = panel.resultCount();
}

void BM_SwitcherFirstLetterToRenderedPanel(benchmark::State& state) { typeRendered(state, QString(), QStringLiteral("t")); }
BENCHMARK(BM_SwitcherFirstLetterToRenderedPanel)->Unit(benchmark::kMillisecond);

void BM_SwitcherFurtherLetterToRenderedPanel(benchmark::State& state) {
    typeRendered(state, QStringLiteral("te"), QStringLiteral("ter"));
}
BENCHMARK(BM_SwitcherFurtherLetterToRenderedPanel)->Unit(benchmark::kMillisecond);

void BM_SwitcherRenderedPanelFloor(benchmark::State& state) {
    TypingPanel panel;
    for (auto _ : state) panel.render();
}
BENCHMARK(BM_SwitcherRenderedPanelFloor)->Unit(benchmark::kMillisecond);

// Entering a mode over 1,000 windows: a registry session opens, the list is filtered, ranked and shown. The
// dismissal between presentations is not measured.
void presentRepeatedly(benchmark::State& state, const WindowSwitcherMode& mode) {
    HubFixture fixture;
    WindowSwitcherViewController& controller = *fixture.controller;
    controller.refreshAndFocus(mode);
    controller.prepareForDismissal();
    for (auto _ : state) {
        controller.refreshAndFocus(mode);
        state.PauseTiming();
        controller.prepareForDismissal();
        state.ResumeTiming();
    }
    state.counters["results"] = static_cast<double>(controller.resultsModel().results().size());
}

void BM_SwitcherRefreshAndFocusSearch(benchmark::State& state) { presentRepeatedly(state, WindowSwitcherMode::search()); }
BENCHMARK(BM_SwitcherRefreshAndFocusSearch)->Unit(benchmark::kMillisecond);

void BM_SwitcherRefreshAndFocusRecentHold(benchmark::State& state) {
    presentRepeatedly(state, WindowSwitcherMode::recentHold(RecentPanelScope::allWindows(std::nullopt)));
}
BENCHMARK(BM_SwitcherRefreshAndFocusRecentHold)->Unit(benchmark::kMillisecond);

// The switcher's panel over the same 1,000 windows, its window shown offscreen. A presentation is measured up
// to the result table's first draw, which the panel forces by repainting the window; the hide between
// presentations is not measured.
struct PanelFixture {
    PanelFixture() {
        WindowSwitcherPanelController::Dependencies dependencies;
        dependencies.viewController = hub.dependencies();
        dependencies.showFeedback = [](const std::string&, const std::string&) {};
        panel = std::make_unique<WindowSwitcherPanelController>(hub.settings, hub.registry, [] {}, [] {},
                                                                std::move(dependencies));
        panel->switcherViewController().resultsModel().setSettings(HubFixture::everyDesktop());
    }
    ~PanelFixture() {
        panel.reset();
        hub.executor->runUntilIdle();
    }

    // Presents, then draws the window; true when the table drew.
    template <class Present>
    bool presentToFirstDraw(Present&& present) {
        present();
        // The window is exposed through the event loop; the draw follows in the same turn.
        QCoreApplication::processEvents();
        WindowResultTableView& table = panel->switcherViewController().contentView().tableView();
        if (table.hasNextDraw()) table.viewport()->repaint();
        return !table.hasNextDraw();
    }

    HubFixture hub{false};
    std::unique_ptr<WindowSwitcherPanelController> panel;
};

void BM_SwitcherPanelShowSearchToFirstTableDraw(benchmark::State& state) {
    PanelFixture fixture;
    WindowSwitcherPanelController& panel = *fixture.panel;
    bool drew = true;
    for (auto _ : state) {
        drew = fixture.presentToFirstDraw([&] { panel.showSearch(); }) && drew;
        state.PauseTiming();
        panel.hidePanel();
        fixture.hub.executor->runUntilIdle();
        state.ResumeTiming();
    }
    if (!drew) state.SkipWithError("the result table did not draw");
}
BENCHMARK(BM_SwitcherPanelShowSearchToFirstTableDraw)->Unit(benchmark::kMillisecond);

void BM_SwitcherPanelPresentPreparedHoldToFirstTableDraw(benchmark::State& state) {
    PanelFixture fixture;
    WindowSwitcherPanelController& panel = *fixture.panel;
    const RecentPanelScope scope = RecentPanelScope::allWindows(std::nullopt);
    bool drew = true;
    for (auto _ : state) {
        state.PauseTiming();
        panel.prepareRecentHold(scope);
        state.ResumeTiming();
        drew = fixture.presentToFirstDraw([&] { panel.presentPreparedRecentHold(); }) && drew;
        state.PauseTiming();
        panel.hidePanel();
        fixture.hub.executor->runUntilIdle();
        state.ResumeTiming();
    }
    if (!drew) state.SkipWithError("the result table did not draw");
}
BENCHMARK(BM_SwitcherPanelPresentPreparedHoldToFirstTableDraw)->Unit(benchmark::kMillisecond);

void BM_SwitcherPanelPrepareRecentHold(benchmark::State& state) {
    PanelFixture fixture;
    WindowSwitcherPanelController& panel = *fixture.panel;
    const RecentPanelScope scope = RecentPanelScope::allWindows(std::nullopt);
    for (auto _ : state) {
        panel.prepareRecentHold(scope);
        state.PauseTiming();
        panel.hidePanel();
        fixture.hub.executor->runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["results"] = static_cast<double>(panel.switcherViewController().resultsModel().results().size());
}
BENCHMARK(BM_SwitcherPanelPrepareRecentHold)->Unit(benchmark::kMillisecond);

// One hold-to-switch press on the main thread, from the shortcut's arrival to the start of the hidden preparation
// (the presentation delay counts from there): the gesture, its release watch and session keys, the diagnostics
// hold, the preparation's tasks and the input watch, over the real panel and the 1,000 windows. The preparation
// itself runs later and is not measured; the stop between presses is not measured either.
void BM_HoldPressToPreparationStart(benchmark::State& state) {
    PanelFixture fixture;
    ManualExecutor& executor = *fixture.hub.executor;
    auto timeline = std::make_shared<ModifierReleaseTimeline>();
    timeline->resetPreviousFlags(KeyboardModifierFlags::command);
    auto router = GlobalKeyboardEventRouter::create({nullptr, timeline});
    auto delivery = GlobalHotkeyInputDelivery::create(executor);
    RecentHoldSwitchCoordinator::Dependencies dependencies;
    dependencies.settingsRepository = fixture.hub.settings;
    dependencies.router = router;
    dependencies.delivery = delivery;
    dependencies.preparationInputMonitor = RecentHoldPreparationInputMonitor::make(
        [] { return std::optional<std::int32_t>(2); }, 1,
        [](RecentHoldPreparationInputMonitor::InputHandler) { return RecentHoldPreparationInputMonitor::StopObserving([] {}); });
    dependencies.makeReleaseMonitor = test_support::releaseWatchWithoutTap(executor, delivery);
    auto coordinator = RecentHoldSwitchCoordinator::make(executor, std::move(dependencies));
    const std::shared_ptr<RecentHoldControlling> panel(fixture.panel.get(), [](RecentHoldControlling*) {});
    const RecentPanelScope scope = RecentPanelScope::allWindows(std::nullopt);
    bool started = true;
    for (auto _ : state) {
        coordinator->beginOrAdvance(panel, 1, scope, timeline->context(executor.clock().now()), std::nullopt);
        state.PauseTiming();
        started = coordinator->phase() == RecentHoldSwitchCoordinator::Phase::preparing && started;
        coordinator->stop(false);
        executor.runUntilIdle();
        state.ResumeTiming();
    }
    if (!started) state.SkipWithError("a press did not start the preparation");
}
BENCHMARK(BM_HoldPressToPreparationStart)->Unit(benchmark::kMicrosecond);

}  // namespace
