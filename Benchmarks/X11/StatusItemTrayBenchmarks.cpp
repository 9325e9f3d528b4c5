/*
 * Measures how long a status icon takes to appear in the tray of the shared X11 test display. The
 * display check and Qt's start come before the loop and stay out of the figure. Each round then
 * builds one icon, waits for it to show and takes it down again, so rounds never overlap.
 */
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <chrono>
#include <memory>
#include <unistd.h>

#include "QtX11/QtX11TestSupport.hpp"
#include "VindrelApp/AppLifecycle/StatusItemController.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestEnvironment.hpp"
#include "X11/X11TestTray.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// Qt on the shared display, which has a trayer; made once, on first use, and never destroyed (Qt's own clean-up at
// exit runs after other statics of Qt are gone).
std::string trayDisplay() {
    // The outcome is cached even when it is the empty string, so one failed check makes every
    // later call report no display.
    static const std::string display = [] {
        const auto& environment = X11TestEnvironment::shared();
        if (!environment.error.empty() || !environment.state.isAvailable()) return std::string();
        if (!X11TestEnvironment::sharedTray().tray) return std::string();
        useXcbPlatform(environment.state.display);
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of the lambda.
        static int argc = 1;
        static char name[] = "VindrelX11Benchmarks";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        return environment.state.display;
    }();
    return display;
}

bool embedded(X11TestConnection& x11) { return !X11TestTray::iconsOf(x11, getpid()).empty(); }

// From the tray icon's creation (the first configure) until trayer has embedded it.
void BM_TrayIconEmbed(benchmark::State& state) {
    const std::string display = trayDisplay();
    if (display.empty()) {
        state.SkipWithError("no test display with a tray");
        return;
    }
    X11TestConnection x11(display);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto controller = std::make_unique<StatusItemController>(
            StatusItemController::Dependencies{std::make_shared<ManualExecutor>(), {}, [](const std::string&, const std::string&) {}});
        controller->configure(AppSettings::defaults(), false, true, false, WindowEngineStatus::ready(), {});
        const bool done = waitUntil(x11, [&] { return embedded(x11); });
        // The time is taken before the icon is removed, so teardown does not count.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        controller.reset();
        // Waiting for the old icon to go matters: otherwise the next round could find it still
        // embedded and stop its clock at once.
        if (!done || !waitUntil(x11, [&] { return !embedded(x11); })) {
            state.SkipWithError("the icon did not come or go in time");
            break;
        }
    }
}
BENCHMARK(BM_TrayIconEmbed)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
