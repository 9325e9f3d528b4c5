#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"

namespace vindrel::test_support {

// The registry service built with every real piece over the simulated desktop and the manual clock; the
// Accessibility executors are the world's stepped ones and the inventory worker is stepped. Applications 10
// ("Editor") and 20 ("Viewer") run; the test opens windows. `adjust` may change the wiring before building.
struct RegistryServiceHarness {
    static constexpr std::int32_t editor = 10;
    static constexpr std::int32_t viewer = 20;

    SimulatedWorld world;
    SimulatedDesktop& desktop = world.desktop();
    TemporaryDirectory folder;
    SerialWorker writer{"RegistryServiceTestWriter", SerialWorker::Mode::inlineOnCaller};
    std::shared_ptr<SerialWorker> inventoryWorker =
        std::make_shared<SerialWorker>("Vindrel.WindowServerInventory", SerialWorker::Mode::manual);
    RegistryActivationTraceSwitches traceSwitches{};
    ScopedLogCapture logs;
    int inventories = 0;
    // Pids of processes whose creation observer was installed, in order.
    std::vector<std::int32_t> creationInstalls;
    std::vector<std::function<void()>> creationCallbacks;
    std::shared_ptr<WindowRegistryService> service;

    template <class T>
    static std::shared_ptr<T> borrowed(T& object) {
        // A real control block, so weak references to it stay valid while the world lives.
        return std::shared_ptr<T>(&object, [](T*) {});
    }

    explicit RegistryServiceHarness(std::function<void(WindowRegistryService::Dependencies&)> adjust = {}) {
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
        dependencies.creationInstall = [this](std::int32_t pid, std::function<void()> changed)
            -> Task<RegistryWindowCreationObserver::SubscriptionRef> {
            creationInstalls.push_back(pid);
            creationCallbacks.push_back(std::move(changed));
            return readySubscription();
        };
        auto loader = dependencies.interfaces.windowServerLoader;
        dependencies.adjustCoordinator = [this, loader](WindowServerRegistryCoordinator::Dependencies& coordinator) {
            coordinator.clientFactory = [this, loader]() -> std::shared_ptr<WindowServerProviding> {
                return std::make_shared<Counting>(
                    std::make_shared<WindowServerClient>(*loader, WindowServerClient::Options{}, world.clock()),
                    inventories);
            };
            coordinator.inventoryWorker = inventoryWorker;
            coordinator.executors = {&world.axExecutor("Vindrel.AXMetadata"), &world.axExecutor("Vindrel.AXLivenessMetadata"),
                                     &world.axExecutor("Vindrel.AXTitles"),
                                     &world.axExecutor("Vindrel.AXTitleSubscriptions"),
                                     &world.axExecutor("Vindrel.AXLiveness")};
            coordinator.host = {"TestOS", "TestOS 7 (test)", "X11/EWMH"};
        };
        if (adjust) adjust(dependencies);
        service = WindowRegistryService::make(std::move(dependencies));
    }

    ~RegistryServiceHarness() {
        service->stop();
        holdWorker = false;
        settle();
        service.reset();
        settle();
        WindowServerCallbackBridge::shared().resetForTesting();
    }

    static Task<RegistryWindowCreationObserver::SubscriptionRef> readySubscription() {
        co_return std::make_shared<RegistryWindowCreationObserver::Subscription>([] {});
    }

    // The client, counting its inventories.
    class Counting final : public WindowServerProviding {
    public:
        Counting(std::shared_ptr<WindowServerProviding> inner, int& count) : inner_(std::move(inner)), count_(count) {}
        int resolvedSymbolCount() const override { return inner_->resolvedSymbolCount(); }
        std::optional<int> eventProfileMajorVersion() const override { return inner_->eventProfileMajorVersion(); }
        bool requiresCompatibilityProbe() const override { return inner_->requiresCompatibilityProbe(); }
        void start(WindowServerEventHandler events) override { inner_->start(std::move(events)); }
        void subscribe(const std::set<std::uint32_t>& windowIDs) override { inner_->subscribe(windowIDs); }
        WindowServerInventory inventory() override {
            ++count_;
            return inner_->inventory();
        }
        std::vector<WindowServerRawWindow> query(const std::vector<std::uint32_t>& windowIDs) override {
            return inner_->query(windowIDs);
        }

    private:
        std::shared_ptr<WindowServerProviding> inner_;
        int& count_;
    };

    bool holdWorker = false;

    void settle() {
        for (;;) {
            world.settle();
            if (holdWorker || inventoryWorker->runPending() == 0) return;
        }
    }
    void advance(TimeInterval seconds) {
        const TimeInterval target = world.clock().now() + seconds;
        settle();
        for (;;) {
            std::optional<TimeInterval> next = world.executor().nextDueTime();
            if (auto notification = desktop.nextNotificationTime(); notification && (!next || *notification < *next))
                next = notification;
            if (!next || *next > target) break;
            world.executor().advance(std::max<TimeInterval>(*next - world.clock().now(), 0));
            settle();
        }
        world.executor().advance(std::max<TimeInterval>(target - world.clock().now(), 0));
        settle();
    }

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

    WindowServerRegistryCoordinator& coordinator() const { return service->reconciliationCoordinator(); }
    std::string lifecycle() const { return coordinator().lifecycleState().description(); }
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
        auto handle = spawn(world.executor(), std::move(task));
        for (TimeInterval spent = 0; !handle.isFinished() && spent < budget; spent += 0.01) advance(0.01);
        EXPECT_TRUE(handle.isFinished());
        return *handle.value();
    }
};

}  // namespace vindrel::test_support
