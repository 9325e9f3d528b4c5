/*
 * Drives the registry state with six seeded streams of 600 random events and checks, after each
 * event, rules that must hold whatever arrived. A generator draws a sequence number and a payload
 * from the state as it stands, partly aimed at live windows and partly at random identifiers, so
 * that accepted, stale and contradictory events mix. The test then applies the event and compares
 * the result with its own running counts, the inspector's findings and a separately written
 * snapshot order. Sequence and payload must be drawn before the event is applied, because both
 * depend on the state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryState.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

using E = WindowRegistryEvent;

// Random events over a small world, so that windows, nodes and processes collide often.
class RandomEvents {
public:
    // The seed fixes the whole stream for a given build, so a failure message that names the run
    // and step can be reproduced.
    explicit RandomEvents(std::uint64_t seed) : engine_(seed) {
        processes_ = {testProcess(1, "org.example.a"), testProcess(2, "org.example.b"),
                      testProcess(3, "org.example.c"),
                      // The pid of the second, reused by a later process.
                      ProcessInstanceID("org.example.d", 2, testDate(999))};
    }

    // The thirteen kinds are equally likely. Only metadata updates and process reconciliations
    // look at the state, to pick from live windows; the other kinds draw blindly from the small
    // pools below.
    E::Payload next(const WindowRegistryState& state) {
        switch (below(13)) {
            case 0: return E::ApplicationUpsert{process(), application()};
            case 1: return E::ProcessRemoved{process()};
            case 2: return E::RunningProcessesReconciled{processSubset()};
            case 3: return E::WindowUpsert{seed()};
            case 4: return metadataUpdate(state);
            case 5: return E::WindowRemoved{process(), chance(0.8) ? std::optional(number()) : std::nullopt, maybeNode()};
            case 6: return E::WindowLifecycleEnded{process(), number(), maybeNode()};
            case 7: return E::ProcessWindowsReconciled{process(), nodeSubset(state)};
            case 8:
                return E::FrontmostProcessChanged{chance(0.8) ? std::optional(process().processIdentifier)
                                                              : std::nullopt};
            case 9: return E::WindowFocused{seed(), testDate(1000 + below(500)), chance(0.7)};
            case 10: return E::Environment{displays(), chance(0.5), chance(0.5)};
            case 11: return inventory();
            default: return E::WindowEngineStatusChanged{status(), chance(0.3)};
        }
    }

    // Mostly rising, sometimes equal to or below the latest one.
    std::uint64_t sequence(std::uint64_t latest) {
        // below(8) yields 0 to 7, so the step lies between -4 and 3: a latest sequence of 495
        // gives 491 to 498. The sum is signed so that a small latest value can drop under zero
        // before it is raised to 1.
        const auto step = static_cast<std::int64_t>(below(8)) - 4;
        return static_cast<std::uint64_t>(std::max<std::int64_t>(1, static_cast<std::int64_t>(latest) + step));
    }

private:
    // The distribution includes both ends, hence bound - 1. A bound of zero would wrap to the
    // largest integer, so callers that index a collection which may be empty test for that first.
    std::uint64_t below(std::uint64_t bound) { return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(engine_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
    const ProcessInstanceID& process() { return processes_[below(processes_.size())]; }
    // Four processes with six numbers give 24 native keys for only twelve node identifiers, so
    // seeds often pair a known node with a foreign key.
    std::int64_t number() { return static_cast<std::int64_t>(1 + below(6)); }
    WindowNodeID node() { return testNode(1 + below(12)); }
    std::optional<WindowNodeID> maybeNode() { return chance(0.5) ? std::optional(node()) : std::nullopt; }

    ApplicationRecord application() { return testApplication(process(), chance(0.5) ? "A" : "B"); }

    std::unordered_set<ProcessInstanceID> processSubset() {
        std::unordered_set<ProcessInstanceID> subset;
        for (const auto& id : processes_)
            if (chance(0.7)) subset.insert(id);
        return subset;
    }

    std::unordered_set<WindowNodeID> nodeSubset(const WindowRegistryState& state) {
        std::unordered_set<WindowNodeID> subset;
        // Only nodes of live windows are offered, but of any process, so the set may also name
        // windows that the reconciled process does not own.
        for (const auto& window : state.snapshot(testDate(0)).windows)
            if (chance(0.5)) subset.insert(window.nodeID);
        return subset;
    }

    WindowRegistryWindowSeed seed() {
        auto seed = testSeed(process(), number(), 0);
        seed.nodeID = node();
        if (chance(0.05)) seed.nativeWindowNumber.reset();
        seed.title = chance(0.5) ? "T1" : "T2";
        seed.source = chance(0.6) ? WindowItemSource::windowServer : WindowItemSource::accessibility;
        for (std::uint64_t space = 1; space <= 3; ++space)
            if (chance(0.3)) seed.spaceIDs.insert(space);
        if (chance(0.2)) seed.frame.reset();
        seed.presentationState = presentation();
        seed.observedAt = testDate(1000 + below(100));
        return seed;
    }

    WindowPresentationState presentation() {
        using P = WindowPresentationState;
        // Listing ordinary twice gives it two draws in five, against one for each other state.
        const P states[] = {P::ordinary, P::ordinary, P::unclassified, P::auxiliary, P::phantom};
        return states[below(5)];
    }

    E::Payload metadataUpdate(const WindowRegistryState& state) {
        const auto windows = state.snapshot(testDate(0)).windows;
        // Node and key are drawn separately here, so unless a live window replaces them below,
        // they mostly name a pair the registry does not hold.
        E::WindowMetadataUpdated update{node(), NativeWindowKey{process(), number()}, chance(0.2) ? "" : "M",
                                        below(40), presentation()};
        if (!windows.empty() && chance(0.8)) {
            const auto& window = windows[below(windows.size())];
            update.nodeID = window.nodeID;
            update.nativeKey = *window.nativeKey();
            // A revision one too high stands for a read that began from another title, so the
            // title must stay although node and key match.
            update.expectedTitleRevision = chance(0.7) ? window.titleRevision : window.titleRevision + 1;
        }
        return update;
    }

    std::vector<DisplayInfo> displays() {
        std::vector<DisplayInfo> result;
        const auto count = static_cast<std::uint32_t>(below(3));
        for (std::uint32_t id = 1; id <= count; ++id)
            result.push_back(DisplayInfo{id, WindowFrame{1920.0 * (id - 1), 0, 1920, 1080}, id == 1});
        return result;
    }

    E::Payload inventory() {
        E::InventoryReconciled payload;
        for (const auto& id : processSubset()) payload.applications.emplace(id, testApplication(id));
        for (std::uint64_t count = below(9); count > 0; --count) {
            // The local variable hides the method of the same name, so the call needs this->.
            // About one seed in ten keeps its own process, which may be unlisted; that is one
            // reason the test captures contract breaches.
            auto seed = this->seed();
            // Mostly seeds of listed processes, as producers promise.
            if (!payload.applications.empty() && chance(0.9))
                seed.processInstanceID =
                    std::next(payload.applications.begin(), static_cast<std::ptrdiff_t>(below(payload.applications.size())))
                        ->first;
            payload.windows.push_back(seed);
        }
        payload.displays = displays();
        for (std::uint64_t space = 1; space <= 3; ++space)
            if (chance(0.5)) payload.currentSpaceIDs.insert(space);
        if (chance(0.5)) payload.spaces = {SpaceInfo{1, SpaceInfo::Kind::desktop, 1}};
        payload.accessibilityTrusted = chance(0.8);
        payload.allowsWindowRemoval = chance(0.5);
        return payload;
    }

    WindowEngineStatus status() {
        switch (below(4)) {
            case 0: return WindowEngineStatus::starting();
            case 1: return WindowEngineStatus::ready();
            case 2: return WindowEngineStatus::unavailable(WindowEngineUnavailableReason::queryFailed);
            default: return WindowEngineStatus::unavailable(WindowEngineUnavailableReason::inventoryFailed);
        }
    }

    std::mt19937_64 engine_;
    std::vector<ProcessInstanceID> processes_;
};

// A missing focus sequence counts as 0, which puts unfocused windows after focused ones. Equal
// focus falls back to the later sighting, and the identifier text settles the rest, so two
// different nodes cannot tie.
bool inSnapshotOrder(const WindowRegistryWindow& a, const WindowRegistryWindow& b) {
    if (a.focusSequence.value_or(0) != b.focusSequence.value_or(0))
        return a.focusSequence.value_or(0) > b.focusSequence.value_or(0);
    if (!(a.lastSeenAt == b.lastSeenAt)) return b.lastSeenAt < a.lastSeenAt;
    return a.nodeID.rawValue.uuidString() < b.nodeID.rawValue.uuidString();
}

}  // namespace

TEST(WindowRegistryStatePropertyTests, RandomEventStreamsKeepTheRegistryConsistent) {
    ScopedProducerContractBreaches breaches;  // random streams break producer promises on purpose
    for (std::uint64_t run = 1; run <= 6; ++run) {
        // A nearly full ledger of unrelated windows, so recorded focuses hit the cap.
        WindowActivityLedger ledger;
        // Five more windows bring these 495 entries to the limit of 500; from then on a new entry
        // has to push out another.
        for (std::int64_t number = 1; number <= 495; ++number)
            ledger.recordFocus(NativeWindowKey{testProcess(900), number}, "Old", "", testDate(10),
                               static_cast<std::uint64_t>(number), 500);
        RegistryDriver driver(ledger);
        RandomEvents events(run);
        std::uint64_t changes = 0;
        // The state starts from the highest focus sequence in its ledger, here 495, so the
        // expected maximum has to start there too.
        std::uint64_t largestSequence = ledger.maximumFocusSequence();
        std::uint64_t focusSequence = 0;

        for (int step = 0; step < 600; ++step) {
            const std::uint64_t sequence = events.sequence(driver.state.latestEventSequence());
            const auto payload = events.next(driver.state);
            // This is a copy taken before the event; a reference would show the changed ledger and
            // make the comparison below pass trivially.
            const auto ledgerBefore = driver.state.activityLedger();
            const auto result = driver.apply(sequence, payload);
            const std::string where = "run " + std::to_string(run) + " step " + std::to_string(step) + " kind " +
                                      std::to_string(payload.index());

            changes += result.changed ? 1 : 0;
            largestSequence = std::max(largestSequence, sequence);
            ASSERT_EQ(driver.state.generation(), changes) << where;
            ASSERT_TRUE(!result.activityChanged || result.changed) << where;
            // Checked in one direction only: a ledger that differs must be reported, while a
            // reported change with an equal ledger is allowed.
            if (!(driver.state.activityLedger() == ledgerBefore)) {
                ASSERT_TRUE(result.activityChanged) << where;
            }
            ASSERT_EQ(driver.state.latestEventSequence(), largestSequence) << where;
            const auto focus = WindowRegistryStateInspector::currentFocusSequence(driver.state);
            ASSERT_GE(focus, focusSequence) << where;
            focusSequence = focus;
            ASSERT_LE(driver.state.activityLedger().entries.size(), 500u) << where;
            const auto violations = WindowRegistryStateInspector::invariantViolations(driver.state);
            // The streamed operands are evaluated only when the assertion fails, so front() is not
            // called on an empty list.
            ASSERT_TRUE(violations.empty()) << where << ": " << violations.front();
            for (const auto& removed : result.removedNodeIDs) ASSERT_FALSE(driver.state.window(removed)) << where;

            const auto snapshot = driver.snapshot();
            ASSERT_TRUE(std::is_sorted(snapshot.windows.begin(), snapshot.windows.end(), inSnapshotOrder)) << where;
            // Looking up a window's native key must lead back to the same node, which ties the key
            // index to the window records.
            for (const auto& window : snapshot.windows)
                ASSERT_EQ(driver.state.nodeID(*window.nativeKey()), window.nodeID) << where;
        }
        // Guards the test itself: a stream whose events were nearly all refused would keep the
        // rules above without exercising them.
        EXPECT_GT(changes, 100u) << "run " << run;
    }
}
