/*
 * Builds a real window registry over a simulated desktop, together with an enricher whose answers
 * the test controls. A test opens windows, which puts them on the desktop and notes a seed for
 * each, then calls install() to send all seeds to the store as one inventory. Later changes go
 * through update() or apply(). The remaining helpers build keys, identities, candidates and
 * metadata records from a window number, which also serves as the node number, so that they all
 * refer to the same window.
 */
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelCore/Support/OneShot.hpp"
#include "VindrelPlatform/Windowing/RegistryNativeWindowPresence.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryStateStore.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataCandidate.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataEnriching.hpp"

namespace vindrel::test_support {

// An enricher the test answers: at once through `answer`, or by hand (`resolve`) while `answer` is empty.
class ScriptedEnricher final : public WindowServerMetadataEnriching {
public:
    using Result = WindowServerMetadataEnrichmentResult;
    // Looked at on each call, so a test can switch between immediate and manual answers midway.
    std::function<Result(const WindowServerMetadataRequest&)> answer;
    std::vector<WindowServerMetadataRequest> requests;
    std::deque<OneShotResolver<Result>> waiting;

    Task<Result> enrich(std::vector<WindowServerMetadataRequest> batch, NativeWindowIDProvider) override {
        // Only the first request of a batch is recorded and answered, so the batch must not be
        // empty.
        requests.push_back(batch.front());
        // The answer function runs here, during the call to enrich(), not when the task is
        // awaited.
        if (answer) return now(answer(batch.front()));
        auto made = makeOneShot<Result>();
        waiting.push_back(made.second);
        return later(std::move(made.first));
    }
    // Answers the oldest call still waiting.
    void resolve(Result result) {
        // With nothing waiting, this records a test failure and returns before front() could read
        // an empty queue.
        ASSERT_FALSE(waiting.empty());
        // The resolver leaves the queue before it is used, so work resumed by the answer can queue
        // another call.
        auto resolver = waiting.front();
        waiting.pop_front();
        resolver.resolve(std::move(result));
    }

private:
    // The result is a value parameter, so the coroutine keeps its own copy until it is awaited.
    static Task<Result> now(Result result) { co_return result; }
    static Task<Result> later(OneShot<Result> shot) {
        auto result = co_await std::move(shot);
        // If the wait ends without a value, the task finishes with an empty result.
        co_return result.value_or(Result{});
    }
};

inline Task<RegistryNativeWindowPresence> presenceNow(RegistryNativeWindowPresence presence) { co_return presence; }

// The simulated desktop with two applications (pids 10 and 20) and a real registry state store on the world's manual
// executor, filled by an inventory of the windows the test opens.
struct MetadataRegistryFixture : ::testing::Test {
    static constexpr std::int32_t pid = 10;
    static constexpr std::int32_t otherPid = 20;

    // Declared first and so destroyed last, because the store below uses its executor and the
    // desktop reference points into it.
    SimulatedWorld world;
    SimulatedDesktop& desktop = world.desktop();
    TemporaryDirectory folder;
    SerialWorker writer{"MetadataTestWriter", SerialWorker::Mode::inlineOnCaller};
    // The executor pointer is built on an empty owner, so it refers to the world's executor
    // without owning or deleting it. The store also receives the address of the writer, which is
    // why the writer is declared above it.
    std::shared_ptr<WindowRegistryStateStore> store = WindowRegistryStateStore::create(
        {ApplicationPaths(folder / "support"), std::shared_ptr<MainExecutor>(std::shared_ptr<void>(), &world.executor()),
         &writer, NotificationCenter::create(), sequentialUuidGenerator(1u << 20)});
    ProcessInstanceID process = testProcess(pid, "org.example.Editor");
    ProcessInstanceID otherProcess = testProcess(otherPid, "org.example.Viewer");
    // What the test last said about each window, sorted by number; install() and update() send
    // from here.
    std::map<std::int64_t, WindowRegistryWindowSeed> seeds;
    std::set<std::uint64_t> currentSpaces{1};
    std::shared_ptr<ScriptedEnricher> enricher = std::make_shared<ScriptedEnricher>();

    MetadataRegistryFixture() {
        for (const auto* instance : {&process, &otherProcess}) {
            SimulatedDesktop::Process application;
            application.pid = instance->processIdentifier;
            application.bundleIdentifier = instance->bundleIdentifier;
            desktop.launch(application);
        }
    }
    // Reads left unanswered hold their tasks, which hold the enricher: let them go.
    ~MetadataRegistryFixture() override { enricher->waiting.clear(); }
    // Any pid other than 10 maps to the second application.
    const ProcessInstanceID& processOf(std::int32_t owner) const { return owner == pid ? process : otherProcess; }

