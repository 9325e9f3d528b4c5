/*
 * Times complete activation attempts by WindowRegistryActionCoordinator against a simulated
 * desktop. Setup launches one editor process, opens two windows and focuses the second; the loop
 * then activates them in turn. Each iteration opens a request, runs the main loop until the
 * attempt finishes, checks the outcome and closes the request before the next begins.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "SimulatedDesktop/SimulatedDesktop.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryActionCoordinator.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

constexpr std::int32_t editorPID = 501;

// One trusted attempt on a desktop that answers at once, with the activation executor's real threads and a
// real-time main loop: another window of the application holds focus, so every attempt resolves, selects,
// checks the selection, raises and reads focus again. The targets alternate so each attempt has work to do.
void BM_ActionCoordinatorTrustedAttempt(benchmark::State& state) {
    EventLoopExecutor executor;
    auto desktop = std::make_shared<SimulatedDesktop>(executor);
    SimulatedDesktop::Process editor;
    editor.pid = editorPID;
    editor.bundleIdentifier = "org.example.Editor";
    editor.localizedName = "Editor";
    desktop->launch(editor);
    const SystemInterfaces system = desktop->interfaces();
    const auto application = system.workspace->runningApplication(editorPID);
    RegistryFocusIdentities identities;
    std::array<WindowItem, 2> items;
    for (std::size_t index = 0; index < items.size(); ++index) {
        SimulatedDesktop::Window window;
        // Index 0 becomes window 5 and index 1 window 6.
        window.number = static_cast<std::uint32_t>(5 + index);
        window.pid = editorPID;
        window.title = "Document";
        desktop->openWindow(window);
        WindowItem& item = items[index];
        item.identity.processIdentifier = editorPID;
        item.identity.bundleIdentifier = editor.bundleIdentifier;
        // Uses the launch date the desktop itself reports, so the identity refers to the same
        // process instance; the editor must therefore be launched before this lookup.
        item.identity.processInstanceID = ProcessInstanceID(editor.bundleIdentifier, editorPID, application->launchDate);
        item.identity.windowNumber = window.number;
        item.applicationName = "Editor";
        item.isOnCurrentSpace = true;
        identities[window.number] = item.identity;
    }
    // The first target is window 5, so focus has to start on window 6 for that attempt to have
    // work to do.
    desktop->focus(6);

    WindowRegistryActionCoordinator coordinator(
        WindowRegistryActionCoordinator::Services{system.accessibility, system.workspace, system.windowList, nullptr,
                                                  [] { return true; }, nullptr},
        NativeWindowIDProvider({}, false, *system.accessibility), RegistryProcessAccess(system.workspace),
        WindowRegistryActionCoordinator::makeAccessibilityExecutor(), executor);
    WindowActivationRequests requests(executor.clock());
    const WindowRegistryActionCoordinator::FocusIdentities focusIdentities = [&identities] { return identities; };

    std::size_t next = 0;
    for (auto _ : state) {
        const auto request = requests.begin(items[next]);
        auto handle = spawn(executor, coordinator.activateWindow(request, nullptr, focusIdentities, {}, {}, {}));
        // Returns once the attempt is finished; the limit keeps a stuck one from hanging the run.
        executor.runUntil([&handle] { return handle.isFinished(); }, 1.0);
        const auto result = handle.value();
        // A failed attempt, or one that never raised the window, would time a different path, so
        // the run is reported as an error. SkipWithError does not leave the loop by itself, hence
        // the break.
        if (!result || !result->success || !result->raisedWindow) {
            state.SkipWithError("the attempt left the common path");
            break;
        }
        requests.finish(request);
        next = 1 - next;
        // Emptied each time so that the log does not grow with the iteration count.
        desktop->clearLog();
    }
}
// Wall-clock time is used because part of the work happens on the executor's threads, which the
// main thread's CPU time would miss.
BENCHMARK(BM_ActionCoordinatorTrustedAttempt)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
