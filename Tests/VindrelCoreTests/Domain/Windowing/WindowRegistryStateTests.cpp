/*
 * Pins down, rule by rule, how the window registry state answers single events: which late ones it
 * refuses, which node a window gets, and what removal, focus and inventories do to windows,
 * applications and the focus history. Most tests build a fresh driver, apply events at chosen or
 * automatic sequence numbers, and compare the returned mutation with an expected one before
 * reading the state back. The sequence numbers carry the meaning, since the order of calls and the
 * order of sequences often differ on purpose. Internals that events do not expose, such as
 * tombstones, are read through the inspector, which also plants or deletes ledger entries.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryState.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

using E = WindowRegistryEvent;
using Inspect = WindowRegistryStateInspector;

// The two processes differ in both identifiers. Their numbers 42 and 7 return as plain literals
// where tests name the frontmost process, so changing them here means changing those literals too.
const ProcessInstanceID editor = testProcess(42, "org.example.editor");
const ProcessInstanceID viewer = testProcess(7, "org.example.viewer");

// The time given here is the time of the focus and is separate from the seed's own observation
// time. With records set to false the focus moves in the state but does not enter the activity
// ledger.
E::WindowFocused focused(const WindowRegistryWindowSeed& seed, double at, bool records = true) {
    return E::WindowFocused{seed, testDate(at), records};
}

// Applications are built only for the listed processes, and windows are not checked against them.
// The broken-contract test relies on this to pass a window whose application is absent.
E::InventoryReconciled inventory(std::vector<WindowRegistryWindowSeed> windows,
                                 std::vector<ProcessInstanceID> processes, bool removes) {
    E::InventoryReconciled payload;
    for (const auto& process : processes) payload.applications.emplace(process, testApplication(process));
    payload.windows = std::move(windows);
    payload.allowsWindowRemoval = removes;
    return payload;
}

// A state built on this ledger takes its latest event sequence from the entry, so events that are
// numbered by hand must be chosen with that sequence in mind.
WindowActivityLedger ledgerWith(const WindowRegistryWindowSeed& seed, std::uint64_t sequence, double at) {
    WindowActivityLedger ledger;
    ledger.recordFocus(keyOf(seed), seed.applicationName, seed.title, testDate(at), sequence, 500);
    return ledger;
}

// Comparing a complete mutation checks all four parts at once, so an unexpected removal or ledger
// change fails a test that is mainly about something else.
WindowRegistryMutation mutation(bool changed, std::optional<WindowNodeID> node = std::nullopt,
                                bool activity = false, std::unordered_set<WindowNodeID> removed = {}) {
    return WindowRegistryMutation{changed, std::move(node), activity, std::move(removed)};
}

}  // namespace

// MARK: - Stamps and tombstones

TEST(WindowRegistryStateTests, AcceptsAnEventAtAStampAndRejectsOneBelowIt) {
    // Each case stamps something at sequence 10 and then offers an event at 9 or 10.
    struct Case {
        const char* name;
        // Runs first and leaves a stamp or tombstone at sequence 10 on the process, window or
        // application that the later event touches.
        std::function<void(RegistryDriver&)> stamp;
        // A function rather than a stored payload, so that both offered sequences get a newly
        // built event.
        std::function<E::Payload()> later;
        std::function<bool(const RegistryDriver&)> tookEffect;
    };
    const auto seed = testSeed(editor, 1, 1);
    auto retitled = seed;
    retitled.title = "Renamed";
    // A missing window yields the title of a default record, so a wrong result shows up as a
    // failed expectation instead of the use of an empty optional.
    const auto titleOf = [](const RegistryDriver& d) { return d.state.window(testNode(1)).value_or(WindowRegistryWindow{}).title; };
    const Case cases[] = {
        {"process tombstone blocks an application",
         [&](RegistryDriver& d) { d.apply(10, E::ProcessRemoved{editor}); },
         [&] { return E::ApplicationUpsert{editor, testApplication(editor)}; },
         [&](const RegistryDriver& d) { return d.snapshot().applications.size() == 1; }},
        {"process tombstone blocks a window",
         [&](RegistryDriver& d) { d.apply(10, E::ProcessRemoved{editor}); },
         [&] { return E::WindowUpsert{testSeed(editor, 1, 2)}; },
         [&](const RegistryDriver& d) { return d.snapshot().windows.size() == 1; }},
        {"native tombstone blocks the window's return",
         [&](RegistryDriver& d) {
             // The window must exist before it can be removed at 10. Its return is then offered
             // under node 2, because node 1 would be refused as a removed identifier whatever the
             // sequence, and the native tombstone would go untested.
             d.apply(5, E::WindowUpsert{seed});
             d.apply(10, E::WindowRemoved{editor, 1, std::nullopt});
         },
         [&] { return E::WindowUpsert{testSeed(editor, 1, 2)}; },
         [&](const RegistryDriver& d) { return d.snapshot().windows.size() == 1; }},
        {"metadata stamp keeps observed values",
         [&](RegistryDriver& d) { d.apply(10, E::WindowUpsert{seed}); },
         [&] { return E::WindowUpsert{retitled}; },
         [&](const RegistryDriver& d) { return titleOf(d) == "Renamed"; }},
        {"application stamp keeps the newer record",
         [&](RegistryDriver& d) { d.apply(10, E::ApplicationUpsert{editor, testApplication(editor, "Old")}); },
         [&] { return E::ApplicationUpsert{editor, testApplication(editor, "New")}; },
         [&](const RegistryDriver& d) { return d.snapshot().applications.at(0).localizedName == "New"; }},
    };
    for (const auto& c : cases) {
        // The boundary lies between these two values: 9 is below the stamp and must leave things
        // as they were, while 10 equals it and must be accepted.
        for (const std::uint64_t sequence : {9u, 10u}) {
            RegistryDriver driver;
            c.stamp(driver);
            const auto result = driver.apply(sequence, c.later());
            EXPECT_EQ(c.tookEffect(driver), sequence == 10) << c.name << " at " << sequence;
            if (sequence == 9) {
                EXPECT_FALSE(result.changed) << c.name;
            }
        }
    }
}

TEST(WindowRegistryStateTests, AnApplicationUpsertClearsTheTombstoneOfAnUnknownRemovedProcess) {
    RegistryDriver driver;
    // Removing a process the state has not seen reports no change and does not raise the
    // generation, yet it leaves a tombstone at 10. That tombstone is what refuses the upsert at 9
    // and lets the one at 10 through.
    EXPECT_EQ(driver.apply(10, E::ProcessRemoved{viewer}), WindowRegistryMutation{});
    EXPECT_EQ(Inspect::processTombstone(driver.state, viewer), std::optional<std::uint64_t>(10));
    EXPECT_EQ(driver.state.generation(), 0u);

    EXPECT_EQ(driver.apply(9, E::ApplicationUpsert{viewer, testApplication(viewer)}), WindowRegistryMutation{});
    EXPECT_EQ(driver.apply(10, E::ApplicationUpsert{viewer, testApplication(viewer)}), mutation(true));
    // An accepted application lifts the tombstone, so the process instance counts as running again
    // and is no longer barred by its earlier removal.
    EXPECT_FALSE(Inspect::processTombstone(driver.state, viewer));
    // The same record again is no change.
    EXPECT_EQ(driver.apply(11, E::ApplicationUpsert{viewer, testApplication(viewer)}), mutation(false));
}

TEST(WindowRegistryStateTests, ARemovedNodeNeverComesBackThroughItsIdentifier) {
    ScopedLogCapture log;
    ScopedProducerContractBreaches breaches;
    RegistryDriver driver;
    const auto seed = testSeed(editor, 1, 1);
    driver.apply(E::WindowUpsert{seed});
    // The removal names only the native number; the state resolves it to node 1, and that node is
    // retired for good.
    ASSERT_EQ(driver.apply(E::WindowRemoved{editor, 1, std::nullopt}).removedNodeIDs.size(), 1u);

    // Newer, and the native key is free again, yet the old identifier is refused.
    EXPECT_EQ(driver.apply(100, E::WindowUpsert{seed}), WindowRegistryMutation{});
    EXPECT_EQ(driver.apply(101, focused(seed, 1100)), WindowRegistryMutation{});
    EXPECT_TRUE(driver.snapshot().windows.empty());
    // One breach for the upsert and one for the focus report: both entry paths must check for a
    // retired identifier, not just the plain update.
    EXPECT_EQ(breaches.messages().size(), 2u);
    ASSERT_FALSE(log.sink().messages().empty());
    EXPECT_NE(log.sink().messages().front().find("reuses the removed node"), std::string::npos);
    EXPECT_EQ(log.sink().messages().front().find("Window 1"), std::string::npos);  // no titles in the log

    // The window comes back under the identifier its producer newly gives it.
    auto reborn = seed;
    reborn.nodeID = testNode(2);
    // Only the node identifier is retired. The native key can be registered again, and from here
    // on it leads to node 2.
    EXPECT_EQ(driver.apply(E::WindowUpsert{reborn}), mutation(true, testNode(2)));
    EXPECT_EQ(driver.state.nodeID(keyOf(seed)), testNode(2));
}

TEST(WindowRegistryStateTests, ChoosesTheRegisteredNodeTheCarriedOneOrAFreshOne) {
    // Every case starts its own driver, so a freshly made identifier is expected to be the first
    // one that driver hands out.
    const auto fresh = testNode(RegistryDriver::firstFreshNode);
    struct Case {
        const char* name;
        WindowRegistryWindowSeed seed;
        WindowNodeID expected;
        std::size_t windows;
    };
    auto registeredElsewhere = testSeed(editor, 1, 9);  // window 1 is registered to node 1
    auto otherProcess = testSeed(viewer, 1, 1);         // node 1 belongs to the editor
    auto otherNumber = testSeed(editor, 2, 1);          // node 1 has window number 1
    const Case cases[] = {
        {"a registered key wins over the carried identifier", registeredElsewhere, testNode(1), 1},
        {"an unknown carried identifier is taken", testSeed(editor, 3, 3), testNode(3), 2},
        {"an identifier of another process instance is not", otherProcess, fresh, 2},
        {"an identifier of another window number is not", otherNumber, fresh, 2},
    };
    for (const auto& c : cases) {
        RegistryDriver driver;
        auto original = testSeed(editor, 1, 1);
        // This title differs from the one the seeds carry, so it reveals whether a later seed was
        // merged into node 1 by mistake.
        original.title = "Original";
        driver.apply(E::WindowUpsert{original});
        EXPECT_EQ(driver.apply(E::WindowUpsert{c.seed}).nodeID, c.expected) << c.name;
        EXPECT_EQ(driver.snapshot().windows.size(), c.windows) << c.name;
        EXPECT_EQ(driver.state.nodeID(keyOf(c.seed)), c.expected) << c.name;
        // Two windows mean that the seed opened a second one, and then node 1 must be untouched.
        // In the single-window case the seed updates node 1 itself, so its title is expected to
        // move.
        if (c.windows == 2) {
            EXPECT_EQ(driver.state.window(testNode(1))->title, "Original") << c.name;
        }
        EXPECT_TRUE(Inspect::invariantViolations(driver.state).empty()) << c.name;
    }
}

// Without a number there is no native key to register, so both the upsert and the focus report are
// dropped whole. The generation of 0 shows that not even the frontmost process moved with the
// refused focus.
TEST(WindowRegistryStateTests, AWindowSeedWithoutANativeNumberChangesNothing) {
    RegistryDriver driver;
    auto seed = testSeed(testProcess(99), 1, 1);
    seed.nativeWindowNumber.reset();
    EXPECT_EQ(driver.apply(E::WindowUpsert{seed}), WindowRegistryMutation{});
    EXPECT_EQ(driver.apply(focused(seed, 1000)), WindowRegistryMutation{});
    EXPECT_TRUE(driver.snapshot().windows.empty());
    EXPECT_FALSE(driver.state.currentFocusedNodeID());
    EXPECT_EQ(driver.state.generation(), 0u);
}

// MARK: - Window updates

TEST(WindowRegistryStateTests, AStaleSeedStillMergesANewerLedgerFocus) {
    // The window was focused at sequence 10, time 1100 (or never); the ledger then learns of
    // another focus, as after a reload, and a stale seed arrives.
    struct Case {
        bool windowFocused;
        std::uint64_t entrySequence;
        double entryTime;
        // What the window should hold afterwards. The sequence decides first: an entry at 5 loses
        // to a focus at 10 although its time of 2000 is later than 1100. Only when both sequences
        // are 10 does the later time count.
        std::uint64_t expectedSequence;
        double expectedTime;
    };
    const Case cases[] = {
        {false, 50, 1500, 50, 1500},  {true, 50, 1500, 50, 1500},  // a later focus is taken
        {true, 5, 2000, 10, 1100},                                  // an earlier one is not, whatever its time
        {true, 10, 1200, 10, 1200},  {true, 10, 1000, 10, 1100},   // the same focus keeps the later time
    };
    const auto seed = testSeed(editor, 1, 1);
    for (const auto& c : cases) {
        RegistryDriver driver;
        // The focus is not recorded, so the ledger stays empty until an entry is planted directly
        // below. Planting it that way moves no sequence or stamp in the state.
        if (c.windowFocused)
            driver.apply(10, focused(seed, 1100, false));
        else
            driver.apply(10, E::WindowUpsert{seed});
        Inspect::ledger(driver.state).recordFocus(keyOf(seed), "App", "Window 1", testDate(c.entryTime),
                                                  c.entrySequence, 500);

        auto stale = seed;
        stale.title = "Late title";
        // The expected change is derived from the focus time before the event, which is 1100 or,
        // without a focus, 0. For the entry at 10 with time 1000 the result stays 1100, so the
        // stale seed must report no change.
        const bool moves = c.expectedTime != (c.windowFocused ? 1100 : 0);
        // Sequence 8 is below the metadata stamp of 10, so the new title is refused. The ledger
        // merge does not depend on that stamp and still happens, which is why the node is named in
        // the result.
        EXPECT_EQ(driver.apply(8, E::WindowUpsert{stale}), mutation(moves, testNode(1))) << c.entrySequence;
        const auto window = *driver.state.window(testNode(1));
        EXPECT_EQ(window.focusSequence, std::optional(c.expectedSequence)) << c.entrySequence;
        EXPECT_EQ(window.lastFocusedAt, testDate(c.expectedTime)) << c.entrySequence;
        EXPECT_EQ(window.title, "Window 1");
        EXPECT_EQ(window.metadataSequence, 10u);
    }
}

// The window starts on desktops 1 and 2. A window-server seed with desktop 3 replaces them and
// leaves {3}, whereas an accessibility seed adds to them and gives {1, 2, 3}. An empty set from
// the window server means no information in a single update but no desktops in an inventory.
TEST(WindowRegistryStateTests, DesktopsFollowTheWindowServerAndOnlyGrowFromOtherObservers) {
    struct Case {
        WindowItemSource source;
        std::set<std::uint64_t> seedSpaces;
        bool throughInventory;  // an inventory replaces window-server desktops even when empty
        std::set<std::uint64_t> expected;
    };
    using Src = WindowItemSource;
    const Case cases[] = {
        {Src::windowServer, {}, false, {1, 2}}, {Src::windowServer, {}, true, {}},
        {Src::windowServer, {3}, false, {3}},   {Src::accessibility, {3}, false, {1, 2, 3}},
        {Src::accessibility, {}, false, {1, 2}}, {Src::accessibility, {}, true, {1, 2}},
    };
    for (const auto& c : cases) {
        RegistryDriver driver;
        auto seed = testSeed(editor, 1, 1);
        seed.spaceIDs = {1, 2};
        driver.apply(E::WindowUpsert{seed});
        seed.source = c.source;
        seed.spaceIDs = c.seedSpaces;
        // Both paths carry the same seed, so a different outcome can come only from how the event
        // treats an empty desktop set. The inventory removes nothing here.
        if (c.throughInventory)
            driver.apply(inventory({seed}, {editor}, false));
        else
            driver.apply(E::WindowUpsert{seed});
        EXPECT_EQ(driver.state.window(testNode(1))->spaceIDs, c.expected)
            << static_cast<int>(c.source) << " inventory " << c.throughInventory;
    }
}

// Missing geometry is treated as not observed and leaves the known frame and display in place,
// while values such as the title, the minimized flag and the source follow the newer event.
TEST(WindowRegistryStateTests, TakesObservedValuesButKeepsAKnownFrameAndTheLatestSighting) {
    RegistryDriver driver;
    auto seed = testSeed(editor, 1, 1);
    seed.display = DisplayInfo{1, WindowFrame{0, 0, 1920, 1080}, true};
    driver.apply(E::WindowUpsert{seed});
    const auto discovered = driver.state.latestEventSequence();

    auto later = seed;
    later.frame.reset();
    later.display.reset();
    later.isMinimized = true;
    later.title = "Renamed";
    later.source = WindowItemSource::accessibility;
    later.observedAt = testDate(900);  // an older sighting
    driver.apply(E::WindowUpsert{later});
    const auto window = *driver.state.window(testNode(1));
    EXPECT_EQ(window.frame, seed.frame);
    EXPECT_EQ(window.display, seed.display);
    EXPECT_TRUE(window.isMinimized);
    EXPECT_EQ(window.source, WindowItemSource::accessibility);
    // The newer event carries the older sighting time 900, and the window keeps 1000: the last
    // sighting moves forward only, whatever the event sequence says.
    EXPECT_EQ(window.lastSeenAt, testDate(1000));
    // Discovery stays at the event that first registered the window, although both the title
    // revision and the metadata stamp move to the second event.
    EXPECT_EQ(window.discoverySequence, discovered);
    EXPECT_EQ(window.titleRevision, driver.state.latestEventSequence());
    EXPECT_EQ(window.metadataSequence, driver.state.latestEventSequence());

    // The same observation again only moves the metadata stamp, which is still a change.
    EXPECT_TRUE(driver.apply(E::WindowUpsert{later}).changed);
    // An apply without a number takes the one after the latest, so the repeat is exactly one step
    // later. The title did not change in it, and its revision therefore stays one behind.
    EXPECT_EQ(driver.state.window(testNode(1))->titleRevision, driver.state.latestEventSequence() - 1);
}

// The title is guarded by its own revision, not just by the event sequence. A read that began
// before another title change would otherwise write back an outdated title even though its event
// arrives last.
TEST(WindowRegistryStateTests, AMetadataUpdateSetsTheTitleOnlyFromTheRevisionItStartedFrom) {
    const auto seed = testSeed(editor, 1, 1);
    struct Case {
        const char* name;
        std::string title;
        std::int64_t revisionOffset;  // from the window's title revision
        bool titleTaken;
    };
    const Case cases[] = {
        {"a current read", "Fresh", 0, true},
        {"a read that started before another title change", "Fresh", -1, false},
        {"an empty title", "", 0, false},
        {"the same title", "Window 1", 0, false},
    };
    for (const auto& c : cases) {
        RegistryDriver driver;
        driver.apply(5, E::WindowUpsert{seed});
        // The window was registered at sequence 5, so its title revision is 5. An offset of -1
        // makes the update claim revision 4, which no longer matches.
        const std::uint64_t revision = driver.state.window(testNode(1))->titleRevision;
        const auto result = driver.apply(
            8, E::WindowMetadataUpdated{testNode(1), keyOf(seed), c.title,
                                        static_cast<std::uint64_t>(static_cast<std::int64_t>(revision) + c.revisionOffset),
                                        WindowPresentationState::auxiliary});
        // The result is a change in every case because the presentation state and the metadata
        // stamp still move. A refused title does not refuse the rest of the update.
        EXPECT_EQ(result, mutation(true, testNode(1))) << c.name;
        const auto window = *driver.state.window(testNode(1));
        EXPECT_EQ(window.title, c.titleTaken ? c.title : "Window 1") << c.name;
        // The revision moves to 8 only together with the title. An empty or identical title leaves
        // it at 5, so another read that started from 5 would still match.
        EXPECT_EQ(window.titleRevision, c.titleTaken ? 8u : 5u) << c.name;
        EXPECT_EQ(window.presentationState, WindowPresentationState::auxiliary) << c.name;
        EXPECT_EQ(window.metadataSequence, 8u) << c.name;
    }
}

TEST(WindowRegistryStateTests, AMetadataUpdateActsOnlyOnTheCurrentWindowOfItsKey) {
    RegistryDriver driver;
    const auto seed = testSeed(editor, 1, 1);
    driver.apply(10, E::WindowUpsert{seed});
    const auto update = [&](WindowNodeID node, NativeWindowKey key) {
        // The expected title revision is 10, the sequence at which the window was registered, so
        // the refusals below are due to the node, the key or the event sequence and not to the
        // title guard.
        return E::WindowMetadataUpdated{node, key, "New", 10, WindowPresentationState::ordinary};
    };
    auto otherKey = keyOf(seed);
    otherKey.windowNumber = 2;
    // Three separate reasons to refuse follow: node 2 is not registered, node 1 does not belong to
    // window number 2, and sequence 9 is older than the stamp of 10. None of them names a node in
    // the result.
    EXPECT_EQ(driver.apply(11, update(testNode(2), keyOf(seed))), WindowRegistryMutation{});
    EXPECT_EQ(driver.apply(12, update(testNode(1), otherKey)), WindowRegistryMutation{});
    EXPECT_EQ(driver.apply(9, update(testNode(1), keyOf(seed))), WindowRegistryMutation{});
    // Nothing to change, and the stamp is the same: unchanged, but the node is named.
    auto same = update(testNode(1), keyOf(seed));
    same.title = "Window 1";
    EXPECT_EQ(driver.apply(10, same), mutation(false, testNode(1)));
    EXPECT_EQ(driver.state.window(testNode(1))->title, "Window 1");
}

// MARK: - Removal

TEST(WindowRegistryStateTests, RemovesTheRegisteredWindowUnlessItWasUpdatedLater) {
    const auto first = testSeed(editor, 1, 1);
    const auto second = testSeed(editor, 2, 2);
    // The sequence is the one given to the removal event. The two windows are registered at 10 and
    // the first is focused at 11, so 20 is newer than both and 9 is older than both.
    struct Case {
        const char* name;
        std::optional<std::int64_t> number;
        std::optional<std::uint64_t> node;
        std::uint64_t sequence;
        WindowRegistryMutation expected;
    };
    const Case cases[] = {
        {"the registered node wins over the named one", 1, 2, 20, mutation(true, testNode(1), false, {testNode(1)})},
        {"the named node stands in for an unknown number", 9, 2, 20, mutation(true, testNode(2), false, {testNode(2)})},
        {"without a number the named node is removed", std::nullopt, 2, 20,
         mutation(true, testNode(2), false, {testNode(2)})},
        {"a window updated after the removal stays", 1, std::nullopt, 9, mutation(false, testNode(1))},
        {"an unknown node is reported unchanged", std::nullopt, 5, 20, mutation(false, testNode(5))},
        {"nothing to resolve", 9, std::nullopt, 20, mutation(false)},
    };
    for (const auto& c : cases) {
        RegistryDriver driver;
        driver.apply(10, E::WindowUpsert{first});
        driver.apply(10, E::WindowUpsert{second});
        driver.apply(11, focused(first, 1100));
        const auto nodeArg = c.node ? std::optional(testNode(*c.node)) : std::nullopt;
        // The expected activity flag is false throughout, although the focus at 11 put the first
        // window into the ledger. A plain removal keeps the history; only the end of the window's
        // lifecycle takes it.
        EXPECT_EQ(driver.apply(c.sequence, E::WindowRemoved{editor, c.number, nodeArg}), c.expected) << c.name;
        for (const auto& removed : c.expected.removedNodeIDs) {
            EXPECT_FALSE(driver.state.window(removed)) << c.name;
            // The tombstone carries the sequence of the removal itself, so 20 here, not the
            // window's last stamp.
            EXPECT_EQ(Inspect::nodeTombstone(driver.state, removed), std::optional(c.sequence)) << c.name;
        }
        // Focus goes with the focused window only.
        EXPECT_EQ(driver.state.currentFocusedNodeID().has_value(), !c.expected.removedNodeIDs.contains(testNode(1)))
            << c.name;
        EXPECT_TRUE(Inspect::invariantViolations(driver.state).empty()) << c.name;
    }
}

// A lifecycle end works on the native key, so it can clear a ledger entry for a window that was
// not registered. Window 2 exists only in the ledger: its end is a change with activity but
// without a node or a removed window.
TEST(WindowRegistryStateTests, ALifecycleEndTakesTheWindowsHistoryEvenWhenTheWindowIsUnknown) {
    const auto known = testSeed(editor, 1, 1);
    const auto unknown = testSeed(editor, 2, 2);
    WindowActivityLedger ledger = ledgerWith(known, 3, 500);
    ledger.recordFocus(keyOf(unknown), "App", "Window 2", testDate(400), 2, 500);
    RegistryDriver driver(ledger);
    driver.apply(E::WindowUpsert{known});

    EXPECT_EQ(driver.apply(E::WindowLifecycleEnded{editor, 2, std::nullopt}), mutation(true, std::nullopt, true));
    // The entry is gone after the first end, so repeating the event finds neither a window nor
    // history and reports nothing.
    EXPECT_EQ(driver.apply(E::WindowLifecycleEnded{editor, 2, std::nullopt}), WindowRegistryMutation{});
    EXPECT_EQ(driver.apply(E::WindowLifecycleEnded{editor, 1, std::nullopt}),
              mutation(true, testNode(1), true, {testNode(1)}));
    EXPECT_TRUE(driver.state.activityLedger().entries.empty());
}

TEST(WindowRegistryStateTests, ProcessRemovalTakesItsWindowsHistoryFocusAndFrontmost) {
    // The entry belongs to window 9, which is not registered in this test. Process removal must
    // therefore clear the ledger by process and not just by the windows it takes away.
    RegistryDriver driver(ledgerWith(testSeed(editor, 9, 9), 3, 500));
    driver.apply(E::ApplicationUpsert{editor, testApplication(editor)});
    driver.apply(E::ApplicationUpsert{viewer, testApplication(viewer)});
    driver.apply(E::WindowUpsert{testSeed(editor, 1, 1)});
    driver.apply(E::WindowUpsert{testSeed(viewer, 1, 2)});
    // The focus report also makes the editor the frontmost process, which gives the removal both a
    // focus and a frontmost process to clear.
    driver.apply(focused(testSeed(editor, 1, 1), 1100));

    const auto removal = driver.apply(E::ProcessRemoved{editor});
    // The single-node field stays empty even when just one window goes, because the event is about
    // a process; the set of removed nodes carries the window.
    EXPECT_EQ(removal, mutation(true, std::nullopt, true, {testNode(1)}));
    EXPECT_FALSE(driver.state.currentFocusedNodeID());
    EXPECT_FALSE(driver.state.currentFrontmostProcessIdentifier());
    EXPECT_EQ(driver.windowNodes(), std::vector{testNode(2)});
    EXPECT_TRUE(driver.state.processInstanceIDs(42).empty());

    // An empty running set removes every process instance the state knows.
    const auto reconciled = driver.apply(E::RunningProcessesReconciled{});
    // No activity is reported this time, since the viewer's window was not focused and left
    // nothing in the ledger.
    EXPECT_EQ(reconciled, mutation(true, std::nullopt, false, {testNode(2)}));
    EXPECT_TRUE(driver.state.allProcessInstanceIDs().empty());
    EXPECT_TRUE(driver.snapshot().applications.empty());
}

TEST(WindowRegistryStateTests, ProcessWindowReconciliationKeepsRetainedAndNewerWindows) {
    RegistryDriver driver;
    driver.apply(10, E::WindowUpsert{testSeed(editor, 1, 1)});
    driver.apply(10, E::WindowUpsert{testSeed(editor, 2, 2)});
    driver.apply(30, E::WindowUpsert{testSeed(editor, 3, 3)});
    driver.apply(10, E::WindowUpsert{testSeed(viewer, 4, 4)});
    // Only node 2 meets every condition for removal: it is the editor's, it is not in the retained
    // set, and its stamp of 10 is below 20. Node 3 survives through its stamp of 30 and node 4
    // because it is the viewer's.
    EXPECT_EQ(driver.apply(20, E::ProcessWindowsReconciled{editor, {testNode(1)}}),
              mutation(true, std::nullopt, false, {testNode(2)}));
    auto nodes = driver.windowNodes();
    // The snapshot has its own order, so the nodes are sorted by identifier to make the comparison
    // independent of it.
    std::sort(nodes.begin(), nodes.end(), [](auto& a, auto& b) { return a.rawValue < b.rawValue; });
    EXPECT_EQ(nodes, (std::vector{testNode(1), testNode(3), testNode(4)}));
}

// MARK: - Focus

TEST(WindowRegistryStateTests, FocusSurvivesAFrontmostChangeOnlyToItsOwnProcess) {
    struct Case {
        std::optional<std::int32_t> frontmost;
        bool changed;
        bool focusKept;
    };
    // The focused window belongs to process 42. Naming 42 again changes nothing, whereas process 7
    // or no process at all moves the frontmost value and drops the focus with it.
    const Case cases[] = {{42, false, true}, {7, true, false}, {std::nullopt, true, false}};
    for (const auto& c : cases) {
        RegistryDriver driver;
        driver.apply(focused(testSeed(editor, 1, 1), 1100));
        ASSERT_EQ(driver.state.currentFrontmostProcessIdentifier(), std::optional<std::int32_t>(42));
        EXPECT_EQ(driver.apply(E::FrontmostProcessChanged{c.frontmost}), mutation(c.changed));
        EXPECT_EQ(driver.state.currentFocusedNodeID().has_value(), c.focusKept) << c.frontmost.value_or(-1);
        EXPECT_EQ(driver.state.currentFrontmostProcessIdentifier(), c.frontmost);
    }

    RegistryDriver empty;
    EXPECT_EQ(empty.apply(E::FrontmostProcessChanged{}), WindowRegistryMutation{});
    // Zero is a value and differs from having no frontmost process, so it counts as a change
    // although nothing is focused. Only this second event raises the generation.
    EXPECT_EQ(empty.apply(E::FrontmostProcessChanged{0}), mutation(true));
    EXPECT_EQ(empty.state.generation(), 1u);
}

TEST(WindowRegistryStateTests, AFocusReportMovesFocusOnlyWhenItIsNewAndNotLate) {
    RegistryDriver driver;
    const auto first = testSeed(editor, 1, 1);
    const auto second = testSeed(editor, 2, 2);
    // The first report does three things at once: it registers the window, makes it the focused
    // one and records the focus, hence the node and the activity flag in the result.
    EXPECT_EQ(driver.apply(10, focused(first, 1100)), mutation(true, testNode(1), true));
    const auto window = *driver.state.window(testNode(1));
    EXPECT_EQ(window.focusSequence, std::optional<std::uint64_t>(10));
    EXPECT_EQ(window.lastFocusedAt, testDate(1100));
    EXPECT_EQ(Inspect::currentFocusSequence(driver.state), 10u);

    // Already focused with its process frontmost: neither the time nor the sequence moves.
    EXPECT_EQ(driver.apply(11, focused(first, 1200)), mutation(true, testNode(1)));  // metadata stamp only
    EXPECT_EQ(driver.state.window(testNode(1))->lastFocusedAt, testDate(1100));
    EXPECT_EQ(Inspect::currentFocusSequence(driver.state), 10u);

    // A late report for another window updates that window but leaves focus where it is.
    auto lateSecond = second;
    lateSecond.title = "Second";
    // Sequence 9 lies below the current focus at 10, so focus stays with the first window. The
    // seed is still good for a window that was unknown, and it registers without a focus sequence
    // of its own.
    EXPECT_EQ(driver.apply(9, focused(lateSecond, 1300)), mutation(true, testNode(2)));
    EXPECT_EQ(driver.state.currentFocusedNodeID(), testNode(1));
    EXPECT_EQ(driver.state.window(testNode(2))->title, "Second");
    EXPECT_FALSE(driver.state.window(testNode(2))->focusSequence);

    // After another process became frontmost, the same window takes focus again.
    driver.apply(12, E::FrontmostProcessChanged{7});
    EXPECT_EQ(driver.apply(13, focused(first, 1400)), mutation(true, testNode(1), true));
    EXPECT_EQ(driver.state.currentFrontmostProcessIdentifier(), std::optional<std::int32_t>(42));
    // Sequences 10 and 13 count as focuses. The repeat at 11 found the window already focused with
    // its process frontmost and added nothing.
    EXPECT_EQ(driver.state.activityLedger().entries.at(0).focusCount, 2);
    EXPECT_EQ(Inspect::currentFocusSequence(driver.state), 13u);
}

TEST(WindowRegistryStateTests, AFocusAcceptedWithoutRecordingReachesTheLedgerOnTheNextRecordedReport) {
    RegistryDriver driver;
    const auto first = testSeed(editor, 1, 1);
    const auto second = testSeed(editor, 2, 2);
    // The state accepts this focus, but the ledger is left behind on purpose. Moving to the second
    // window next makes the report at 12 a real change of focus and not a repeat.
    EXPECT_EQ(driver.apply(10, focused(first, 1100, false)), mutation(true, testNode(1)));
    EXPECT_TRUE(driver.state.activityLedger().entries.empty());
    driver.apply(11, focused(second, 1200));

    // Recovery writes the missed focus of 10 first, then the new focus of 12 counts as a second one.
    EXPECT_EQ(driver.apply(12, focused(first, 1300)), mutation(true, testNode(1), true));
    const auto entry = driver.state.activityLedger().entry(keyOf(first));
    ASSERT_TRUE(entry);
    // The entry ends at 12 with a count of 2, which shows that the focus of 10 was added first.
    // Without that step the count would be 1.
    EXPECT_EQ(entry->focusSequence, 12u);
    EXPECT_EQ(entry->focusCount, 2);

    // A late recorded report that finds its window's focus missing from the ledger still reports it.
    Inspect::ledger(driver.state).removeEntry(keyOf(second));
    // The report's own sequence of 5 is too old to move focus. The second window still remembers
    // its focus at 11, so that sequence is written back to the ledger, and the activity flag must
    // say so.
    EXPECT_EQ(driver.apply(5, focused(second, 900)), mutation(true, testNode(2), true));
    EXPECT_EQ(driver.state.activityLedger().entry(keyOf(second))->focusSequence, 11u);
    EXPECT_EQ(driver.state.currentFocusedNodeID(), testNode(1));
}

// A provisional focus is settled later by an event that names the focus sequence it means. When
// the window was only passed, the event carries the recency to restore; when it was held, the
// focus is recorded at the sequence where it happened.
TEST(WindowRegistryStateTests, AProvisionalFocusEntersTheLedgerWhenHeldAndGivesBackItsRecencyWhenPassed) {
    RegistryDriver driver;
    const auto inbox = testSeed(editor, 1, 1);
    const auto notes = testSeed(viewer, 2, 2);
    const auto build = testSeed(viewer, 3, 3);
    driver.apply(10, focused(inbox, 1000));
    driver.apply(11, focused(notes, 1100));
    // notes was focused at 11 and chosen; then the manager passed through it at 20 without recording.
    driver.apply(20, focused(inbox, 1200));
    driver.apply(21, focused(notes, 1300, false));
    driver.apply(22, focused(build, 1310, false));
    // Looks the window up anew on every call, because a stored copy would not show what the later
    // events do to it.
    const auto notesWindow = [&] { return driver.state.windows().at(testNode(2)); };
    ASSERT_EQ(notesWindow().focusSequence, std::optional<std::uint64_t>(21));

    // A decision about an older focus of the window changes nothing.
    EXPECT_EQ(driver.apply(23, E::ProvisionalFocusEnded{testNode(2), 11, false, testDate(1000), 5}), mutation(false));
    // Passed: its recency is what it was before, the ledger untouched.
    EXPECT_EQ(driver.apply(24, E::ProvisionalFocusEnded{testNode(2), 21, false, testDate(1100), 11}),
              mutation(true, testNode(2)));
    // Passing the window puts back sequence 11 and time 1100, so it returns to the place in the
    // recency order that it had before 21.
    EXPECT_EQ(notesWindow().focusSequence, std::optional<std::uint64_t>(11));
    EXPECT_EQ(notesWindow().lastFocusedAt, std::optional<Date>(testDate(1100)));
    EXPECT_EQ(driver.state.activityLedger().entry(keyOf(notes))->focusSequence, 11u);
    // Held: the focus enters the ledger as it was taken, and stays the current one.
    EXPECT_EQ(driver.apply(25, E::ProvisionalFocusEnded{testNode(3), 22, true, std::nullopt, std::nullopt}),
              mutation(true, testNode(3), true));
    EXPECT_EQ(driver.state.activityLedger().entry(keyOf(build))->focusSequence, 22u);
    EXPECT_EQ(driver.state.currentFocusedNodeID(), testNode(3));
}

TEST(WindowRegistryStateTests, TheLedgerKeepsAtMostFiveHundredEntriesAfterARecordedFocus) {
    WindowActivityLedger ledger;
    for (std::int64_t number = 1; number <= 500; ++number)
        ledger.recordFocus(NativeWindowKey{viewer, number}, "Viewer", "", testDate(100), 1000 + static_cast<std::uint64_t>(number), 500);
    RegistryDriver driver(ledger);
    EXPECT_EQ(driver.state.latestEventSequence(), 1500u);
    EXPECT_EQ(driver.apply(focused(testSeed(editor, 1, 1), 2000)).activityChanged, true);
    // The editor's window would be entry 501, so one older entry has to go. The new entry stands
    // first, which shows that the list is led by the latest focus.
    EXPECT_EQ(driver.state.activityLedger().entries.size(), 500u);
    EXPECT_EQ(driver.state.activityLedger().entries.front().nativeKey, keyOf(testSeed(editor, 1, 1)));
}

// MARK: - Inventory and engine status

TEST(WindowRegistryStateTests, AnInventoryFoldsDuplicateSeedsIntoTheLatestWithAllTheirDesktops) {
    RegistryDriver driver;
    const auto sighting = [](std::uint64_t space, const char* title, double at) {
        auto seed = testSeed(editor, 1, 1);
        seed.spaceIDs = {space};
        seed.title = title;
        seed.observedAt = testDate(at);
        return seed;
    };
    const auto early = sighting(1, "Early", 1000);
    const auto late = sighting(2, "Late", 1100);
    const auto tie = sighting(3, "Tie", 1100);
    const auto older = sighting(4, "Older", 500);
    auto numberless = testSeed(editor, 2, 2);
    numberless.nativeWindowNumber.reset();

    // The four seeds share one native key and become one window. Late and Tie were both seen at
    // 1100, and the one further back in the list wins. Older adds only desktop 4, and the seed
    // without a number is skipped.
    driver.apply(inventory({early, late, numberless, tie, older}, {editor}, true));
    ASSERT_EQ(driver.snapshot().windows.size(), 1u);
    const auto window = driver.snapshot().windows.front();
    EXPECT_EQ(window.title, "Tie");
    EXPECT_EQ(window.spaceIDs, (std::set<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(window.lastSeenAt, testDate(1100));
}

TEST(WindowRegistryStateTests, AnInventoryRemovesOnlyWhenItIsAuthoritative) {
    for (const bool removes : {false, true}) {
        RegistryDriver driver(ledgerWith(testSeed(viewer, 5, 5), 2, 300));
        driver.apply(E::ApplicationUpsert{viewer, testApplication(viewer)});
        driver.apply(E::WindowUpsert{testSeed(viewer, 5, 5)});
        driver.apply(E::WindowUpsert{testSeed(editor, 1, 1)});
        driver.apply(E::WindowUpsert{testSeed(editor, 2, 2)});
        // A window updated after the inventory was taken survives it.
        const std::uint64_t inventorySequence = driver.state.latestEventSequence() + 1;
        driver.apply(inventorySequence + 1, E::WindowUpsert{testSeed(editor, 3, 3)});

        // The viewer is gone and the editor lists only window 1.
        auto payload = inventory({testSeed(editor, 1, 1)}, {editor}, removes);
        payload.currentSpaceIDs = {1};
        // With removal allowed, node 2 goes because its running process no longer lists it, and
        // node 5 goes with the unlisted viewer. Without it, nodes 1, 2, 3 and 5 stay: absence from
        // the list then proves nothing.
        const auto result = driver.apply(inventorySequence, payload);
        EXPECT_TRUE(result.changed);
        // The ledger's only entry belongs to the viewer's window, so history changes exactly when
        // the inventory may remove the viewer.
        EXPECT_EQ(result.activityChanged, removes);
        auto nodes = driver.windowNodes();
        std::sort(nodes.begin(), nodes.end(), [](auto& a, auto& b) { return a.rawValue < b.rawValue; });
        if (removes) {
            EXPECT_EQ(nodes, (std::vector{testNode(1), testNode(3)}));
            EXPECT_EQ(result.removedNodeIDs, (std::unordered_set{testNode(2), testNode(5)}));
            EXPECT_TRUE(driver.state.activityLedger().entries.empty());
            EXPECT_EQ(driver.snapshot().applications.size(), 1u);
        } else {
            EXPECT_EQ(nodes.size(), 4u);
            EXPECT_TRUE(result.removedNodeIDs.empty());
            EXPECT_EQ(driver.state.activityLedger().entries.size(), 1u);
            EXPECT_EQ(driver.snapshot().applications.size(), 2u);
        }
        const auto snapshot = driver.snapshot();
        // These values hold for both kinds of inventory: receiving one is enough to mark the
        // engine ready and native identities available, whether or not it may remove windows.
        EXPECT_TRUE(snapshot.nativeWindowIdentityAvailable);
        EXPECT_EQ(snapshot.windowEngineStatus, WindowEngineStatus::ready());
        EXPECT_EQ(snapshot.currentSpaceIDs, (std::set<std::uint64_t>{1}));
    }
}

TEST(WindowRegistryStateTests, AnInventoryThatMovesNothingIsNoChange) {
    RegistryDriver driver;
    E::InventoryReconciled payload = inventory({testSeed(editor, 1, 1)}, {editor}, true);
    payload.displays = {DisplayInfo{1, WindowFrame{0, 0, 1920, 1080}, true}};
    payload.spaces = {SpaceInfo{1, SpaceInfo::Kind::desktop, 1}};
    payload.accessibilityTrusted = true;
    driver.apply(payload);
    // Emptying the lists is no change only because removal is switched off as well. With removal
    // still allowed, the missing window and application would be taken away.
    payload.windows.clear();
    payload.applications.clear();
    payload.allowsWindowRemoval = false;
    EXPECT_EQ(driver.apply(payload), mutation(false));
    // One differing flag is enough to make the inventory a change, even with no windows or
    // applications in it.
    payload.accessibilityTrusted = false;
    EXPECT_EQ(driver.apply(payload), mutation(true));
}

TEST(WindowRegistryStateTests, AnInventoryWindowWithoutItsApplicationIsReportedAsABrokenContract) {
    ScopedLogCapture log;
    ScopedProducerContractBreaches breaches;
    RegistryDriver driver;
    driver.apply(inventory({testSeed(editor, 1, 1), testSeed(viewer, 1, 2)}, {editor}, true));
    ASSERT_EQ(breaches.messages().size(), 1u);
    // The message carries the number of windows whose application is absent. Only the viewer's
    // window lacks one here, so the count is 1 although the inventory lists two.
    EXPECT_NE(breaches.messages().front().find("1 windows"), std::string::npos);
    EXPECT_EQ(log.sink().entries().front().level, LogLevel::fault);
    EXPECT_EQ(log.sink().entries().front().category, "WindowRegistry");
}

TEST(WindowRegistryStateTests, ALateFrontmostChangeIsReportedAsABrokenContract) {
    ScopedProducerContractBreaches breaches;
    RegistryDriver driver;
    driver.apply(10, E::FrontmostProcessChanged{1});
    driver.apply(11, E::FrontmostProcessChanged{2});
    EXPECT_TRUE(breaches.messages().empty());
    // Applied all the same: the rule does not consult the sequence.
    EXPECT_EQ(driver.apply(9, E::FrontmostProcessChanged{3}), mutation(true));
    EXPECT_EQ(breaches.messages().size(), 1u);
}

TEST(WindowRegistryStateTests, ClearingWindowsKeepsNewerOnesAndDropsFocus) {
    RegistryDriver driver;
    driver.apply(10, E::ApplicationUpsert{editor, testApplication(editor)});
    driver.apply(10, E::WindowUpsert{testSeed(editor, 1, 1)});
    // Registers window 2 with a stamp of 30 and focuses it, so the clearing at 20 meets a focused
    // window that it may not remove.
    driver.apply(30, focused(testSeed(editor, 2, 2), 1100));
    // An empty inventory without removal takes nothing away; it is needed only to make native
    // identities available, so that their loss can be observed further down.
    driver.apply(11, inventory({}, {}, false));
    ASSERT_TRUE(driver.snapshot().nativeWindowIdentityAvailable);

    const auto result = driver.apply(20, E::WindowEngineStatusChanged{WindowEngineStatus::ready(), true});
    EXPECT_EQ(result, mutation(true, std::nullopt, false, {testNode(1)}));
    EXPECT_EQ(driver.windowNodes(), std::vector{testNode(2)});
    // Focus is dropped even though its window survives the clearing. The frontmost process, the
    // applications and the recorded history are left alone.
    EXPECT_FALSE(driver.state.currentFocusedNodeID());
    EXPECT_EQ(driver.state.currentFrontmostProcessIdentifier(), std::optional<std::int32_t>(42));
    EXPECT_EQ(driver.snapshot().applications.size(), 1u);
    EXPECT_EQ(driver.state.activityLedger().entries.size(), 1u);

    const auto unavailable = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::queryFailed);
    EXPECT_EQ(driver.apply(E::WindowEngineStatusChanged{unavailable, false}), mutation(true));
    EXPECT_FALSE(driver.snapshot().nativeWindowIdentityAvailable);
    EXPECT_EQ(driver.apply(E::WindowEngineStatusChanged{unavailable, false}), mutation(false));
    const auto otherReason = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::inventoryFailed);
    // The reason is part of the status, so going from one unavailable state to another is a
    // change, while repeating the same reason is not.
    EXPECT_EQ(driver.apply(E::WindowEngineStatusChanged{otherReason, false}), mutation(true));
}

TEST(WindowRegistryStateTests, EnvironmentReportsChangesOfDisplaysAndFlagsOnly) {
    RegistryDriver driver;
    const E::Environment environment{{DisplayInfo{1, WindowFrame{0, 0, 1920, 1080}, true}}, true, false};
    EXPECT_EQ(driver.apply(environment), mutation(true));
    EXPECT_EQ(driver.apply(environment), mutation(false));
    // Only the last flag differs from the event before, which shows that it is compared on its
    // own. None of these events moves the engine status from its starting value.
    EXPECT_EQ(driver.apply(E::Environment{environment.displays, true, true}), mutation(true));
    EXPECT_EQ(driver.snapshot().windowEngineStatus, WindowEngineStatus::starting());
}

// MARK: - Entry point and snapshot

TEST(WindowRegistryStateTests, TracksTheLatestSequenceAndCountsChanges) {
    RegistryDriver driver(ledgerWith(testSeed(editor, 1, 1), 40, 100));
    EXPECT_EQ(driver.state.latestEventSequence(), 40u);
    driver.apply(30, E::ProcessRemoved{viewer});  // stamps a tombstone, changes nothing
    EXPECT_EQ(driver.state.latestEventSequence(), 40u);
    EXPECT_EQ(driver.state.generation(), 0u);
    // This raises the process tombstone to 50, and that is why the application at 45 is refused
    // and the one at 60 gets through. Only that last event counts towards the generation.
    driver.apply(50, E::ProcessRemoved{viewer});
    EXPECT_EQ(driver.state.latestEventSequence(), 50u);
    driver.apply(45, E::ApplicationUpsert{viewer, testApplication(viewer)});  // rejected, still seen
    EXPECT_EQ(driver.state.latestEventSequence(), 50u);
    driver.apply(60, E::ApplicationUpsert{viewer, testApplication(viewer)});
    EXPECT_EQ(driver.state.generation(), 1u);
}

TEST(WindowRegistryStateTests, OrdersSnapshotWindowsByFocusThenSightingThenIdentifierText) {
    RegistryDriver driver;
    const auto seedAt = [](std::int64_t number, std::uint64_t node, double seen) {
        auto seed = testSeed(editor, number, node);
        seed.observedAt = testDate(seen);
        return seed;
    };
    driver.apply(E::WindowUpsert{seedAt(1, 0xB0, 1000)});
    driver.apply(E::WindowUpsert{seedAt(2, 0x0C, 1000)});  // "...0C" sorts before "...B0"
    driver.apply(E::WindowUpsert{seedAt(3, 0xA1, 1200)});
    // The two focused windows were seen at 900, earlier than the others, and still lead the list,
    // so focus outranks sighting. Between them sequence 9 comes before 3.
    driver.apply(3, focused(seedAt(4, 4, 900), 900));
    driver.apply(9, focused(seedAt(5, 5, 900), 950));
    EXPECT_EQ(driver.windowNodes(),
              (std::vector{testNode(5), testNode(4), testNode(0xA1), testNode(0x0C), testNode(0xB0)}));

    // Applications launched later come first; undated ones trail, by process identifier.
    auto undatedLow = testApplication(testProcess(3));
    undatedLow.launchDate.reset();
    auto undatedHigh = testApplication(testProcess(2));
    undatedHigh.launchDate.reset();
    // The record is given identifier 8 to match the key it is stored under. Among the undated
    // applications 3 comes before 8, in rising order, even though 8 was inserted first.
    undatedHigh.processIdentifier = 8;
    driver.apply(E::ApplicationUpsert{testProcess(8), undatedHigh});
    driver.apply(E::ApplicationUpsert{testProcess(3), undatedLow});
    driver.apply(E::ApplicationUpsert{testProcess(50), testApplication(testProcess(50))});
    driver.apply(E::ApplicationUpsert{testProcess(60), testApplication(testProcess(60))});
    std::vector<std::int32_t> order;
    for (const auto& application : driver.snapshot().applications) order.push_back(application.processIdentifier);
    EXPECT_EQ(order, (std::vector<std::int32_t>{60, 50, 3, 8}));
}

TEST(WindowRegistryStateTests, ApplicationsSharingALaunchAndAProcessIdentifierAreOrderedByTheirRecords) {
    // Two bundles claiming one process, and instances of one process told apart only by their epoch.
    auto record = [](std::string bundle, std::string name, bool hidden, bool regular) {
        ApplicationRecord application;
        application.bundleIdentifier = std::move(bundle);
        application.processIdentifier = 5;
        application.localizedName = std::move(name);
        application.isHidden = hidden;
        application.isRegular = regular;
        return application;
    };
    // The rows stand in the expected order. The launch date is absent and the process identifier
    // is 5 in all of them, so the order falls to the bundle, then the name, then visible before
    // hidden, then non-regular before regular. The epoch only keeps the keys distinct.
    const std::vector<std::pair<ProcessInstanceID, ApplicationRecord>> expected = {
        {ProcessInstanceID("org.a", 5, std::nullopt, Uuid::fromInteger(1)), record("org.a", "Alpha", false, false)},
        {ProcessInstanceID("org.a", 5, std::nullopt, Uuid::fromInteger(2)), record("org.a", "Alpha", false, true)},
        {ProcessInstanceID("org.a", 5, std::nullopt, Uuid::fromInteger(3)), record("org.a", "Alpha", true, false)},
        {ProcessInstanceID("org.a", 5, std::nullopt, Uuid::fromInteger(4)), record("org.a", "Zed", false, false)},
        {ProcessInstanceID("org.b", 5, std::nullopt, Uuid::fromInteger(5)), record("org.b", "Alpha", false, false)},
        {ProcessInstanceID("org.b", 5, std::nullopt, Uuid::fromInteger(6)), record("org.b", "Beta", false, false)},
    };
    auto orderAfterInserting = [&](auto first, auto last) {
        RegistryDriver driver;
        for (auto it = first; it != last; ++it) driver.apply(E::ApplicationUpsert{it->first, it->second});
        return driver.snapshot().applications;
    };
    std::vector<ApplicationRecord> records;
    for (const auto& [id, application] : expected) records.push_back(application);
    EXPECT_EQ(orderAfterInserting(expected.begin(), expected.end()), records);
    // Inserting the rows backwards must give the same list, so the order cannot depend on
    // insertion or on how the container happens to iterate.
    EXPECT_EQ(orderAfterInserting(expected.rbegin(), expected.rend()), records);
}

TEST(WindowRegistryStateTests, TombstonesStayBoundedAndStillRefuseEveryLateEvent) {
    ScopedProducerContractBreaches breaches;
    RegistryDriver driver;
    const auto first = testSeed(editor, 1, 1);
    const std::uint64_t firstSequence = driver.state.latestEventSequence() + 1;
    constexpr int cycles = 100000;
    for (int window = 1; window <= cycles; ++window) {
        driver.apply(E::WindowUpsert{testSeed(editor, window, static_cast<std::uint64_t>(window))});
        driver.apply(E::WindowRemoved{editor, window, std::nullopt});
        // Checked halfway and at the end: an equal count after 50000 and after 100000 windows
        // shows a steady limit of 16384 and not slow growth.
        if (window == cycles / 2 || window == cycles) {
            EXPECT_EQ(Inspect::nodeTombstoneCount(driver.state), 16384u);
            EXPECT_EQ(Inspect::nativeTombstoneCount(driver.state), 16384u);
        }
    }
    // The first window's stamps are long gone, yet its own late report cannot bring it back, under its
    // own node or under another.
    ASSERT_FALSE(Inspect::nativeTombstone(driver.state, keyOf(first)));
    EXPECT_EQ(driver.apply(firstSequence, E::WindowUpsert{first}), WindowRegistryMutation{});
    auto renamed = first;
    renamed.nodeID = testNode(cycles + 1);
    EXPECT_EQ(driver.apply(firstSequence, E::WindowUpsert{renamed}), WindowRegistryMutation{});
    EXPECT_TRUE(driver.snapshot().windows.empty());
    // A late report is normal traffic and is refused without a breach, unlike a newer report that
    // reuses a removed node.
    EXPECT_TRUE(breaches.messages().empty());

    // A window that really opens now is taken, as is the first one's key reported anew.
    EXPECT_EQ(driver.apply(E::WindowUpsert{renamed}), mutation(true, testNode(cycles + 1)));
}

TEST(WindowRegistryStateTests, ProcessTombstonesStayBoundedAndStillRefuseALateReportOfAnExitedProcess) {
    RegistryDriver driver;
    const auto first = testProcess(1000);
    const std::uint64_t firstSequence = driver.state.latestEventSequence() + 1;
    // There are 500 more processes than the limit of 16384, so the first one's tombstone is
    // certain to be dropped before the checks.
    constexpr std::int32_t processes = 16384 + 500;
    for (std::int32_t pid = 1000; pid < 1000 + processes; ++pid) {
        const auto process = testProcess(pid);
        driver.apply(E::ApplicationUpsert{process, testApplication(process)});
        driver.apply(E::WindowUpsert{testSeed(process, pid, static_cast<std::uint64_t>(pid))});
        driver.apply(E::ProcessRemoved{process});
    }
    EXPECT_EQ(Inspect::processTombstoneCount(driver.state), 16384u);
    ASSERT_FALSE(Inspect::processTombstone(driver.state, first));
    EXPECT_EQ(driver.apply(firstSequence, E::ApplicationUpsert{first, testApplication(first)}), WindowRegistryMutation{});
    // This was the sequence of the first process's window the first time round. With the process
    // tombstone gone, the window must be refused as well, or it would bring an exited process
    // back.
    EXPECT_EQ(driver.apply(firstSequence + 1, E::WindowUpsert{testSeed(first, 1000, 1000)}), WindowRegistryMutation{});
    EXPECT_TRUE(driver.snapshot().applications.empty());

    // A process known to the registry is not refused by the floor, and one that starts now is taken.
    const auto running = testProcess(1);
    EXPECT_EQ(driver.apply(E::ApplicationUpsert{running, testApplication(running)}), mutation(true));
    EXPECT_EQ(driver.apply(firstSequence, E::ApplicationUpsert{running, testApplication(running, "Renamed")}),
              WindowRegistryMutation{}) << "older than its own record";
    // The new process can also register windows, which shows that the bound refuses by sequence
    // and does not block whatever comes after many removals.
    EXPECT_EQ(driver.apply(E::WindowUpsert{testSeed(running, 1, 1)}).changed, true);
}