    // Opens the window on the desktop and lists it in the registry under node `number`.
    void open(std::int64_t number, std::int32_t owner = pid) {
        SimulatedDesktop::Window window;
        window.number = static_cast<std::uint32_t>(number);
        window.pid = owner;
        desktop.openWindow(window);
        // The registry does not know the window yet: the seed reaches it with the next install()
        // or with an update() of this window.
        WindowRegistryWindowSeed seed = testSeed(processOf(owner), number, static_cast<std::uint64_t>(number));
        seed.spaceIDs = {1};
        seeds[number] = seed;
    }
    // Installs every opened window as one authoritative inventory; the engine becomes ready.
    void install() {
        WindowRegistryEvent::InventoryReconciled inventory;
        inventory.applications = {{process, testApplication(process, "Editor")},
                                  {otherProcess, testApplication(otherProcess, "Viewer")}};
        // Seeds are never dropped, so a second install() sends the earlier windows again, in
        // ascending order of number.
        for (const auto& [number, seed] : seeds) inventory.windows.push_back(seed);
        // Read at this moment, so change currentSpaces before calling install().
        inventory.currentSpaceIDs = currentSpaces;
        inventory.allowsWindowRemoval = true;
        apply(inventory);
    }
    WindowRegistryMutation apply(WindowRegistryEvent::Payload payload) {
        // The sequence number is taken from the store for each event, so events are numbered in
        // the order they are applied.
        return store->apply(WindowRegistryEvent{store->nextSequence(), std::move(payload)}, true);
    }
    // Changes one registry window (a later observation of it).
    void update(std::int64_t number, const std::function<void(WindowRegistryWindowSeed&)>& change) {
        // Throws if the window was never opened. The reference changes the stored seed, so
        // successive updates build on each other.
        auto& seed = seeds.at(number);
        change(seed);
        // Each update is dated one second after the one before, so it counts as the newer
        // observation; after two updates the seed is two seconds past its start.
        seed.observedAt = seed.observedAt.addingTimeInterval(1);
        apply(WindowRegistryEvent::WindowUpsert{seed});
    }
    void setEngine(WindowEngineStatus status) { apply(WindowRegistryEvent::WindowEngineStatusChanged{status, false}); }

    static WindowNodeID node(std::int64_t number) { return testNode(static_cast<std::uint64_t>(number)); }
    const ProcessInstanceID& processOfWindow(std::int64_t number) const {
        const auto found = seeds.find(number);
        // A number that was never opened falls back to the first application, so keys can be built
        // for windows the registry does not know.
        return found == seeds.end() ? process : found->second.processInstanceID;
    }
    NativeWindowKey key(std::int64_t number) const { return NativeWindowKey{processOfWindow(number), number}; }
    WindowIdentity identity(std::int64_t number) const {
        WindowIdentity identity;
        identity.nodeID = node(number);
        // Uses the first application whichever process owns the window, unlike key() and
        // candidate(), so it suits windows of pid 10.
        identity.processInstanceID = process;
        identity.bundleIdentifier = process.bundleIdentifier;
        identity.processIdentifier = pid;
        identity.windowNumber = number;
        return identity;
    }
    WindowServerMetadataCandidate candidate(std::int64_t number) const {
        WindowServerMetadataCandidate candidate;
        candidate.rawWindow.windowID = static_cast<std::uint32_t>(number);
        // The owner is looked up from the seed, so the raw window, the native key and the node
        // agree with what open() registered.
        candidate.rawWindow.processIdentifier = processOfWindow(number).processIdentifier;
        candidate.rawWindow.attributes = 0x2;
        candidate.rawWindow.spaceIDs = {1};
        candidate.rawWindow.title = "Window " + std::to_string(number);
        candidate.nativeKey = key(number);
        candidate.nodeID = node(number);
        return candidate;
    }
    // The owner is not looked up here; pass it for a window of the second application.
    static RegistryAXElementRef element(std::int64_t number, std::int32_t owner = pid) {
        return RegistryAXElement::make(AXElement{owner, static_cast<std::uint64_t>(number)});
    }
    static WindowServerAXMetadata record(std::int64_t number, RegistryAXElementRef element,
                                         WindowPresentationState state = WindowPresentationState::ordinary,
                                         std::string title = "") {
        WindowServerAXMetadata metadata;
        // A null element gives pid 10. The pid has to be read here, before the element is moved
        // into the record below.
        metadata.processIdentifier = element ? element->value().processIdentifier : pid;
        metadata.windowID = number;
        metadata.title = std::move(title);
        metadata.role = "AXWindow";
        metadata.subrole = "AXStandardWindow";
        metadata.presentationState = state;
        metadata.element = std::move(element);
        return metadata;
    }
    const WindowRegistryWindow& window(std::int64_t number) const {
        // Throws if the registry does not hold the window. Fetch it again after applying an event
        // instead of keeping the reference.
        return store->state().windows().at(node(number));
    }
};

}  // namespace vindrel::test_support
