/*
 * Measures the construction of the two plans that turn raw window-server answers into registry
 * seeds: one for a full inventory, one for a batch of window states. A prepared desktop supplies
 * the raw windows, the applications and, if wanted, the records of a registry that already knows
 * them. The plans reach that registry through lookup functions, so no store or coordinator is
 * involved. Inputs are built once before each loop and only read inside it, which makes the passes
 * repeat the same work.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "RegistryBenchmarkFixtures.hpp"
#include "VindrelPlatform/Windowing/WindowServerInventoryPlan.hpp"
#include "VindrelPlatform/Windowing/WindowServerWindowStatePlan.hpp"

using namespace vindrel;
using namespace vindrel::benchmarks;

namespace {

constexpr int processCount = 100;
constexpr int windowsPerProcess = 10;

// Takes its identity from registryProcess(), so the record agrees with the process instance stored
// beside it in the plan's input.
ApplicationRecord benchmarkApplication(int process) {
    const ProcessInstanceID instance = registryProcess(process);
    ApplicationRecord record;
    record.bundleIdentifier = instance.bundleIdentifier;
    record.processIdentifier = instance.processIdentifier;
    record.localizedName = "Application " + std::to_string(process);
    record.isRegular = true;
    record.launchDate = instance.launchedAt;
    return record;
}

// Derived from the same seed as the known registry record, so number, process, spaces, title and
// frame match what the registry holds. The seed must carry a window number and a frame, since both
// are dereferenced.
WindowServerRawWindow benchmarkWindow(int process, int window) {
    const WindowRegistryWindowSeed seed = registrySeed(process, window);
    WindowServerRawWindow raw;
    raw.windowID = static_cast<std::uint32_t>(*seed.nativeWindowNumber);
    raw.processIdentifier = seed.processInstanceID.processIdentifier;
    raw.attributes = 0x2;
    raw.spaceIDs = seed.spaceIDs;
    raw.title = seed.title;
    raw.frame = *seed.frame;
    return raw;
}

// A desktop of 1,000 windows of 100 applications and, when `known`, a registry that holds every one.
struct PlanningDesktop {
    WindowServerInventoryPlan::Input input;
    std::unordered_map<NativeWindowKey, WindowNodeID> nodes;
    std::unordered_map<WindowNodeID, WindowRegistryWindow> windows;

    // The raw input is the same for both values of the flag. When it is false, the node and window
    // maps stay empty, so lookups in them find nothing.
    explicit PlanningDesktop(bool known) {
        input.ownProcessIdentifier = 1;
        input.displays = {DisplayInfo{1, WindowFrame{0, 0, 2560, 1440}, true}};
        input.observedAt = Date::fromSecondsSince1970(1.7e9);
        for (int process = 0; process < processCount; ++process) {
            input.applicationsByPID.emplace(registryProcess(process).processIdentifier,
                                            std::pair(registryProcess(process), benchmarkApplication(process)));
            for (int window = 0; window < windowsPerProcess; ++window) {
                input.windows.push_back(benchmarkWindow(process, window));
                // Leaves out the registry side only; the raw window has already been added.
                if (!known) continue;
                const WindowRegistryWindowSeed seed = registrySeed(process, window);
                nodes.emplace(*seed.nativeKey(), seed.nodeID);
                WindowRegistryWindow record;
                // Assigning through the base reference copies just the facts part of the seed. The
                // other fields of the record keep their defaults.
                static_cast<WindowRegistryWindowFacts&>(record) = seed;
                windows.emplace(seed.nodeID, record);
            }
        }
    }

    // The functions capture this desktop and return pointers into its maps, so it must outlive
    // them and its maps must not change while a plan uses those pointers. The metadata lookup
    // returns null for any key, so the plans are built without accessibility metadata.
    WindowServerSeedLookups lookups() const {
        return WindowServerSeedLookups{
            [](const NativeWindowKey&) -> const WindowServerAXMetadata* { return nullptr; },
            [this](const NativeWindowKey& key) -> std::optional<WindowNodeID> {
                const auto found = nodes.find(key);
                return found == nodes.end() ? std::nullopt : std::optional(found->second);
            },
            [this](const WindowNodeID& id) -> const WindowRegistryWindow* {
                const auto found = windows.find(id);
                return found == windows.end() ? nullptr : &found->second;
            }};
    }
};

void runInventoryPlan(benchmark::State& state, bool known) {
    const PlanningDesktop desktop(known);
    const WindowServerSeedLookups lookups = desktop.lookups();
    // Created outside the loop, so setting up the generator is not timed; identifiers drawn while
    // a plan is built are.
    const UuidGenerator makeNodeID = randomUuidGenerator();
    for (auto _ : state) {
        WindowServerInventoryPlan plan(desktop.input, lookups, makeNodeID);
        benchmark::DoNotOptimize(plan);
    }
}

}  // namespace

// A full inventory of 1,000 windows of 100 applications that the registry already holds.
static void BM_InventoryPlanOfThousandKnownWindows(benchmark::State& state) { runInventoryPlan(state, true); }
BENCHMARK(BM_InventoryPlanOfThousandKnownWindows)->Unit(benchmark::kMicrosecond);

// The same inventory seen for the first time: every window gets a fresh node.
static void BM_InventoryPlanOfThousandNewWindows(benchmark::State& state) { runInventoryPlan(state, false); }
BENCHMARK(BM_InventoryPlanOfThousandNewWindows)->Unit(benchmark::kMicrosecond);

// One batched window-state answer of 60 windows the registry holds.
static void BM_WindowStatePlanOfSixtyWindows(benchmark::State& state) {
    const PlanningDesktop desktop(true);
    const WindowServerSeedLookups lookups = desktop.lookups();
    // The state plan resolves windows through an identity index, which is filled here the way an
    // inventory would leave it: native keys by window number, plus the mapping from observed to
    // canonical numbers.
    WindowServerIdentityIndex identities;
    WindowServerIdentityIndex::InventoryIdentities installed;
    std::map<std::int32_t, ProcessInstanceID> processes;
    std::map<std::int32_t, ApplicationRecord> applications;
    for (const auto& [pid, entry] : desktop.input.applicationsByPID) {
        processes.emplace(pid, entry.first);
        applications.emplace(pid, entry.second);
    }
    std::vector<WindowServerRawWindow> batch;
    std::map<std::uint32_t, WindowNodeID> targets;
    for (const auto& [key, node] : desktop.nodes) {
        const auto number = static_cast<std::uint32_t>(key.windowNumber);
        installed.nativeKeyByWindowID.emplace(number, key);
        // Each window is its own canonical window here, so the plan has no redirection to follow.
        installed.canonicalWindowIDByObservedWindowID.emplace(number, number);
    }
    // Must come before the batch is assembled, because the targets are found through the installed
    // identities.
    identities.install(installed, processes, true);
    for (int index = 0; index < 60; ++index) {
        // A stride of 16 reaches index 944 at most and passes over more than one process's ten
        // windows each time, so the 60 windows come from 60 different processes. Index 1 takes
        // window 16, which is window 6 of process 1.
        const WindowServerRawWindow& window = desktop.input.windows[static_cast<std::size_t>(index * 16)];
        batch.push_back(window);
        // Follows number to key to node. A number missing from the index would be dereferenced as
        // an empty optional, and a key without a node throws from at().
        targets.emplace(window.windowID, desktop.nodes.at(*identities.nativeKeyForCanonical(window.windowID)));
    }
    // Answers by value from the local map, and with nothing for an unknown process.
    const auto application = [&](std::int32_t pid) -> std::optional<ApplicationRecord> {
        const auto found = applications.find(pid);
        return found == applications.end() ? std::nullopt : std::optional(found->second);
    };
    // One minute later than the time set on the desktop's inventory input, so the answer is newer
    // than that inventory.
    const Date observedAt = Date::fromSecondsSince1970(1.7e9 + 60);
    for (auto _ : state) {
        WindowServerWindowStatePlan plan(batch, targets, identities, application, 1, desktop.input.displays, observedAt,
                                         lookups);
        // One seed per window is expected. A refused window would shorten the work and make the
        // figure look better than it is.
        if (plan.seeds.size() != batch.size()) state.SkipWithError("the plan refused a window");
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_WindowStatePlanOfSixtyWindows)->Unit(benchmark::kMicrosecond);
