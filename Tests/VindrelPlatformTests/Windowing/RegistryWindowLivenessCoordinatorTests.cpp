/*
 * Checks how a coordinator decides whether a registry window is closed, available or uncertain,
 * and that it closes one only on combined evidence. A node is bound to an Accessibility element;
 * once that element turns out destroyed, a check runs in cycles of enrichment, pause and presence
 * query until the evidence settles or a deadline passes. The fixture answers each of these
 * questions from its own fields, so a test can change the desktop between two steps. Settling runs
 * ready work without moving the clock, which leaves a check standing in its pause, and advancing
 * the world carries it on.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VindrelPlatformTests/Support/MetadataRegistryFixture.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowLivenessCoordinator.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

using Liveness = RegistryWindowLivenessCoordinator;
using Availability = RegistryActivationTargetAvailability;
using Presence = RegistryNativeWindowPresence;

// Windows 100 and 101 in the registry and on the desktop; element 999 names no live Accessibility window.
struct LivenessTests : MetadataRegistryFixture {
    static constexpr std::int64_t deadElement = 999;

    RegistryActivationTraceSwitches traceOff;
    // This flag and the generation below are read through callbacks while a check runs, so
    // changing them in the middle of one takes effect after its pause.
    bool transitioning = false;
    std::uint64_t generation = 0;
    std::vector<WindowNodeID> invalidatedNodes;
    std::vector<WindowNodeID> closedCalls;
    std::vector<std::pair<WindowNodeID, WindowServerAXMetadata>> adopted;
    // On-screen values the registry window takes, one per presence query.
    std::deque<bool> visibility;
    // Overrides the presence answer when set. When empty, the answer follows from whether the
    // simulated desktop still has the window.
    std::optional<Presence> presence;
    int presenceQueries = 0;
    std::function<void()> duringPause;
    std::shared_ptr<Liveness> liveness;

    LivenessTests() {
        open(100);
        open(101);
        install();
        // The process was fully read and nothing stands for the window.
        enricher->answer = [](const WindowServerMetadataRequest& request) {
            // Naming the process as verified makes the empty metadata count as a finding: the
            // process was read and held nothing. Tests replace this function to supply evidence,
            // or clear it to leave a check waiting.
            WindowServerMetadataEnrichmentResult result;
            result.verifiedProcessIdentifiers = {request.processIdentifier};
            return result;
        };
        Liveness::Dependencies dependencies;
        dependencies.stateStore = store;
        dependencies.enricher = enricher;
        dependencies.executor = &world.executor();
        dependencies.axExecutor = &world.axExecutor("Vindrel.AXLiveness");
        dependencies.accessibility = world.interfaces().accessibility;
        dependencies.traceSwitches = &traceOff;
        Liveness::Callbacks callbacks;
        callbacks.candidates = [this](std::int32_t asked) {
            std::vector<WindowServerMetadataCandidate> list;
            // Candidates are offered for the fixture's own process only; any other pid gets an
            // empty list.
            if (asked == pid)
                for (const auto& entry : seeds) list.push_back(candidate(entry.first));
            return list;
        };
        callbacks.isSpaceTransitioning = [this] { return transitioning; };
        callbacks.spaceGeneration = [this] { return generation; };
        callbacks.invalidated = [this](const WindowNodeID& id) { invalidatedNodes.push_back(id); };
        callbacks.adopt = [this](const WindowNodeID& id, const NativeWindowKey&, const WindowServerAXMetadata& metadata) {
            adopted.emplace_back(id, metadata);
        };
        callbacks.closed = [this](const WindowNodeID& id) { closedCalls.push_back(id); };
        callbacks.refreshNativeState = [this](WindowNodeID, NativeWindowKey asked) {
            ++presenceQueries;
            // The next on-screen value is written to the registry before presence is answered, so
            // the cycle that follows already sees it. An empty queue leaves the registry value as
            // it was.
            if (!visibility.empty()) {
                const bool onScreen = visibility.front();
                visibility.pop_front();
                update(asked.windowNumber, [&](WindowRegistryWindowSeed& seed) { seed.isOnScreen = onScreen; });
            }
            if (presence) return presenceNow(*presence);
            return presenceNow(desktop.hasWindow(static_cast<std::uint32_t>(asked.windowNumber)) ? Presence::present
                                                                                                 : Presence::absent);
        };
        liveness = Liveness::make(std::move(dependencies), std::move(callbacks));
    }

    // Only spawns the recheck. Nothing of it has to have run until the world is settled or
    // advanced, which lets a test start several before the first one proceeds.
    TaskHandle<Availability> startRecheck(std::int64_t number) {
        return spawn(world.executor(), Liveness::recheck(liveness, identity(number)));
    }
    TaskHandle<Availability> startRecheck(const WindowIdentity& asked) {
        return spawn(world.executor(), Liveness::recheck(liveness, asked));
    }
    // Runs a recheck to its end, letting time pass for its pauses.
    Availability recheck(std::int64_t number, double seconds = 2) {
        // The default of 2 seconds is well beyond the 0.6 second visibility deadline, so a check
        // that works has ended. One that hasn't is reported by the expectation, and uncertain is
        // returned only to keep the caller going.
        auto handle = startRecheck(number);
        world.advance(seconds);
        EXPECT_TRUE(handle.isFinished());
        return handle.value().value_or(Availability::uncertain);
    }
    // Binds an element the Accessibility interface reports destroyed.
    RegistryAXElementRef bindDead(std::int64_t number) { return liveness->binding(element(deadElement), node(number)); }
    void setOnScreen(std::int64_t number, bool onScreen) {
        update(number, [&](WindowRegistryWindowSeed& seed) { seed.isOnScreen = onScreen; });
    }
};

}  // namespace

// Entry points

TEST_F(LivenessTests, RecheckAnswersClosedAtOnceForAWindowTheRegistryNoLongerHolds) {
    struct Case {
        std::string name;
        std::function<void(WindowIdentity&)> change;
    };
    const std::vector<Case> cases{
        {"window gone", [](WindowIdentity& id) { id.nodeID = node(555); }},
        {"renumbered", [](WindowIdentity& id) { id.windowNumber = 555; }},
        {"other process instance", [](WindowIdentity& id) { id.processInstanceID = testProcess(pid, "org.other"); }},
        {"no node", [](WindowIdentity& id) { id.nodeID.reset(); }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh, valid identity, so exactly one part of it is wrong.
        WindowIdentity asked = identity(100);
        c.change(asked);
        auto handle = startRecheck(asked);
        world.settle();
        EXPECT_EQ(handle.value(), Availability::closed) << c.name;
    }
    // The answer comes from the registry alone: no enrichment was requested and no check was left
    // behind.
    EXPECT_TRUE(enricher->requests.empty());
    EXPECT_EQ(liveness->checkCount(), 0u);
}

TEST_F(LivenessTests, RechecksMeanwhileJoinOneCheckAndALaterOneStartsFresh) {
    // A live element must be bound, since the test is about a check that finds nothing wrong with
    // it.
    liveness->binding(element(100), node(100));
    const double start = world.clock().now();
    auto first = startRecheck(100);
    // Started before the executor has run the first recheck, so both wait on one check and a
    // single enrichment request serves them.
    auto second = startRecheck(100);
    world.settle();
    // A live element and nothing found: uncertain after one cycle, without a pause.
    EXPECT_EQ(first.value(), Availability::uncertain);
    EXPECT_EQ(second.value(), Availability::uncertain);
    EXPECT_EQ(enricher->requests.size(), 1u);
    EXPECT_EQ(presenceQueries, 0);
    // An unchanged clock proves that the check took no pause, because a pause needs the world to
    // advance.
    EXPECT_EQ(world.clock().now(), start);
    EXPECT_EQ(liveness->checkCount(), 0u);
    EXPECT_FALSE(liveness->boundElement(node(100))->isInvalidated());

    EXPECT_EQ(recheck(100), Availability::uncertain);
    // The finished check is not kept as a cached answer; a recheck after its end asks the enricher
    // again, giving 2 requests.
    EXPECT_EQ(enricher->requests.size(), 2u);
}

TEST_F(LivenessTests, BindingKeepsAnEqualLiveElementAndRenewsOtherwiseReopeningAClosedNode) {
    const auto bound = liveness->binding(element(100), node(100));
    const auto revision = liveness->bindingRevision(node(100));
    // This is a different wrapper of the same live element. The first wrapper is returned and the
    // revision stays put, so holders of the old reference are not invalidated for nothing.
    EXPECT_EQ(liveness->binding(element(100), node(100)), bound);
    EXPECT_EQ(liveness->bindingRevision(node(100)), revision);

    const auto other = element(101);
    EXPECT_EQ(liveness->binding(other, node(100)), other);
    EXPECT_NE(liveness->bindingRevision(node(100)), revision);

    // Closing takes both halves: an element that is destroyed and a window the desktop no longer
    // has. The recheck also invalidates the bound element, which the next step relies on.
    bindDead(101);
    desktop.closeWindow(101);
    ASSERT_EQ(recheck(101), Availability::closed);
    EXPECT_TRUE(liveness->closedNodes().contains(node(101)));
    // An invalidated element is replaced even by an equal one, and the new binding revives the node.
    const auto revived = element(deadElement);
    EXPECT_EQ(liveness->binding(revived, node(101)), revived);
    EXPECT_FALSE(liveness->closedNodes().contains(node(101)));
}

TEST_F(LivenessTests, BindMissingFocusedElementRefusesInOrderAndStartsNoCheck) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::function<void(WindowIdentity&, RegistryAXElementRef&)> change;
        std::function<void()> restore;
    };
    // Arrange and restore steps that do nothing, for the cases that only alter the identity or the
    // element.
    const auto nothing = [] {};
    const auto same = [](WindowIdentity&, RegistryAXElementRef&) {};
    const std::vector<Case> cases{
        {"engine not ready", [&] { setEngine(WindowEngineStatus::starting()); }, same,
         [&] { setEngine(WindowEngineStatus::ready()); }},
        {"desktop transition", [&] { transitioning = true; }, same, [&] { transitioning = false; }},
        {"invalidated element", nothing, [](WindowIdentity&, RegistryAXElementRef& e) { e->invalidate(); }, nothing},
        {"no node", nothing, [](WindowIdentity& id, RegistryAXElementRef&) { id.nodeID.reset(); }, nothing},
        {"already bound", [&] { liveness->binding(element(100), node(101)); }, same, nothing},
        {"registry lost it", nothing, [](WindowIdentity& id, RegistryAXElementRef&) { id.windowNumber = 555; }, nothing},
        {"other pid", nothing, [](WindowIdentity& id, RegistryAXElementRef&) { id.processIdentifier = 11; }, nothing},
        {"other bundle", nothing, [](WindowIdentity& id, RegistryAXElementRef&) { id.bundleIdentifier = "org.x"; },
         nothing},
    };
    for (const auto& c : cases) {
        c.arrange();
        // The case that binds an element does so on 101. Node 100 has to stay unbound, as the
        // successful call near the end needs it.
        const std::int64_t number = c.name == "already bound" ? 101 : 100;
        WindowIdentity asked = identity(number);
        auto focused = element(number);
        c.change(asked, focused);
        // Taken after arrange, which may itself bind an element and so change the revision.
        // Equality afterwards then speaks for the refused call alone.
        const auto before = liveness->bindingRevision(node(number));
        EXPECT_FALSE(liveness->bindMissingFocusedElement(focused, asked)) << c.name;
        EXPECT_EQ(liveness->bindingRevision(node(number)), before) << c.name;
        c.restore();
    }
    // A closed node refuses too.
    bindDead(101);
    desktop.closeWindow(101);
    ASSERT_EQ(recheck(101), Availability::closed);
    // Retaining 101 keeps its closed state, so the refusal below comes from that state and not
    // from a node that has been forgotten.
    liveness->retain({node(101)});
    EXPECT_FALSE(liveness->bindMissingFocusedElement(element(101), identity(101)));

    // The counterpart to all the refusals: with the engine ready, no transition, a valid element
    // and a matching identity, the binding is made.
    EXPECT_TRUE(liveness->bindMissingFocusedElement(element(100), identity(100)));
    EXPECT_TRUE(liveness->boundElement(node(100)));
    world.settle();
    // Even after all ready work has run there is no check, so binding a focused element does not
    // start one by itself.
    EXPECT_EQ(liveness->checkCount(), 0u);
}

TEST_F(LivenessTests, ElementDestroyedActsOnTheBoundObjectOnlyAndMarksTheCheckPending) {
    const auto bound = liveness->binding(element(100), node(100));
    EXPECT_FALSE(liveness->isCheckingInvalidatedBinding(node(100)));
    EXPECT_FALSE(liveness->isCheckingInvalidatedBinding(node(101)));

    // An equal element in another wrapper is not the bound object. A late notification for an
    // earlier wrapper must not invalidate the current binding.
    liveness->elementDestroyed(node(100), element(100));
    EXPECT_FALSE(bound->isInvalidated());
    EXPECT_TRUE(invalidatedNodes.empty());
    EXPECT_EQ(liveness->checkCount(), 0u);

    enricher->answer = nullptr;  // the check waits in its enrichment
    liveness->elementDestroyed(node(100), bound);
    EXPECT_TRUE(bound->isInvalidated());
    // The callback has already fired although nothing has been settled since, so invalidation is
    // reported at once and does not wait for the check.
    EXPECT_EQ(invalidatedNodes, std::vector<WindowNodeID>{node(100)});
    EXPECT_TRUE(liveness->isChecking(node(100)));
    EXPECT_TRUE(liveness->isCheckingInvalidatedBinding(node(100)));
}

TEST_F(LivenessTests, RetainCancelsAndForgetsUntrackedNodesAndAClosedRetainedNodeStaysClosed) {
    // Node 100 is closed first, so that the two calls to retain can show it kept and then
    // forgotten.
    bindDead(100);
    desktop.closeWindow(100);
    ASSERT_EQ(recheck(100), Availability::closed);
    EXPECT_FALSE(liveness->isCheckingInvalidatedBinding(node(100)));

    // Without an answer the enrichment stays open, which holds the check for 101 in flight until
    // retain cancels it.
    enricher->answer = nullptr;
    bindDead(101);
    auto waiting = startRecheck(101);
    world.settle();
    ASSERT_TRUE(liveness->isChecking(node(101)));

    liveness->retain({node(100)});
    // Lets the cancelled check unwind. Its waiter receives uncertain rather than closed, since
    // cancellation says nothing about the window.
    world.settle();
    EXPECT_EQ(waiting.value(), Availability::uncertain);
    EXPECT_FALSE(liveness->isChecking(node(101)));
    EXPECT_FALSE(liveness->boundElement(node(101)));
    EXPECT_TRUE(liveness->closedNodes().contains(node(100)));

    // The set passed in is the complete list of tracked nodes, so an empty one drops bindings and
    // closed nodes alike. Other tests use this call to start over between cases.
    liveness->retain({});
    EXPECT_TRUE(liveness->closedNodes().empty());
    EXPECT_FALSE(liveness->boundElement(node(100)));
}

TEST_F(LivenessTests, ResumeInvalidatedBindingsWaitsOutADesktopTransition) {
    enricher->answer = nullptr;
    auto dead = bindDead(100);
    // Invalidated directly and not through elementDestroyed, so no check has been started and
    // resumeInvalidatedBindings has something to find.
    dead->invalidate();
    liveness->binding(element(101), node(101));
    transitioning = true;
    liveness->resumeInvalidatedBindings();
    EXPECT_EQ(liveness->checkCount(), 0u);
    transitioning = false;
    liveness->resumeInvalidatedBindings();
    liveness->resumeInvalidatedBindings();
    // One check after two calls: the second finds node 100 already being checked, and node 101
    // with its live element is passed over.
    EXPECT_EQ(liveness->checkCount(), 1u);
    EXPECT_TRUE(liveness->isChecking(node(100)));
}

TEST_F(LivenessTests, AnchorRecheckReportsProgressOnlyForADestroyedElement) {
    std::vector<WindowSwitcherPreparationPhase> phases;
    const auto report = [&](WindowSwitcherPreparationPhase phase) { phases.push_back(phase); };

    const auto live = liveness->binding(element(100), node(100));
    // The element is alive, so the anchor recheck ends before any enrichment. That is less than an
    // ordinary recheck does, which would send one request here.
    auto anchor = spawn(world.executor(), Liveness::recheckInvalidatedAnchor(liveness, identity(100), report));
    world.advance(2);
    EXPECT_EQ(anchor.value(), Availability::uncertain);
    EXPECT_TRUE(phases.empty());
    EXPECT_FALSE(live->isInvalidated());
    EXPECT_TRUE(enricher->requests.empty());

    const auto dead = bindDead(101);
    desktop.closeWindow(101);
    anchor = spawn(world.executor(), Liveness::recheckInvalidatedAnchor(liveness, identity(101), report));
    world.advance(2);
    EXPECT_EQ(anchor.value(), Availability::closed);
    // The phase is reported once for the whole check, however many steps follow it.
    EXPECT_EQ(phases, std::vector<WindowSwitcherPreparationPhase>{WindowSwitcherPreparationPhase::checkingClosure});
    EXPECT_TRUE(dead->isInvalidated());
    EXPECT_EQ(invalidatedNodes, std::vector<WindowNodeID>{node(101)});
}

// The evidence loop

TEST_F(LivenessTests, AnUnboundNodeIsNeverClosed) {
    // The window is really gone, yet without a bound element there is no destruction to go by. The
    // check ends as uncertain and does not even ask for presence.
    desktop.closeWindow(100);
    EXPECT_EQ(recheck(100), Availability::uncertain);
    EXPECT_TRUE(closedCalls.empty());
    EXPECT_EQ(presenceQueries, 0);
}

TEST_F(LivenessTests, ADestroyedWindowTheWindowServerNoLongerListsClosesAfterOneCycleAndOnePause) {
    const auto dead = bindDead(100);
    desktop.closeWindow(100);
    auto handle = startRecheck(100);
    // Runs the first cycle up to its pause. By then the element is known to be destroyed, but the
    // answer is held back until presence has been confirmed after the pause.
    world.settle();
    EXPECT_TRUE(dead->isInvalidated());
    EXPECT_FALSE(handle.isFinished());
    // Enough time for the one pause. The presence query that follows finds the window absent and
    // closes the node without a second enrichment.
    world.advance(0.04);
    EXPECT_EQ(handle.value(), Availability::closed);
    EXPECT_EQ(enricher->requests.size(), 1u);
    EXPECT_EQ(presenceQueries, 1);
    EXPECT_EQ(closedCalls, std::vector<WindowNodeID>{node(100)});
    EXPECT_TRUE(liveness->closedNodes().contains(node(100)));

    // Known closed: answered at once.
    EXPECT_EQ(recheck(100), Availability::closed);
    // The request count still stands at 1, so the second recheck was answered from the closed
    // nodes.
    EXPECT_EQ(enricher->requests.size(), 1u);
}

TEST_F(LivenessTests, AListedWindowClosesAtTheCycleItsVisibilityAllows) {
    struct Case {
        // The first value is the on-screen state when the check begins, the others are handed out
        // one per presence query.
        std::vector<bool> visibility;
        std::size_t closingCycle;
    };
    // In the first case the window shows in cycles 1 and 2, is hidden in cycle 3 and closes there.
    // In the second it is already hidden in cycle 2, but having been seen in cycle 1 it closes
    // only in cycle 3. In the third it never shows and closes in cycle 2.
    const std::vector<Case> cases{{{true, true, false}, 3}, {{true, false, false}, 3}, {{false, false}, 2}};
    for (const auto& c : cases) {
        // Forgets the closed state of the previous case; otherwise the recheck would answer closed
        // at once without running a cycle.
        liveness->retain({});
        enricher->requests.clear();
        closedCalls.clear();
        presenceQueries = 0;
        setOnScreen(100, c.visibility.front());
        visibility.assign(c.visibility.begin() + 1, c.visibility.end());
        bindDead(100);
        EXPECT_EQ(recheck(100), Availability::closed);
        EXPECT_EQ(enricher->requests.size(), c.closingCycle);
        // Queries fall between cycles, so closing in cycle 3 takes 2 of them and closing in cycle
        // 2 takes 1.
        EXPECT_EQ(presenceQueries, static_cast<int>(c.closingCycle - 1));
        EXPECT_EQ(closedCalls.size(), 1u);
    }
}

TEST_F(LivenessTests, AWindowThatKeepsShowingEndsUncertainAtItsVisibilityDeadline) {
    for (int cycle = 0; cycle < 40; ++cycle) visibility.push_back(cycle % 2 == 1);  // on, off, on, off...
    bindDead(100);
    const double start = world.clock().now();
    auto handle = startRecheck(100);
    double ended = -1;
    // Steps of 10 ms measure the end to within one step. The limit of 100 steps, one second in
    // all, keeps a check that never ends from hanging the test.
    for (int step = 0; step < 100 && !handle.isFinished(); ++step) {
        world.advance(0.01);
        if (handle.isFinished()) ended = world.clock().now();
    }
    EXPECT_EQ(handle.value(), Availability::uncertain);
    // 0.6 s after the first sighting, at the first cycle that finds the deadline passed.
    EXPECT_GE(ended - start, 0.6 - 1e-9);
    EXPECT_LE(ended - start, 0.65);
    EXPECT_TRUE(closedCalls.empty());
}

TEST_F(LivenessTests, UnknownPresenceAndMovedDesktopsEndUncertainWithoutClosing) {
    struct Case {
        std::string name;
        std::function<void()> duringPause;
        // Only an unknown presence gets as far as the query. The other changes are noticed after
        // the pause and end the check before it asks.
        int presenceQueries;
    };
    const std::vector<Case> cases{
        {"presence unknown", [&] { presence = Presence::unknown; }, 1},
        {"desktop transition", [&] { transitioning = true; }, 0},
        {"generation moved", [&] { ++generation; }, 0},
        {"current desktops changed",
         [&] {
             // The same application and windows are reported again and only the current desktops
             // differ. This case stands last because the loop doesn't undo it.
             WindowRegistryEvent::InventoryReconciled inventory;
             inventory.applications = {{process, testApplication(process, "Editor")}};
             for (const auto& entry : seeds) inventory.windows.push_back(entry.second);
             inventory.currentSpaceIDs = {1, 2};
             apply(inventory);
         },
         0},
    };
    // Gone from the desktop and off screen, the window would close if nothing interfered. Each
    // uncertain answer is therefore due to the change made during the pause.
    desktop.closeWindow(100);
    setOnScreen(100, false);
    for (const auto& c : cases) {
        liveness->retain({});
        presenceQueries = 0;
        presence.reset();
        transitioning = false;
        bindDead(100);
        auto handle = startRecheck(100);
        // Brings the check into its first pause, so the change lands in the middle of it and not
        // before it began.
        world.settle();
        c.duringPause();
        world.advance(1);
        EXPECT_EQ(handle.value(), Availability::uncertain) << c.name;
        EXPECT_EQ(presenceQueries, c.presenceQueries) << c.name;
        EXPECT_TRUE(closedCalls.empty()) << c.name;
    }
}

TEST_F(LivenessTests, PositiveEvidenceIsAdoptedAndANewLiveBindingMidCheckAnswersAvailable) {
    // Both states are adopted as evidence that the window exists, but only an ordinary window can
    // be activated and so answers available.
    for (const auto state : {WindowPresentationState::ordinary, WindowPresentationState::auxiliary}) {
        liveness->retain({});
        adopted.clear();
        const auto found = element(100);
        // Captures the loop's variables by reference, which holds because each iteration finishes
        // its recheck before they go out of scope. The function is replaced after the loop.
        enricher->answer = [&](const WindowServerMetadataRequest&) {
            WindowServerMetadataEnrichmentResult result;
            result.metadata = {record(100, found, state)};
            result.verifiedProcessIdentifiers = {pid};
            return result;
        };
        bindDead(100);
        EXPECT_EQ(recheck(100), state == WindowPresentationState::ordinary ? Availability::available
                                                                           : Availability::uncertain);
        ASSERT_EQ(adopted.size(), 1u);
        EXPECT_EQ(adopted.front().second.element, found);
    }

    liveness->retain({});
    enricher->answer = [](const WindowServerMetadataRequest& request) {
        WindowServerMetadataEnrichmentResult result;
        result.verifiedProcessIdentifiers = {request.processIdentifier};
        return result;
    };
    setOnScreen(100, false);
    bindDead(100);
    auto handle = startRecheck(100);
    // The first cycle has seen the dead element and is pausing. The live binding made next
    // replaces it under the running check.
    world.settle();
    liveness->binding(element(100), node(100));
    world.advance(1);
    EXPECT_EQ(handle.value(), Availability::available);
    // The counter covers the whole test: neither adopted metadata nor the new binding needed a
    // presence query.
    EXPECT_EQ(presenceQueries, 0);
}
