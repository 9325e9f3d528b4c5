/*
 * Builds a registry coordinator over a simulated desktop whose clock moves only when told to, so a
 * test can step the engine and look at each state on the way. The two free functions alternate
 * between the world's work and the inventory worker until neither has any left, hopping the clock
 * from one due moment to the next. The client wrapper records calls and forwards them. A test
 * opens windows, starts the engine, lets time pass, then reads the store, the published statuses
 * or the log.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/Windowing/WindowServerFocusedWindowWorker.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinator.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryIdentityProjection.hpp"

namespace vindrel::test_support {

// Runs everything that can run without time passing, the stepped inventory worker included (unless held).
inline void settleRegistry(SimulatedWorld& world, SerialWorker& inventoryWorker, bool holdWorker) {
    // The two sides can feed each other, so the loop ends only after a pass in which the worker
    // had nothing to run. With the worker held, one settle is enough and its queued reads stay
    // queued.
    for (;;) {
        world.settle();
        if (holdWorker || inventoryWorker.runPending() == 0) return;
    }
}

// Moves the manual clock forward, settling at every moment a task or a desktop notification falls due.
inline void advanceRegistry(SimulatedWorld& world, SerialWorker& inventoryWorker, bool holdWorker,
                            TimeInterval seconds) {
    // The target is fixed before any work runs, so the whole move is exactly the seconds asked
    // for, however many stops lie between.
    const TimeInterval target = world.clock().now() + seconds;
    settleRegistry(world, inventoryWorker, holdWorker);
    for (;;) {
        std::optional<TimeInterval> next = world.executor().nextDueTime();
        // Desktop notifications are tracked apart from the executor's tasks, so the earlier of the
        // two is the next stop. With a task due in 0.3 s and a notification in 0.1 s, the clock
        // stops at 0.1 first.
        if (auto notification = world.desktop().nextNotificationTime(); notification && (!next || *notification < *next))
            next = notification;
        // Work due exactly at the target still runs, since only a later moment ends the loop.
        if (!next || *next > target) break;
        // A due moment already in the past gives a step of zero, so the clock is never asked to go
        // back.
        world.executor().advance(std::max<TimeInterval>(*next - world.clock().now(), 0));
        settleRegistry(world, inventoryWorker, holdWorker);
    }
    world.executor().advance(std::max<TimeInterval>(target - world.clock().now(), 0));
    settleRegistry(world, inventoryWorker, holdWorker);
}

// The window server's client on the simulated desktop, counting its calls; a test may make its start throw.
class CountingClient final : public WindowServerProviding {
public:
    // The inner client must not be null, as calls are forwarded to it without a check.
    explicit CountingClient(std::shared_ptr<WindowServerProviding> inner) : inner_(std::move(inner)) {}

    std::optional<WindowServerClientError> startError;
    bool startThrowsForeignError = false;
    // One entry for each subscribe call in order, repeats and empty sets included. It is recorded
    // before forwarding, so a call that throws is listed too.
    std::vector<std::set<std::uint32_t>> subscriptions;
    int inventories = 0;

    int resolvedSymbolCount() const override { return inner_->resolvedSymbolCount(); }
    std::optional<int> eventProfileMajorVersion() const override { return inner_->eventProfileMajorVersion(); }
    bool requiresCompatibilityProbe() const override { return inner_->requiresCompatibilityProbe(); }
    void start(WindowServerEventHandler events) override {
        // Either error is thrown before the inner client is reached, so that client is not
        // started. The declared error wins when both are set, and both settings stay in force for
        // later starts until the test clears them.
        if (startError) throw *startError;
        if (startThrowsForeignError) throw std::runtime_error("no display");
        inner_->start(std::move(events));
    }
    void subscribe(const std::set<std::uint32_t>& windowIDs) override {
        subscriptions.push_back(windowIDs);
        inner_->subscribe(windowIDs);
    }
    WindowServerInventory inventory() override {
        ++inventories;
        return inner_->inventory();
    }
    std::vector<WindowServerRawWindow> query(const std::vector<std::uint32_t>& windowIDs) override {
        return inner_->query(windowIDs);
    }

private:
    std::shared_ptr<WindowServerProviding> inner_;
};

// The registry coordinator wired to the real store, refresh, metadata, liveness and focus pieces over the
// simulated desktop, with the manual clock, the stepped Accessibility executors and a stepped inventory
// worker. Applications 10 ("Editor") and 20 ("Viewer") run; the test opens windows.
struct RegistryCoordinatorHarness {
    static constexpr std::int32_t editor = 10;
    static constexpr std::int32_t viewer = 20;
    static constexpr std::int32_t ownPid = 1;

    // Declared first and so destroyed last: the desktop reference, the store's executor pointer
    // and the coordinator's executors all point into it.
    SimulatedWorld world;
    SimulatedDesktop& desktop = world.desktop();
    TemporaryDirectory folder;
    SerialWorker writer{"RegistryCoordinatorTestWriter", SerialWorker::Mode::inlineOnCaller};
    // The executor pointer shares an empty owner, so it refers to the world's executor without
    // keeping it alive, and a weak reference made from it would count as expired.
    std::shared_ptr<WindowRegistryStateStore> store = WindowRegistryStateStore::create(
        {ApplicationPaths(folder / "support"), std::shared_ptr<MainExecutor>(std::shared_ptr<void>(), &world.executor()),
         &writer, NotificationCenter::create(), sequentialUuidGenerator(1u << 20)});
    std::shared_ptr<WindowActivationRequests> requests = std::make_shared<WindowActivationRequests>();
    std::shared_ptr<SerialWorker> inventoryWorker =
        std::make_shared<SerialWorker>("Vindrel.WindowServerInventory", SerialWorker::Mode::manual);
    // Grows by one each time the coordinator asks its factory for a client, so the last entry is
    // the newest and the size tells how often one was made.
    std::vector<std::shared_ptr<CountingClient>> clients;
    // Applied to every client made from now on.
    std::function<void(CountingClient&)> prepareClient;
    RegistryActivationTraceSwitches traceSwitches{};
    ScopedLogCapture logs;
    // Every published engine status with the number of windows listed, e.g. "starting/0", "ready/3".
    std::vector<std::string> published;
    std::shared_ptr<WindowServerRegistryCoordinator> coordinator;

    // Any status that is neither ready nor unavailable reads as "starting".
    static std::string describe(const WindowEngineStatus& status) {
        if (status.isReady()) return "ready";
        if (const auto* unavailable = std::get_if<WindowEngineStatus::Unavailable>(&status.value))
            return "unavailable(" + std::string(toString(unavailable->reason)) + ")";
        return "starting";
    }

    explicit RegistryCoordinatorHarness(std::function<void(WindowServerRegistryCoordinator::Dependencies&)> adjust = {}) {
        // The bridge is shared by the whole process, so it is reset here and again in the
        // destructor to keep one test's state from reaching the next.
        WindowServerCallbackBridge::shared().resetForTesting();
        for (auto [pid, bundle, name] : {std::tuple{editor, "org.example.Editor", "Editor"},
                                         std::tuple{viewer, "org.example.Viewer", "Viewer"}}) {
            SimulatedDesktop::Process process;
            process.pid = pid;
            process.bundleIdentifier = bundle;
            process.localizedName = name;
            desktop.launch(process);
        }
        // Observing begins before the coordinator is made, so a status published during its
        // construction is recorded as well.
        store->observe([this](const WindowIndexSnapshot& snapshot) {
            published.push_back(describe(snapshot.windowEngineStatus) + "/" + std::to_string(snapshot.windows.size()));
        });
        WindowServerRegistryCoordinator::Dependencies dependencies;
        dependencies.interfaces = world.interfaces();
        dependencies.executor = &world.executor();
        dependencies.stateStore = store;
        dependencies.activationRequests = requests;
        // The factory keeps its own copy of the loader, because the dependencies are moved away
        // below while the factory lives on.
        auto loader = dependencies.interfaces.windowServerLoader;
        dependencies.clientFactory = [this, loader]() -> std::shared_ptr<WindowServerProviding> {
            auto client = std::make_shared<CountingClient>(
                std::make_shared<WindowServerClient>(*loader, WindowServerClient::Options{}, world.clock()));
            // Runs before the client is handed over, so a start error set here already applies to
            // its first start.
            if (prepareClient) prepareClient(*client);
            clients.push_back(client);
            return client;
        };
        dependencies.ownProcessIdentifier = ownPid;
        dependencies.inventoryWorker = inventoryWorker;
        dependencies.focusedWindowReader = std::make_shared<WindowServerFocusedWindowWorker>(
            world.axExecutor("Vindrel.AXFocus"), dependencies.interfaces.accessibility, dependencies.interfaces.windowList);
        dependencies.executors = {&world.axExecutor("Vindrel.AXMetadata"), &world.axExecutor("Vindrel.AXLivenessMetadata"),
                                  &world.axExecutor("Vindrel.AXTitles"), &world.axExecutor("Vindrel.AXTitleSubscriptions"),
                                  &world.axExecutor("Vindrel.AXLiveness")};
        dependencies.host = {"TestOS", "TestOS 7 (test)", "X11/EWMH"};
        dependencies.traceSwitches = &traceSwitches;
        // Lets the world run the worker's queued reads itself; the answer is how many ran. The
        // hold flag is read at each call, so a test can set and clear it midway.
        world.extraWork = [this]() -> std::size_t { return holdWorker ? 0 : inventoryWorker->runPending(); };
        // Comes last so a test can override anything above. The client factory already holds its
        // loader, so swapping the one in the interfaces does not change it.
        if (adjust) adjust(dependencies);
        coordinator = WindowServerRegistryCoordinator::make(std::move(dependencies));
    }

    ~RegistryCoordinatorHarness() {
        // A test may have let the coordinator go already.
        if (coordinator) coordinator->stop();
        // Reads still queued on the worker finish (and are dropped as stale), so no task is left waiting.
        holdWorker = false;
        settle();
        // Letting go of the coordinator may queue more work, which the second settle runs while
        // the world still exists.
        coordinator.reset();
        settle();
        WindowServerCallbackBridge::shared().resetForTesting();
        // The hook uses the worker, which is destroyed before the world, so it must not outlast
        // this body.
        world.extraWork = nullptr;
    }

    // While set, reads handed to the inventory worker wait (the engine stays loading).
    bool holdWorker = false;

    // Runs everything that can run without time passing, the inventory worker included.
    void settle() { settleRegistry(world, *inventoryWorker, holdWorker); }
    // Moves time forward, settling at every moment something falls due.
    void advance(TimeInterval seconds) { advanceRegistry(world, *inventoryWorker, holdWorker, seconds); }

    // Starts the engine and lets its first inventory install.
    void startReady() {
        coordinator->beginInitialization("startup");
        advance(0.3);
        // A failed assertion returns from this method only and the test body goes on. With the
        // worker held the first inventory cannot run, so release it before calling this.
        ASSERT_EQ(coordinator->lifecycleState().description(), "ready");
    }

    std::uint32_t open(std::int32_t pid, std::string title = "", std::uint32_t number = 0) {
        SimulatedDesktop::Window window;
        window.number = number;
        window.pid = pid;
        window.title = std::move(title);
        return desktop.openWindow(window);
    }

    // The item the switcher would hand activation for the listed window.
    WindowItem item(std::uint32_t number) const {
        // Call this only for a window that is already listed: the node lookup answers empty for
        // others and is dereferenced unchecked.
        const auto& window = store->state().windows().at(*nodeOf(number));
        WindowItem made;
        made.identity.nodeID = window.nodeID;
        made.identity.processInstanceID = window.processInstanceID;
        made.identity.bundleIdentifier = window.processInstanceID.bundleIdentifier;
        made.identity.processIdentifier = window.processInstanceID.processIdentifier;
        made.identity.windowNumber = window.nativeWindowNumber;
        return made;
    }

    std::string lifecycle() const { return coordinator->lifecycleState().description(); }
    std::string status() const { return describe(store->state().windowEngineStatus()); }
    std::size_t windowCount() const { return store->state().windows().size(); }
    // Looks in the store and not on the desktop, so an open window counts only once the registry
    // has taken it in.
    bool lists(std::uint32_t number) const {
        for (const auto& [node, window] : store->state().windows())
            if (window.nativeWindowNumber == static_cast<std::int64_t>(number)) return true;
        return false;
    }
    std::optional<WindowNodeID> nodeOf(std::uint32_t number) const {
        for (const auto& [node, window] : store->state().windows())
            if (window.nativeWindowNumber == static_cast<std::int64_t>(number)) return node;
        return std::nullopt;
    }
    // Log lines of the registry category that contain the text.
    std::vector<std::string> lines(const std::string& text) {
        // The category must match exactly and the text anywhere in the message, case included. An
        // empty text matches every line of the category.
        std::vector<std::string> found;
        for (const auto& entry : logs.sink().entries())
            if (entry.category == WindowServerRegistryCoordinator::logCategory &&
                entry.message.find(text) != std::string::npos)
                found.push_back(entry.message);
        return found;
    }
    // Both arrival times come from the manual clock at this moment, so an event made before an
    // advance and delivered after it carries the older time.
    WindowServerEvent event(WindowServerEvent::Kind kind, std::uint32_t windowID) {
        WindowServerEvent made;
        made.kind = kind;
        made.windowID = windowID;
        made.arrivedAt = world.clock().date();
        made.arrivedAtUptime = world.clock().now();
        return made;
    }
    // Hands the event straight to the coordinator, past the desktop and the client. The generation
    // is read at delivery, so the event counts as coming from the present client.
    void deliver(const WindowServerEvent& made) { coordinator->handle(made, coordinator->clientGeneration()); }
};

}  // namespace vindrel::test_support
