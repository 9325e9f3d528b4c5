/*
 * Builds the whole registry service over the simulated desktop and keeps hold of the coordinator
 * made inside it, so a test can drive the service from outside and still check the engine. The
 * constructor launches two processes, fills in the dependencies and hooks into assembly to capture
 * the coordinator. Settling and advancing use the coordinator harness's functions with a hold flag
 * of their own. Once the engine is ready, tests read items, logs and inventory counts, or run
 * tasks to their end on the manual clock.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelPlatformTests/Support/RegistryCoordinatorHarness.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"

namespace vindrel::test_support {

// The registry service built with every real piece over the simulated desktop and the manual clock; the
// Accessibility executors are the world's stepped ones and the inventory worker is stepped. Applications 10
// ("Editor") and 20 ("Viewer") run; the test opens windows. `adjust` may change the wiring before building;
// `substitute`, when given, stands in for the registry coordinator the service reaches (it gets the real one),
// and `actions` for the action coordinator.
struct RegistryServiceHarness {
    static constexpr std::int32_t editor = 10;
    static constexpr std::int32_t viewer = 20;

    // Has to outlive the service and the coordinator, which hold pointers into it that do not own
    // anything; being declared first, it is destroyed last.
    SimulatedWorld world;
    SimulatedDesktop& desktop = world.desktop();
    TemporaryDirectory folder;
    SerialWorker writer{"RegistryServiceTestWriter", SerialWorker::Mode::inlineOnCaller};
    std::shared_ptr<SerialWorker> inventoryWorker =
        std::make_shared<SerialWorker>("Vindrel.WindowServerInventory", SerialWorker::Mode::manual);
    RegistryActivationTraceSwitches traceSwitches{};
    ScopedLogCapture logs;
    std::vector<std::shared_ptr<CountingClient>> clients;
    // Pids of processes whose creation observer was installed, in order.
    std::vector<std::int32_t> creationInstalls;
    // Entries line up with creationInstalls, as both grow in the same call. A test calls one to
    // play the change notice of the process at the same index.
    std::vector<std::function<void()>> creationCallbacks;
    std::shared_ptr<WindowServerRegistryCoordinator> realCoordinator;
    std::shared_ptr<WindowRegistryService> service;

    using Substitute =
        std::function<std::shared_ptr<WindowServerRegistryCoordinating>(std::shared_ptr<WindowServerRegistryCoordinator>)>;

    // The deleter does nothing, so the world stays the owner and holding such a pointer does not
    // keep the object alive.
    template <class T>
    static std::shared_ptr<T> borrowed(T& object) {
        // A real control block, so weak references to it stay valid while the world lives.
        return std::shared_ptr<T>(&object, [](T*) {});
    }

    explicit RegistryServiceHarness(std::function<void(WindowRegistryService::Dependencies&)> adjust = {},
                                    Substitute substitute = {},
                                    std::shared_ptr<WindowRegistryActionCoordinating> actions = nullptr) {
        WindowServerCallbackBridge::shared().resetForTesting();
        for (auto [pid, bundle, name] : {std::tuple{editor, "org.example.Editor", "Editor"},
                                         std::tuple{viewer, "org.example.Viewer", "Viewer"}}) {
            SimulatedDesktop::Process process;
            process.pid = pid;
            process.bundleIdentifier = bundle;
            process.localizedName = name;
            desktop.launch(process);
        }
        WindowRegistryService::Dependencies dependencies;
        dependencies.interfaces = world.interfaces();
        dependencies.executor = borrowed<MainExecutor>(world.executor());
        dependencies.paths = ApplicationPaths(folder / "support");
        dependencies.ownProcessIdentifier = 1;
        dependencies.persistenceWorker = &writer;
        dependencies.notificationCenter = NotificationCenter::create();
        dependencies.uuidGenerator = sequentialUuidGenerator(1u << 20);
        dependencies.activationExecutor = borrowed(world.axExecutor("Vindrel.AXActivation"));
        dependencies.focusExecutor = borrowed(world.axExecutor("Vindrel.AXFocus"));
        dependencies.isTrusted = [] { return true; };
        dependencies.traceSwitches = &traceSwitches;
        // Not a coroutine itself: it records the call at once and returns the task of a static
        // coroutine, so the records are there before the task is awaited and no coroutine frame
        // refers to this closure.
        dependencies.creationInstall = [this](std::int32_t pid, std::function<void()> changed)
            -> Task<RegistryWindowCreationObserver::SubscriptionRef> {
            creationInstalls.push_back(pid);
            creationCallbacks.push_back(std::move(changed));
            return readySubscription();
        };
        auto loader = dependencies.interfaces.windowServerLoader;
        // Carries the counting client, the stepped worker and the stepped executors into the
        // coordinator that the service builds.
        dependencies.adjustCoordinator = [this, loader](WindowServerRegistryCoordinator::Dependencies& coordinator) {
            coordinator.clientFactory = [this, loader]() -> std::shared_ptr<WindowServerProviding> {
                auto client = std::make_shared<CountingClient>(
                    std::make_shared<WindowServerClient>(*loader, WindowServerClient::Options{}, world.clock()));
                clients.push_back(client);
                return client;
            };
            coordinator.inventoryWorker = inventoryWorker;
            coordinator.executors = {&world.axExecutor("Vindrel.AXMetadata"), &world.axExecutor("Vindrel.AXLivenessMetadata"),
                                     &world.axExecutor("Vindrel.AXTitles"),
                                     &world.axExecutor("Vindrel.AXTitleSubscriptions"),
                                     &world.axExecutor("Vindrel.AXLiveness")};
            coordinator.host = {"TestOS", "TestOS 7 (test)", "X11/EWMH"};
        };
        // Runs after all the wiring, so a test that replaces adjustCoordinator loses the counting
        // clients and stepped executors unless it calls the earlier function too.
        if (adjust) adjust(dependencies);
        WindowRegistryService::Substitutes substitutes;
        substitutes.reconciliationCoordinator = [this, substitute](const WindowRegistryService::Assembly& assembly)
            -> std::shared_ptr<WindowServerRegistryCoordinating> {
            // The real coordinator is made and kept even when a substitute takes its place in the
            // service, so lifecycle() reports on the real one in both cases.
            realCoordinator = assembly.makeReconciliationCoordinator();
            if (substitute) return substitute(realCoordinator);
            return realCoordinator;
        };
        if (actions)
            substitutes.actionCoordinator = [actions](const WindowRegistryService::Assembly&) { return actions; };
        service = WindowRegistryService::make(std::move(dependencies), std::move(substitutes));
    }

    ~RegistryServiceHarness() {
        // The service must still be set here, so a test must not reset it. It is stopped and
        // drained first, then released ahead of the harness's own reference to the coordinator.
        service->stop();
        holdWorker = false;
        settle();
        service.reset();
        realCoordinator.reset();
        settle();
        WindowServerCallbackBridge::shared().resetForTesting();
    }

    // Finishes at its first run with a subscription whose closure does nothing. Being static and
    // without parameters, it depends on no harness state while suspended.
    static Task<RegistryWindowCreationObserver::SubscriptionRef> readySubscription() {
        co_return std::make_shared<RegistryWindowCreationObserver::Subscription>([] {});
    }

    bool holdWorker = false;

    // The world has no hook to the inventory worker in this harness, so settling the world
    // directly leaves the reads queued; use this method instead.
    void settle() { settleRegistry(world, *inventoryWorker, holdWorker); }
    void advance(TimeInterval seconds) { advanceRegistry(world, *inventoryWorker, holdWorker, seconds); }

    void startReady() {
        service->start();
        advance(0.3);
        ASSERT_EQ(lifecycle(), "ready");
    }

    std::uint32_t open(std::int32_t pid, std::string title = "") {
        SimulatedDesktop::Window window;
        window.pid = pid;
        window.title = std::move(title);
        return desktop.openWindow(window);
    }

    // Inventories read by every client so far.
    int inventories() const {
        // Clients that were replaced still count, so the sum does not drop after a restart.
        // Compare it before and after a step.
        int count = 0;
        for (const auto& client : clients) count += client->inventories;
        return count;
    }
    WindowServerRegistryCoordinator& coordinator() const { return *realCoordinator; }
    std::string lifecycle() const { return coordinator().lifecycleState().description(); }
    // Reads the service's current snapshot and answers a copy, or empty when the window is not
    // listed, so it can be called before the window shows up.
    std::optional<WindowItem> item(std::uint32_t number) const {
        for (const auto& window : service->currentSnapshot().windows)
            if (window.identity.windowNumber == static_cast<std::int64_t>(number)) return window;
        return std::nullopt;
    }
    std::vector<std::string> lines(std::string_view category, const std::string& text) {
        std::vector<std::string> found;
        for (const auto& entry : logs.sink().entries())
            if (entry.category == category && entry.message.find(text) != std::string::npos) found.push_back(entry.message);
        return found;
    }

    // Runs a task to its end on the manual clock and answers its value.
    template <class T>
    T run(Task<T> task, TimeInterval budget = 5.0) {
        // Time moves in steps of 0.01 s, so the default budget of 5 s allows about 500 of them,
        // all simulated. A task that is already finished costs no time. The budget must cover the
        // task's whole wait, because the value is read right after the check, which does not stop
        // the test.
        auto handle = spawn(world.executor(), std::move(task));
        for (TimeInterval spent = 0; !handle.isFinished() && spent < budget; spent += 0.01) advance(0.01);
        EXPECT_TRUE(handle.isFinished());
        return *handle.value();
    }
};

}  // namespace vindrel::test_support
