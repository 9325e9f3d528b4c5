/*
 * Times the policy that judges from a snapshot whether the expected window holds focus, once from
 * the snapshot alone and once with window identities added. Both benchmarks take the same
 * snapshot, and all input is built before the loop, so only the evaluation is measured.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "VindrelCore/Domain/Windowing/RegistryWindowFocusVerificationPolicy.hpp"

using namespace vindrel;

namespace {

constexpr int primaryWindowCount = 20;
constexpr int identityCount = 50;

// Equal numbers give equal identities, so a target built separately matches its entry in the map.
// The process fields are the same for all; the node, window number and title vary.
WindowIdentity focusIdentity(std::int64_t number) {
    WindowIdentity identity;
    identity.nodeID = WindowNodeID{Uuid::fromInteger(static_cast<std::uint64_t>(number))};
    identity.processInstanceID = ProcessInstanceID("org.example.editor", 4242, Date::fromSecondsSince1970(1.7e9));
    identity.bundleIdentifier = "org.example.editor";
    identity.processIdentifier = 4242;
    identity.windowNumber = number;
    identity.fallbackTitle = "Document " + std::to_string(number);
    return identity;
}

// Twenty primary windows; the target (window 1) is at the back and another registered window holds focus,
// so both evaluations walk the whole on-screen order and look every identity up.
RegistryWindowFocusSnapshot busySnapshot() {
    RegistryWindowFocusSnapshot snapshot;
    snapshot.expectedWindowNumber = 1;
    snapshot.targetAvailable = true;
    for (int number = 1; number <= primaryWindowCount; ++number) {
        RegistryWindowFocusCandidate candidate;
        candidate.nativeWindowNumber = number;
        candidate.isPrimary = true;
        candidate.classificationAvailable = true;
        candidate.reportsMain = number == primaryWindowCount;
        candidate.reportsFocused = number == primaryWindowCount;
        snapshot.primaryWindows.push_back(candidate);
        // Inserting at the front reverses the counting order: the list ends up as 20, 19, ... 1,
        // with the target last.
        snapshot.frontToBackOnScreenWindowNumbers.insert(snapshot.frontToBackOnScreenWindowNumbers.begin(), number);
    }
    // Window 20 is the last one added and the only candidate that reports main and focused, so
    // these fields agree with the candidates' own flags.
    snapshot.focusedWindow = snapshot.primaryWindows.back();
    snapshot.mainWindow = snapshot.primaryWindows.back();
    snapshot.hasCompleteWindowClassification = true;
    return snapshot;
}

void BM_FocusPolicyEvaluate20Windows(benchmark::State& state) {
    const RegistryWindowFocusSnapshot snapshot = busySnapshot();
    for (auto _ : state) benchmark::DoNotOptimize(RegistryWindowFocusVerificationPolicy::evaluate(snapshot));
}
BENCHMARK(BM_FocusPolicyEvaluate20Windows);

void BM_FocusPolicyEvaluateWithIdentities20Windows50Identities(benchmark::State& state) {
    const RegistryWindowFocusSnapshot snapshot = busySnapshot();
    RegistryFocusIdentities identities;
    // Identities 1 to 20 belong to windows in the snapshot; 21 to 50 are extra entries that
    // enlarge the map.
    for (int number = 1; number <= identityCount; ++number) identities.emplace(number, focusIdentity(number));
    const WindowIdentity target = focusIdentity(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(RegistryWindowFocusVerificationPolicy::evaluate(snapshot, target, identities, identities));
}
BENCHMARK(BM_FocusPolicyEvaluateWithIdentities20Windows50Identities);

}  // namespace
