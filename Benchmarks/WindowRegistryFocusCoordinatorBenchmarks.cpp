/*
 * Times the focus coordinator and the source context tracker against an invented desktop of 1,000
 * windows. Desk stands in for the rest of the registry: the coordinator asks it for the frontmost
 * process, the identities, the anchor and the focus read through callbacks, and hands commits back
 * the same way. Nothing runs by itself, because work queued by schedule or spawn proceeds when the
 * benchmark steps the ManualExecutor. Benchmarks that must succeed to mean anything check their
 * result after the loop and report an error instead of a misleading time.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "RegistryBenchmarkFixtures.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/RegistrySourcePreparationContextTracker.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryFocusCoordinator.hpp"

using namespace vindrel;
using namespace vindrel::benchmarks;

namespace {

// These multiply to the 1,000 windows the benchmarks speak of. The fixed windows 3 and 7 of
// process 0 used below must exist.
constexpr int processCount = 20;
constexpr int windowsPerProcess = 50;

using benchmarks::NullSink;

// Takes both the process instance and its separate bundle and process identifiers from the one
// seed, so that the fields of an identity agree with each other. The seed's title becomes the
// fallback title.
WindowIdentity identityOf(const WindowRegistryWindowSeed& seed) {
    WindowIdentity identity;
    identity.nodeID = seed.nodeID;
    identity.processInstanceID = seed.processInstanceID;
    identity.bundleIdentifier = seed.processInstanceID.bundleIdentifier;
    identity.processIdentifier = seed.processInstanceID.processIdentifier;
    identity.windowNumber = seed.nativeWindowNumber;
    identity.fallbackTitle = seed.title;
    return identity;
}

// 1,000 windows of 20 processes, as the registry supplies them by window number.
RegistryFocusIdentities desktopIdentities() {
    RegistryFocusIdentities identities;
    for (int process = 0; process < processCount; ++process)
        for (int window = 0; window < windowsPerProcess; ++window) {
            const auto seed = registrySeed(process, window);
            // The number is dereferenced unchecked, so every seed needs one. They must also
            // differ, because emplace drops a second entry under the same key and the list would
            // fall short of 1,000.
            identities.emplace(*seed.nativeWindowNumber, identityOf(seed));
        }
    return identities;
}

ApplicationRecord applicationOf(int process) {
    const auto instance = registryProcess(process);
    ApplicationRecord record;
    record.bundleIdentifier = instance.bundleIdentifier;
    record.processIdentifier = instance.processIdentifier;
    record.localizedName = "Application " + std::to_string(process);
    record.isRegular = true;
    record.launchDate = instance.launchedAt;
    return record;
}

// The sample is taken by value so that it lives in the coroutine frame, whenever the task is
// awaited.
Task<std::optional<RegistryFocusedWindowSample>> answerAtOnce(std::optional<RegistryFocusedWindowSample> sample) {
    co_return sample;
}

// Waits on a one-shot whose resolver is kept in Desk::pendingRead and is not used in these
// benchmarks, so the read stays out. A one-shot that ended without a value would count as no
// sample.
Task<std::optional<RegistryFocusedWindowSample>> neverAnswer(OneShot<std::optional<RegistryFocusedWindowSample>> shot) {
    auto answer = co_await std::move(shot);
    co_return answer.value_or(std::nullopt);
}

// Holds the answers the coordinator gets. The callbacks capture this object's address, so a Desk
// must stay where it is and outlive its coordinator; the users below declare it first, which makes
// it the later one to be destroyed.
struct Desk {
    const ApplicationRecord application = applicationOf(0);
    // Shared and constant, so a benchmark changes the whole list by swapping one pointer, without
    // copying 1,000 entries in the timed loop.
    WindowRegistryFocusCoordinator::SharedIdentities identities =
        std::make_shared<const RegistryFocusIdentities>(desktopIdentities());
    std::optional<OneShotResolver<std::optional<RegistryFocusedWindowSample>>> pendingRead;
    // The registry's anchor and the window-server source state; none unless a benchmark sets them.
    std::optional<WindowIdentity> anchor;
    std::optional<RegistrySourcePreparationState> source;
    RegistryAXElementRef focusedElement;
    // Raised by the commit callback. The read benchmark compares it with the number of iterations.
    int commits = 0;

    WindowRegistryFocusCoordinator::Operations operations(bool answersAtOnce) {
        WindowRegistryFocusCoordinator::Operations ops;
        // The reader reports window 3 of process 0 as focused. VerifiableSource makes the same
        // window its anchor, and the two choices have to change together.
        const std::int64_t focused = *registrySeed(0, 3).nativeWindowNumber;
        if (answersAtOnce) {
            ops.reader = [this, focused](std::int32_t, NativeWindowIDProvider) {
                return answerAtOnce(RegistryFocusedWindowSample{
                    {focused, WindowFocusVerificationEvidence::accessibilityFocusedWindow}, focusedElement});
            };
        } else {
            ops.reader = [this](std::int32_t, NativeWindowIDProvider) {
                auto [shot, resolver] = makeOneShot<std::optional<RegistryFocusedWindowSample>>();
                // Keeping the resolver holds the one-shot open after this callback has returned; a
                // new read replaces the one kept before.
                pendingRead.emplace(resolver);
                return neverAnswer(std::move(shot));
            };
        }
        ops.frontmostPID = [this] { return std::optional<std::int32_t>(application.processIdentifier); };
        ops.identities = [this] { return identities; };
        // Knows the one observed application and gives none for another process identifier.
        ops.application = [this](std::int32_t pid) {
            return pid == application.processIdentifier ? std::optional<ApplicationRecord>(application) : std::nullopt;
        };
        // The anchor and the source state are looked up at each call, so values set on the desk
        // after this method has run still reach the coordinator.
        ops.currentAnchor = [this] { return anchor; };
        ops.sourceState = [this] { return source; };
        ops.bindingContext = [] { return std::optional<RegistryFocusedBindingContext>(); };
        ops.retainFocusedElement = [](const WindowIdentity&, const RegistryAXElementRef&,
                                      const RegistryFocusedBindingContext&) {};
        ops.rejectsFocusedSourceEvidence = [](const WindowIdentity&) { return false; };
        ops.commit = [this](const WindowIdentity&, const WindowRegistryFocusCoordinator::FocusTime&) {
            ++commits;
            return true;
        };
        return ops;
    }
};

// An identity change of the observed application while its read is out: the foreground check, the
// application's identities out of 1,000, the change test, and the raised revision.
void BM_FocusIdentitiesDidChangeWithLiveObservation(benchmark::State& state) {
    const auto previousSink = Logger::sink();
    Logger::setSink(std::make_shared<NullSink>());
    ManualExecutor executor;
    Desk desk;
    auto coordinator = WindowRegistryFocusCoordinator::make(std::make_shared<WindowActivationRequests>(executor.clock()),
                                                            desk.operations(false), executor);
    // The read has to be out before timing starts. Scheduling queues it, and the executor then
    // runs until only the unanswered read is left.
    coordinator->schedule(desk.application.processIdentifier);
    executor.runUntilIdle();
    // Two lists that differ in one window of the observed application, so every call sees a change.
    const auto first = desk.identities;
    RegistryFocusIdentities changed = *first;
    auto moved = changed.at(*registrySeed(0, 7).nativeWindowNumber);
    // Only the node changes. The window number, and with it the key in the list, stays as it was.
    moved.nodeID = WindowNodeID{Uuid::fromInteger(99'999)};
    changed[*moved.windowNumber] = moved;
    const auto second = std::make_shared<const RegistryFocusIdentities>(std::move(changed));
    // The desk starts with the first list, so the first round must install the second; starting
    // the other way round would give one call without a change.
    bool flip = false;
    for (auto _ : state) {
        // The list is swapped before the call because the coordinator fetches it through the
        // identities callback.
        desk.identities = flip ? first : second;
        flip = !flip;
        coordinator->identitiesDidChange();
    }
    benchmark::DoNotOptimize(coordinator->revision());
    Logger::setSink(previousSink);
}
BENCHMARK(BM_FocusIdentitiesDidChangeWithLiveObservation)->Unit(benchmark::kMicrosecond);

// One focus read from the schedule to the commit, with a reader that answers at once; the registry lists
// 1,000 windows.
void BM_FocusReadFromScheduleToCommit(benchmark::State& state) {
    const auto previousSink = Logger::sink();
    Logger::setSink(std::make_shared<NullSink>());
    ManualExecutor executor;
    Desk desk;
    auto coordinator = WindowRegistryFocusCoordinator::make(std::make_shared<WindowActivationRequests>(executor.clock()),
                                                            desk.operations(true), executor);
    for (auto _ : state) {
        coordinator->schedule(desk.application.processIdentifier);
        executor.runUntilIdle();
    }
    // A round that ended early would look fast, so each iteration must have led to exactly one
    // commit in total.
    if (desk.commits != static_cast<int>(state.iterations())) state.SkipWithError("a read did not commit");
    Logger::setSink(previousSink);
}
BENCHMARK(BM_FocusReadFromScheduleToCommit)->Unit(benchmark::kMicrosecond);

using Delivered = std::optional<std::optional<WindowSwitcherPreparationResult>>;

// The outer optional stays empty until the task has finished, and the inner one is empty when the
// coordinator gave no result. The coroutine holds both pointers by value, so it can finish even
// after its caller has returned.
Task<void> prepareInto(std::shared_ptr<WindowRegistryFocusCoordinator> coordinator, std::shared_ptr<Delivered> into) {
    auto preparing = coordinator->prepareForSwitcher();
    auto value = co_await std::move(preparing);
    *into = value;
}

// A coordinator over 1,000 windows whose focused window is the registry's anchor, on a current desktop of
// a current inventory, read by a reader that answers at once; logging goes nowhere while it lives.
struct VerifiableSource {
    // Member initializers run before the constructor body, so this records the old sink before the
    // NullSink replaces it. The destructor puts it back.
    std::shared_ptr<LogSink> previousSink = Logger::sink();
    ManualExecutor executor;
    Desk desk;
    std::shared_ptr<WindowRegistryFocusCoordinator> coordinator;

    VerifiableSource() {
        Logger::setSink(std::make_shared<NullSink>());
        const std::int64_t focused = *registrySeed(0, 3).nativeWindowNumber;
        desk.anchor = desk.identities->at(focused);
        desk.source = RegistrySourcePreparationState{{1, 0, 0, {1}}, true};
        desk.focusedElement = RegistryAXElement::make(
            AXElement{desk.application.processIdentifier, static_cast<std::uint64_t>(focused)});
        coordinator = WindowRegistryFocusCoordinator::make(std::make_shared<WindowActivationRequests>(executor.clock()),
                                                           desk.operations(true), executor);
    }
    ~VerifiableSource() { Logger::setSink(previousSink); }
    // A copy would share a coordinator whose callbacks point into the first object's desk, and
    // would restore the log sink a second time.
    VerifiableSource(const VerifiableSource&) = delete;
    VerifiableSource& operator=(const VerifiableSource&) = delete;

    // The verified result, or none.
    std::optional<WindowSwitcherPreparationResult> prepare() {
        const auto delivered = std::make_shared<Delivered>();
        spawn(executor, prepareInto(coordinator, delivered));
        executor.runUntilIdle();
        // Joins the two empty cases, an unfinished task and a finished one without a result. The
        // next line adds results with another outcome, so the caller sees one kind of failure.
        const auto result = delivered->value_or(std::nullopt);
        if (!result || result->outcome != WindowSwitcherPreparationOutcome::verifiedSource) return std::nullopt;
        return result;
    }
};

// One switcher source preparation from the call to its verified result; the read's deadline is let pass
// too, since its wake-up is main-thread work of the preparation.
void BM_PrepareForSwitcherToVerifiedSource(benchmark::State& state) {
    VerifiableSource source;
    bool allVerified = true;
    for (auto _ : state) {
        // The call stands left of the && so that it runs in every iteration; the other way round,
        // one failure would skip all later preparations and leave an empty loop.
        allVerified = source.prepare().has_value() && allVerified;
        source.executor.advance(0.08);
    }
    if (!allVerified) state.SkipWithError("a preparation did not verify its source");
}
BENCHMARK(BM_PrepareForSwitcherToVerifiedSource)->Unit(benchmark::kMicrosecond);

// Whether a verified result is still current, against the registry's 1,000 window identities.
void BM_IsSwitcherPreparationCurrent(benchmark::State& state) {
    VerifiableSource source;
    // Prepared once, outside the timing, so that the loop holds only the check.
    const auto result = source.prepare();
    if (!result) {
        state.SkipWithError("the preparation did not verify its source");
        return;
    }
    bool allCurrent = true;
    for (auto _ : state) allCurrent = source.coordinator->isSwitcherPreparationCurrent(*result) && allCurrent;
    if (!allCurrent) state.SkipWithError("the result was not current");
}
BENCHMARK(BM_IsSwitcherPreparationCurrent)->Unit(benchmark::kMicrosecond);

// Adopting an inventory of 1,000 windows into the source context (the copy of the list included).
void BM_SourceInventoryInstalled(benchmark::State& state) {
    std::vector<WindowRegistryWindowSeed> windows;
    for (int process = 0; process < processCount; ++process)
        for (int window = 0; window < windowsPerProcess; ++window) windows.push_back(registrySeed(process, window));
    RegistrySourcePreparationContextTracker tracker;
    for (auto _ : state) {
        // Each round announces the inventory and then installs it, in that order. The windows go
        // in as a named vector, which leaves them intact for the next round.
        tracker.inventoryWillStart(1);
        tracker.inventoryInstalled({1}, 1, windows);
    }
    benchmark::DoNotOptimize(tracker.sourceWindows().size());
}
BENCHMARK(BM_SourceInventoryInstalled)->Unit(benchmark::kMicrosecond);

}  // namespace
