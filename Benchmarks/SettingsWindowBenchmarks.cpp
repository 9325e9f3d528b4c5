/*
 * Times the settings window from its construction to a saved change. SettingsBenchmarkWorld
 * supplies a settings file in a temporary folder, a repository over it and a notification centre,
 * and the controller gets the same centre through services(). That shared centre lets the toggle
 * benchmark count the notifications its clicks cause.
 */
#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLayout>
#include <memory>
#include <string>

#include "QtBenchmarkApplication.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Settings/ApplicationBundleLookup.hpp"
#include "VindrelApp/Settings/SettingsWindowController.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelCore/Persistence/SettingsStore.hpp"

namespace {

struct SettingsBenchmarkWorld {
    // Must stay ahead of paths, which is built from it; being first, it also outlives the
    // repository that uses its files.
    QTemporaryDir folder;
    vindrel::ApplicationPaths paths{folder.path().toStdString()};
    std::shared_ptr<vindrel::NotificationCenter> center = vindrel::NotificationCenter::create();
    std::shared_ptr<vindrel::AppSettingsRepository> repository;

    SettingsBenchmarkWorld() {
        vindrel::AppSettings settings;
        settings.ignoredBundleIdentifiers = {"org.example.Editor", "org.example.Terminal"};
        settings.ignoredWindowTitlePatterns = {"Private *"};
        // Saved before the repository is made, so the file is already there for it to read.
        vindrel::SettingsStore{paths}.save(settings);
        repository = std::make_shared<vindrel::AppSettingsRepository>(vindrel::SettingsStore{paths}, center);
    }

    vindrel::SettingsWindowServices services() const {
        vindrel::SettingsWindowServices result;
        result.notificationCenter = center;
        result.applications = std::make_shared<vindrel::EmptyApplicationBundleLookup>();
        // Reports a fixed status and ignores changes, so a run leaves the login items of the
        // machine alone.
        result.loginItemAccess = {[] { return vindrel::LaunchAtLoginSystemStatus::notRegistered; }, [](bool) {}};
        result.general.isAccessibilityTrusted = [] { return true; };
        return result;
    }
};

// The first opening: the window, its toolbar and four panes built, the settings file read and shown, laid out at
// the window's size.
void BM_OpenSettingsWindowFirstTime(benchmark::State& state) {
    vindrel::benchmarks::ensureQtApplication();
    SettingsBenchmarkWorld world;
    for (auto _ : state) {
        vindrel::SettingsWindowController controller(world.repository, world.services(), {});
        // Polishing and activating the layout do by hand what Qt would otherwise put off until the
        // window is shown.
        controller.window().ensurePolished();
        controller.window().layout()->activate();
        benchmark::DoNotOptimize(controller.settingsViewController().sizeHint());
    }
}
BENCHMARK(BM_OpenSettingsWindowFirstTime)->Unit(benchmark::kMillisecond);

// A click on a check box until the file is replaced and the settings notification delivered.
void BM_ToggleSavesAndNotifies(benchmark::State& state) {
    vindrel::benchmarks::ensureQtApplication();
    SettingsBenchmarkWorld world;
    vindrel::SettingsWindowController controller(world.repository, world.services(), {});
    // Declared before the observer, whose callback holds a reference to it.
    int delivered = 0;
    vindrel::NotificationObserverToken observer = world.center->addObserver(
        std::string(vindrel::NotificationName::vindrelSettingsDidChange), nullptr,
        [&delivered](const vindrel::Notification&) { ++delivered; });
    QCheckBox& developerMode = controller.settingsViewController().generalPane().developerModeButton();
    for (auto _ : state) {
        // Each click flips the box, so every iteration has a changed value to save.
        developerMode.click();
        benchmark::DoNotOptimize(delivered);
    }
    // No event loop runs here, so each notification must arrive within its click. After 1000
    // iterations the count must be 1000; a missing or a doubled one turns the result into an
    // error.
    if (delivered != static_cast<int>(state.iterations())) state.SkipWithError("a toggle did not notify once");
}
BENCHMARK(BM_ToggleSavesAndNotifies)->Unit(benchmark::kMillisecond);

}  // namespace
