/*
 * Runs the registry service in simulated time: its workers run inline on the caller, and the clock
 * moves when advance steps it, so no benchmark waits for real seconds. The constructor opens the
 * windows, then starts the service that makeService wires to the world; run drives a coroutine to
 * its end through advance. The log sink and the callback bridge are shared by the whole process,
 * so two desks must not be alive at once. The destructor takes the service down before the world
 * it borrows from.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"

namespace vindrel::benchmarks {

using test_support::SimulatedDesktop;
using test_support::SimulatedWorld;

class NullSink final : public LogSink {
public:
    void write(LogLevel, std::string_view, std::string_view, std::string_view) override {}
};

// The registry service, ready, over a simulated desktop of 50 applications with 20 windows each, on the
// manual clock with the world's stepped Accessibility executors; the first window is focused.
struct ServiceDesk {
    // Declared first and so destroyed last: the service holds pointers to this world's executors.
    SimulatedWorld world;
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("vindrel-service-bench-" + std::to_string(::getpid()));
    SerialWorker writer{"ServiceBenchWriter", SerialWorker::Mode::inlineOnCaller};
    std::shared_ptr<SerialWorker> inventoryWorker =
        std::make_shared<SerialWorker>("Vindrel.WindowServerInventory", SerialWorker::Mode::inlineOnCaller);
    // Read before the constructor's body replaces the sink, so the destructor can put the old one
    // back.
    std::shared_ptr<LogSink> previousSink = Logger::sink();
    std::shared_ptr<WindowRegistryService> service;

    // Wraps an object the desk's world owns in a shared_ptr whose deleter does nothing. The object
    // must outlive every copy of the pointer.
    template <class T>
    static std::shared_ptr<T> borrowed(T& object) {
        return std::shared_ptr<T>(&object, [](T*) {});
    }

    // `startService` false: the windows exist, the service is left to be made (and started) by the caller.
    explicit ServiceDesk(int applications = 50, int windowsEach = 20, bool startService = true) {
        Logger::setSink(std::make_shared<NullSink>());
        WindowServerCallbackBridge::shared().resetForTesting();
        auto& desktop = world.desktop();
        std::uint32_t first = 0;
        for (int app = 0; app < applications; ++app) {
            SimulatedDesktop::Process process;
            process.pid = 100 + app;
            process.bundleIdentifier = "org.example.App" + std::to_string(app);
            process.localizedName = "App " + std::to_string(app);
            desktop.launch(process);
            for (int index = 0; index < windowsEach; ++index) {
                SimulatedDesktop::Window window;
                window.pid = process.pid;
                window.title = "Document " + std::to_string(index);
                const auto number = desktop.openWindow(window);
                // Zero means that no window has been opened yet, so this keeps the number of the
                // first one.
                if (first == 0) first = number;
            }
        }
        if (!startService) return;
        service = makeService();
        service->start();
        // The first two simulated seconds let the start-up work run before the focus changes; the
        // next two let the service take in the change.
        advance(2.0);
        desktop.focus(first);
        advance(2.0);
    }

    // A registry service over the desktop, not started.
    std::shared_ptr<WindowRegistryService> makeService() {
        WindowRegistryService::Dependencies dependencies;
        dependencies.interfaces = world.interfaces();
        dependencies.executor = borrowed<MainExecutor>(world.executor());
        dependencies.paths = ApplicationPaths(folder);
        dependencies.ownProcessIdentifier = 1;
        dependencies.persistenceWorker = &writer;
        dependencies.notificationCenter = NotificationCenter::create();
        dependencies.activationExecutor = borrowed(world.axExecutor("Vindrel.AXActivation"));
        dependencies.focusExecutor = borrowed(world.axExecutor("Vindrel.AXFocus"));
        dependencies.isTrusted = [] { return true; };
        dependencies.creationInstall = [](std::int32_t, std::function<void()>) { return noSubscription(); };
        auto loader = dependencies.interfaces.windowServerLoader;
        // The loader is captured by value because dependencies is moved away below. Capturing this
        // ties the service to the desk's address, so the desk must stay in place while a service
        // made here lives.
        dependencies.adjustCoordinator = [this, loader](WindowServerRegistryCoordinator::Dependencies& coordinator) {
            coordinator.clientFactory = [this, loader]() -> std::shared_ptr<WindowServerProviding> {
                return std::make_shared<WindowServerClient>(*loader, WindowServerClient::Options{}, world.clock());
            };
            coordinator.inventoryWorker = inventoryWorker;
            coordinator.executors = {&world.axExecutor("Vindrel.AXMetadata"), &world.axExecutor("Vindrel.AXLivenessMetadata"),
                                     &world.axExecutor("Vindrel.AXTitles"),
                                     &world.axExecutor("Vindrel.AXTitleSubscriptions"),
                                     &world.axExecutor("Vindrel.AXLiveness")};
        };
        return WindowRegistryService::make(std::move(dependencies));
    }
    // The order matters. Work queued by stop() runs while the service still exists, and the second
    // settle runs what its destruction queued. The old sink comes back last, so the shutdown's log
    // lines are dropped too. The error code keeps a failed removal from throwing out of the
    // destructor.
    ~ServiceDesk() {
        if (service) service->stop();
        world.settle();
        service.reset();
        world.settle();
        WindowServerCallbackBridge::shared().resetForTesting();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        Logger::setSink(previousSink);
    }

    static Task<RegistryWindowCreationObserver::SubscriptionRef> noSubscription() { co_return nullptr; }

    // Steps from one due time to the next instead of jumping to the target, so work that is
    // scheduled on the way also runs at its own time. From 10.0, advance(2.0) with a timer at 10.5
    // that sets another for 11.5 stops at 10.5, 11.5 and 12.0. A timer due exactly at the target
    // still runs, and an overdue one advances the clock by 0, not backwards.
    void advance(TimeInterval seconds) {
        const TimeInterval target = world.clock().now() + seconds;
        world.settle();
        while (auto next = world.executor().nextDueTime()) {
            if (*next > target) break;
            world.executor().advance(std::max<TimeInterval>(*next - world.clock().now(), 0));
            world.settle();
        }
        world.executor().advance(std::max<TimeInterval>(target - world.clock().now(), 0));
        world.settle();
    }

    // Gives the task at most 100 steps of 0.005, half a simulated second, and returns nullopt if
    // it has not finished by then.
    template <class T>
    std::optional<T> run(Task<T> task) {
        auto handle = spawn(world.executor(), std::move(task));
        world.settle();
        for (int step = 0; !handle.isFinished() && step < 100; ++step) advance(0.005);
        if (!handle.isFinished()) return std::nullopt;
        return *handle.value();
    }
};

}  // namespace vindrel::benchmarks
