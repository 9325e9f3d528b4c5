/*
 * Feeds window-server events to a registry coordinator running over a simulated desktop and checks
 * what changes in the store, the subscriptions, the identity index and the trace lines. A typical
 * run opens windows, brings the coordinator to ready, delivers an event and then settles or
 * advances simulated time, because inventories and focus reads run later than the event that asked
 * for them. Holding the worker keeps an inventory in flight, so events that arrive during it can
 * be examined. The startup and pending-focus buffers are also exercised alone, without a
 * coordinator. The focus cases separate a notification, which asks for a read, from a verified
 * focus, which changes the store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VindrelPlatformTests/Support/RegistryCoordinatorHarness.hpp"

using namespace vindrel;
using test_support::RegistryCoordinatorHarness;
using test_support::SimulatedDesktop;

namespace {

using Kind = WindowServerEvent::Kind;
constexpr auto editor = RegistryCoordinatorHarness::editor;

TEST(WindowServerRegistryEvents, TrimmedStartupEventsStillAskForTheirInventoryAndTransition) {
    RegistryCoordinatorHarness harness;
    harness.traceSwitches.isEnabled = true;
    const auto draft = harness.open(editor, "Draft");
    // With the worker held, startup cannot finish, so the events delivered below pile up in the
    // startup buffer instead of being handled one by one.
    harness.holdWorker = true;
    harness.coordinator->beginInitialization("startup");
    harness.settle();
    // 300 events; the oldest two (a destroy and a desktop change) are trimmed, the rest are focus changes.
    harness.deliver(harness.event(Kind::windowDestroyed, 4000));
    harness.deliver(harness.event(Kind::spaceCurrentChanged, 0));
    for (int index = 0; index < 298; ++index) {
        harness.world.executor().advance(0.001);
        harness.deliver(harness.event(Kind::windowFocused, draft));
    }
    // 2 + 298 = 300 events went in and 256 stay, so the 44 oldest are gone: the destroy, the
    // desktop change and the first 42 focus changes.
    EXPECT_EQ(harness.coordinator->startupEvents().events.size(), 256u);
    harness.holdWorker = false;
    harness.settle();
    // The transition begins although its event is no longer in the buffer, so the buffer has to
    // remember that request apart from the events. The window is 0 because the event named none.
    EXPECT_EQ(harness.lines("Space transition began source=startup window=0").size(), 1u);
    EXPECT_TRUE(harness.coordinator->startupEvents().events.empty());
    // The destroy also came while the first inventory ran, so the confirmation of that inventory (the newer
    // request) answers both.
    harness.advance(0.051);
    // 51 ms is just past the 50 ms that a confirmation waits. Exactly one line shows that the
    // trimmed destroy did not add a second inventory to the one already due.
    EXPECT_EQ(harness.lines("WindowServer inventory reason=inventory-lifecycle-confirmation").size(), 1u);
}

// The same 300 events go straight into the buffer, which shows that the memory of trimmed requests
// belongs to the buffer and not to the coordinator.
TEST(WindowServerRegistryEvents, TrimmingKeepsWhatTheTrimmedEventsAskedFor) {
    WindowServerStartupEventBuffer buffer;
    WindowServerEvent event;
    event.kind = Kind::windowDestroyed;
    buffer.append(event);
    event.kind = Kind::activeSpaceChanged;
    buffer.append(event);
    event.kind = Kind::windowFocused;
    for (int index = 0; index < 298; ++index) buffer.append(event);
    EXPECT_EQ(buffer.events.size(), 256u);
    const auto replay = buffer.drain({});
    // Both flags come from events that were trimmed: all 256 survivors are focus changes, which by
    // themselves set neither flag.
    EXPECT_TRUE(replay.needsInventory);
    EXPECT_TRUE(replay.sawDesktopChange);
    EXPECT_EQ(replay.focusEvents.size(), 256u);
    // Draining also resets the remembered requests. If the flag outlived the drain, a later replay
    // would ask for an inventory that nothing called for.
    EXPECT_FALSE(buffer.drain({}).needsInventory);
}

TEST(WindowServerRegistryEvents, StartupBufferOfFocusChangesOnlyAsksForNoInventory) {
    WindowServerStartupEventBuffer buffer;
    WindowServerEvent focus;
    focus.kind = Kind::windowFocused;
    focus.windowID = 7;
    for (int index = 0; index < 3; ++index) {
        // Arrival times are 3, 2, 1 in order of appending, so the buffer receives the events
        // backwards.
        focus.arrivedAtUptime = 3 - index;
        buffer.append(focus);
    }
    const auto replay = buffer.drain({});
    EXPECT_FALSE(replay.needsInventory);
    EXPECT_FALSE(replay.sawDesktopChange);
    // Stops the test here on a wrong count, because front() on an empty container is undefined.
    ASSERT_EQ(replay.focusEvents.size(), 3u);
    // The event appended last has the earliest arrival time and comes out first: replay follows
    // arrival time, not the order of appending.
    EXPECT_EQ(replay.focusEvents.front().arrivedAtUptime, 1);
}

// Closes two windows of one application, one while idle and one during a desktop change. Only the
// transition makes the second destroy wait.
TEST(WindowServerRegistryEvents, DestroyImmediateOrDeferredDuringATransition) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    const auto notes = harness.open(editor, "Notes");
    harness.startReady();
    // Idle: removed at once.
    harness.desktop.closeWindow(draft);
    harness.settle();
    EXPECT_FALSE(harness.lists(draft));
    // The subscription has to go together with the listing, or the coordinator would keep
    // following a window that no longer exists.
    EXPECT_FALSE(harness.coordinator->subscriptions().windowIDs.contains(draft));
    // During a desktop change, without corroboration: deferred, still listed.
    harness.deliver(harness.event(Kind::spaceCurrentChanged, 0));
    harness.deliver(harness.event(Kind::windowDestroyed, notes));
    // Read right after delivery, without settling: the decision to defer is made while the event
    // is handled.
    EXPECT_TRUE(harness.lists(notes));
    EXPECT_EQ(harness.lines("Deferred WindowServer destroy during Space transition window=" + std::to_string(notes)).size(), 1u);
    // The deferred destroy is kept under its window ID, so the end of the window is not forgotten
    // while the window stays listed.
    EXPECT_TRUE(harness.coordinator->identities().deferredLifecycleEndByWindowID().contains(notes));
}

// A sheet has its own window ID but resolves to its parent's. A destroy that simply followed that
// mapping would delete the document when only its sheet closed.
TEST(WindowServerRegistryEvents, ChildDestroyKeepsItsParent) {
    RegistryCoordinatorHarness harness;
    const auto parent = harness.open(editor, "Document");
    SimulatedDesktop::Window sheet;
    sheet.pid = editor;
    sheet.parent = parent;
    sheet.title = "Save";
    const auto child = harness.desktop.openWindow(sheet);
    harness.startReady();
    // Precondition: if the sheet did not resolve to the parent, the parent surviving below would
    // prove nothing.
    ASSERT_EQ(harness.coordinator->identities().canonicalWindowID(child), parent);
    harness.deliver(harness.event(Kind::windowDestroyed, child));
    EXPECT_TRUE(harness.lists(parent));
    EXPECT_EQ(harness.lines("Removed auxiliary WindowServer identity window=" + std::to_string(child) +
                            " without deleting parent=" + std::to_string(parent))
                  .size(),
              1u);
}

// A pending focus survives the creation of its window only while it is recent: 1.5 seconds old is
// kept and 2.5 is dropped, so the limit lies between the two.
TEST(WindowServerRegistryEvents, CreationKeepsARecentPendingFocusOnly) {
    for (const auto& [age, kept] : {std::pair{1.5, true}, std::pair{2.5, false}}) {
        SCOPED_TRACE(age);
        RegistryCoordinatorHarness harness;
        harness.open(editor, "Draft");
        harness.startReady();
        // Focus of a window nobody knows yet is buffered.
        harness.deliver(harness.event(Kind::windowFocused, 5000));
        // Window 5000 was never opened on the desktop, so its focus can only wait in the buffer.
        // The entry must exist here, or the dropped case would pass for the wrong reason.
        ASSERT_NE(harness.coordinator->pendingFocuses().find(5000), nullptr);
        harness.world.executor().advance(age);
        harness.deliver(harness.event(Kind::windowCreated, 5000));
        EXPECT_EQ(harness.coordinator->pendingFocuses().find(5000) != nullptr, kept);
    }
}

TEST(WindowServerRegistryEvents, OwnWindowsAreIgnoredThenSilentlyDestroyed) {
    RegistryCoordinatorHarness harness;
    harness.open(editor, "Draft");
    const auto own = harness.open(RegistryCoordinatorHarness::ownPid, "Switcher");
    harness.startReady();
    EXPECT_FALSE(harness.lists(own));
    // A focus on one of the program's own windows puts its ID in the ignored set. It must not also
    // become a pending focus, since that could be replayed later.
    harness.deliver(harness.event(Kind::windowFocused, own));
    EXPECT_TRUE(harness.coordinator->identities().ignoredOwnWindowIDs().contains(own));
    EXPECT_EQ(harness.coordinator->pendingFocuses().find(own), nullptr);
    // The destroy takes the ID out of the ignored set, so the set does not hold on to windows that
    // are gone. It leaves no deferral line either.
    harness.deliver(harness.event(Kind::windowDestroyed, own));
    EXPECT_FALSE(harness.coordinator->identities().ignoredOwnWindowIDs().contains(own));
    EXPECT_TRUE(harness.lines("Deferred WindowServer destroy").empty());
}

// An application can also own windows that never enter the registry. If one of them goes away
// during an inventory, that must not count as a change, because a change costs a confirmation
// inventory.
TEST(WindowServerRegistryEvents, ChurnOfNeverSeededWindowsIsNoChange) {
    RegistryCoordinatorHarness harness;
    harness.open(editor, "Draft");
    SimulatedDesktop::Window overlay;
    overlay.pid = editor;
    overlay.level = 25;
    const auto badge = harness.desktop.openWindow(overlay);
    harness.startReady();
    // Gives the coordinator time to sort the overlay among the non-application windows, which the
    // next check requires.
    harness.advance(0.2);
    ASSERT_TRUE(harness.coordinator->identities().nonApplicationWindowIDs().contains(badge));
    harness.holdWorker = true;
    harness.coordinator->resumeAfterSessionChange("screen-unlocked", 0, true);
    harness.settle();
    // The inventory must really be in flight; otherwise the empty change set below would say
    // nothing about the destroy.
    ASSERT_TRUE(harness.coordinator->inventoryChanges().isRunning);
    harness.deliver(harness.event(Kind::windowDestroyed, badge));
    EXPECT_TRUE(harness.coordinator->inventoryChanges().windowIDs.empty());
    harness.holdWorker = false;
    harness.settle();
    EXPECT_TRUE(harness.lines("reason=inventory-lifecycle-confirmation").empty());
}

TEST(WindowServerRegistryEvents, TerminationRemovesTheProcessAndAsksForAnInventory) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    harness.startReady();
    // The process instance is read before the termination, because the window's node can no longer
    // be looked up once it has been removed.
    const auto process = harness.store->state().windows().at(*harness.nodeOf(draft)).processInstanceID;
    harness.coordinator->applicationTerminated(process);
    // The window and its subscription are already gone before time advances. The inventory that
    // follows is a later check, not what removes them.
    EXPECT_FALSE(harness.lists(draft));
    EXPECT_FALSE(harness.coordinator->subscriptions().windowIDs.contains(draft));
    harness.advance(0.021);
    // The inventory is asked for with a short delay and has run once 21 ms have passed.
    EXPECT_EQ(harness.lines("WindowServer inventory reason=application-termination").size(), 1u);
}

// A process ID alone does not identify a process, since it can be used again. Bundle identifier,
// process ID and launch time together name one instance, so a late termination must match all of
// them.
TEST(WindowServerRegistryEvents, TerminationOfAnEarlierInstanceKeepsTheReplacementProcess) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    harness.startReady();
    const ProcessInstanceID current = harness.store->state().windows().at(*harness.nodeOf(draft)).processInstanceID;
    // The earlier instance is derived from this launch time, so a missing value has to stop the
    // test before it is dereferenced.
    ASSERT_TRUE(current.launchedAt.has_value());
    // The termination of the instance that ran under the same pid before arrives late.
    const ProcessInstanceID earlier(current.bundleIdentifier, current.processIdentifier,
                                    current.launchedAt->addingTimeInterval(-60));
    // An activation of the window is under way, which makes it visible whether a termination
    // cancels it.
    const auto request = harness.requests->begin(harness.item(draft));
    harness.coordinator->applicationTerminated(earlier);
    EXPECT_TRUE(harness.lists(draft));
    EXPECT_TRUE(harness.coordinator->subscriptions().windowIDs.contains(draft));
    // The index must still name the running instance too. The two instances differ only by a
    // launch time 60 seconds apart.
    EXPECT_EQ(harness.coordinator->identities().nativeKeyForCanonical(draft)->processInstanceID, current);
    // The replacement's activation goes on; the current instance's own end cancels it.
    EXPECT_EQ(harness.requests->current(), request);
    harness.coordinator->applicationTerminated(current);
    EXPECT_FALSE(harness.lists(draft));
    EXPECT_EQ(harness.requests->current(), nullptr);
}

// Runs the same transition and destroy twice. The only difference is whether the window's
// accessibility element has been invalidated, which is the second piece of evidence that the
// window is gone.
TEST(WindowServerRegistryEvents, DestroyDuringASameDesktopTransitionIsImmediateOnlyWhenCorroborated) {
    for (const bool elementDied : {true, false}) {
        SCOPED_TRACE(elementDied);
        RegistryCoordinatorHarness harness;
        const auto draft = harness.open(editor, "Draft");
        const auto notes = harness.open(editor, "Notes");
        harness.startReady();
        // The window's bound element, reported destroyed before the window server's destroy is handled.
        const auto node = *harness.nodeOf(draft);
        const auto& liveness = harness.coordinator->metadataCoordinator().liveness();
        const auto element = RegistryAXElement::make(AXElement{editor, draft});
        // The element is tied to the Draft node before it is invalidated, so that its end can
        // count as evidence about Draft.
        liveness->binding(element, node);
        if (elementDied) element->invalidate();
        // The event that starts the transition names Notes, so Draft's outcome depends only on its
        // own element and its own destroy.
        harness.deliver(harness.event(Kind::windowAddedToSpace, notes));
        ASSERT_TRUE(harness.coordinator->isSpaceTransitioning());
        // With a dead element, closure is permitted, Draft leaves the list and no deferral is
        // logged. With a live one, closure is refused, Draft stays listed and a deferral line
        // appears.
        EXPECT_EQ(harness.coordinator->permitsCorroboratedClosure(draft), elementDied);
        harness.deliver(harness.event(Kind::windowDestroyed, draft));
        EXPECT_EQ(harness.lists(draft), !elementDied);
        EXPECT_EQ(harness.lines("Deferred WindowServer destroy").empty(), elementDied);
    }
}

// Focus.

TEST(WindowServerRegistryFocus, VerifiedFocusOrdersByUptimeThroughAClockStep) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    const auto notes = harness.open(editor, "Notes");
    harness.startReady();
    const auto item = [&](std::uint32_t number) { return harness.item(number); };
    const Date now = harness.world.clock().date();
    const TimeInterval uptime = harness.world.clock().now();
    // A focus time is a pair of wall-clock date and uptime. Here both are captured once, so the
    // cases below can vary one without the other.
    EXPECT_TRUE(harness.coordinator->recordVerifiedFocus(item(draft), {now, uptime}));
    EXPECT_EQ(harness.store->state().currentFocusedNodeID(), harness.nodeOf(draft));
    // Equal time passes; a microsecond earlier does not.
    EXPECT_TRUE(harness.coordinator->recordVerifiedFocus(item(notes), {now, uptime}));
    EXPECT_FALSE(harness.coordinator->recordVerifiedFocus(item(draft), {now, uptime - 1e-6}));
    EXPECT_EQ(harness.store->state().currentFocusedNodeID(), harness.nodeOf(notes));
    // The wall clock steps back an hour: the next focus still commits.
    EXPECT_TRUE(harness.coordinator->recordVerifiedFocus(item(draft), {now.addingTimeInterval(-3600), uptime + 1}));
    // This focus is dated 3600 seconds before the previous one but has an uptime 1 second later,
    // and it wins. Ordering by date would block every focus until the wall clock had caught up.
    EXPECT_EQ(harness.store->state().currentFocusedNodeID(), harness.nodeOf(draft));

    // The checks, in order.
    auto negative = item(draft);
    // The refused calls from here on use uptime + 2, later than the last accepted uptime + 1, so
    // order cannot be the reason for refusing them.
    negative.identity.windowNumber = -1;
    EXPECT_FALSE(harness.coordinator->recordVerifiedFocus(negative, {now, uptime + 2}));
    auto foreign = item(draft);
    // The window number is still right, but the bundle identifier no longer matches the registered
    // window, and that is enough to refuse.
    foreign.identity.bundleIdentifier = "org.example.Other";
    EXPECT_FALSE(harness.coordinator->recordVerifiedFocus(foreign, {now, uptime + 2}));
    harness.coordinator->stop();
    // Puts the coordinator into the starting status, where even a well-formed and newer focus is
    // refused.
    harness.coordinator->transition(WindowEngineStatus::starting(), false);
    EXPECT_FALSE(harness.coordinator->recordVerifiedFocus(item(draft), {now, uptime + 2}));
}

// A focus notification is treated as a hint. It can cause a read of the frontmost process but
// never sets the focused window itself.
TEST(WindowServerRegistryFocus, KnownWindowServerFocusOnlySchedulesAReadOfTheFrontmostProcess) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    const auto photo = harness.open(RegistryCoordinatorHarness::viewer, "Photo");
    harness.desktop.focus(draft);
    harness.startReady();
    const auto focused = harness.store->state().currentFocusedNodeID();
    const auto revision = harness.coordinator->focusCoordinator().revision();
    harness.deliver(harness.event(Kind::windowFocused, photo));
    // Photo belongs to the viewer while the editor is frontmost, so its notification asks for no
    // read and the revision stands still.
    EXPECT_EQ(harness.coordinator->focusCoordinator().revision(), revision);
    harness.deliver(harness.event(Kind::windowFocused, draft));
    EXPECT_GT(harness.coordinator->focusCoordinator().revision(), revision);
    // No event was applied on either path.
    EXPECT_EQ(harness.store->state().currentFocusedNodeID(), focused);
}

// Walks one buffer through its rules in sequence. Each block starts from the entries that the
// previous one left, so the order of the calls matters.
TEST(WindowServerRegistryFocus, PendingFocusBufferRules) {
    WindowServerPendingFocusBuffer buffer;
    const auto focus = [](std::uint32_t window, TimeInterval uptime, std::optional<std::int32_t> owner = {},
                          std::uint64_t generation = 1) {
        WindowServerPendingFocusBuffer::Focus made;
        made.observedWindowID = window;
        made.observedAtUptime = uptime;
        made.clientGeneration = generation;
        made.processIdentifier = owner;
        made.source = "window-server";
        return made;
    };
    EXPECT_TRUE(buffer.store(focus(1, 10.5)));
    // Only an older time is refused: 10.2 cannot replace 10.5, while the equal 10.5 stored further
    // down is accepted.
    EXPECT_FALSE(buffer.store(focus(1, 10.2)));
    // The arguments are process, window and client generation. The entry was made under generation
    // 1, so an owner reported for generation 2 is ignored.
    buffer.assignOwner(42, 1, 2);
    EXPECT_FALSE(buffer.find(1)->processIdentifier.has_value());
    buffer.assignOwner(42, 1, 1);
    EXPECT_TRUE(buffer.store(focus(1, 10.5)));
    // The focus stored just before carried no owner, yet 42 is still there: replacing an entry
    // keeps an owner that is already known.
    EXPECT_EQ(buffer.find(1)->processIdentifier, 42);

    buffer.store(focus(2, 10.0));
    buffer.assignOwner(7, 2, 1);
    buffer.store(focus(3, 10.0));
    // Window 1 belongs to 42, window 2 to 7 and window 3 to nobody known. Windows 1 and 3 go and
    // only window 2 stays, so entries without an owner are discarded along with those of the
    // process.
    buffer.discardProcess(42);
    EXPECT_EQ(buffer.focusByWindowID.size(), 1u);
    EXPECT_NE(buffer.find(2), nullptr);

    buffer.store(focus(4, 9.999));
    buffer.store(focus(5, 9.0, std::nullopt, 9));
    // At uptime 12.0, window 2 from 10.0 is exactly 2 seconds old and qualifies. Window 4 from
    // 9.999 is just too old, and window 5 is older still and from generation 9 instead of 1.
    const auto candidates = buffer.replayCandidates(1, 12.0);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].observedWindowID, 2u);
    // Asking for candidates also prunes: of the three entries held before the call, one remains,
    // and the candidate is returned without emptying the buffer.
    EXPECT_EQ(buffer.focusByWindowID.size(), 1u);
}

TEST(WindowServerRegistryFocus, FocusIdentitiesFoldChildrenOntoTheirParent) {
    RegistryCoordinatorHarness harness;
    const auto parent = harness.open(editor, "Document");
    SimulatedDesktop::Window sheet;
    sheet.pid = editor;
    sheet.parent = parent;
    const auto child = harness.desktop.openWindow(sheet);
    harness.startReady();
    // The last argument is a predicate over nodes that leaves out those for which it returns true.
    // Here it leaves out none.
    const auto identities = WindowServerRegistryIdentityProjection::focusIdentities(
        harness.coordinator->identities(), harness.store->state(), [](const WindowNodeID&) { return false; });
    ASSERT_TRUE(identities.contains(child));
    // The entry is found under the sheet's ID but carries the parent's number and node, so a focus
    // on the sheet counts as a focus on the document.
    EXPECT_EQ(identities.at(child).windowNumber, static_cast<std::int64_t>(parent));
    EXPECT_EQ(identities.at(child).nodeID, harness.nodeOf(parent));
    const auto none = WindowServerRegistryIdentityProjection::focusIdentities(
        harness.coordinator->identities(), harness.store->state(), [](const WindowNodeID&) { return true; });
    // With every node left out the map is empty, so folded children do not stay behind without
    // their parent.
    EXPECT_TRUE(none.empty());
}

// A window that was just read as focused cannot be minimized or off screen, so the commit corrects
// those flags itself instead of leaving them until some later inventory.
TEST(WindowServerRegistryFocus, FocusVerificationCommitForcesTheWindowVisible) {
    RegistryCoordinatorHarness harness;
    harness.open(editor, "Draft");
    SimulatedDesktop::Window minimized;
    minimized.pid = editor;
    minimized.title = "Notes";
    minimized.minimized = true;
    const auto notes = harness.desktop.openWindow(minimized);
    harness.startReady();
    // The window must start out minimized and off screen, or the flags checked after the commit
    // would show no change.
    ASSERT_TRUE(harness.store->state().windows().at(*harness.nodeOf(notes)).isMinimized);
    ASSERT_FALSE(harness.store->state().windows().at(*harness.nodeOf(notes)).isOnScreen);
    // The focus coordinator's read found the window focused: it commits through the coordinator.
    const auto& commit = harness.coordinator->focusCoordinator().operations().commit;
    ASSERT_TRUE(commit(harness.item(notes).identity, {harness.world.clock().date(), harness.world.clock().now()}));
    EXPECT_EQ(harness.lines("Focused WindowServer window=" + std::to_string(notes) + " canonical=" +
                            std::to_string(notes) + " source=focus-verification")
                  .size(),
              1u);
    EXPECT_EQ(harness.store->state().currentFocusedNodeID(), harness.nodeOf(notes));
    const auto& focused = harness.store->state().windows().at(*harness.nodeOf(notes));
    EXPECT_FALSE(focused.isMinimized);
    EXPECT_FALSE(focused.isHidden);
    EXPECT_TRUE(focused.isOnScreen);
}

TEST(WindowServerRegistryFocus, PendingFocusIsReplayedAtExactlyTwoSecondsOnly) {
    // The revision counts the reads asked for: a replayed notification of the frontmost application's
    // window asks for one more than a dropped one.
    std::vector<std::uint64_t> revisions;
    // Two otherwise equal runs on either side of the limit: 2.0 seconds is still replayed, 2.001
    // is not.
    for (const TimeInterval age : {2.0, 2.001}) {
        SCOPED_TRACE(age);
        RegistryCoordinatorHarness harness;
        const auto draft = harness.open(editor, "Draft");
        harness.desktop.focus(draft);
        harness.startReady();
        // A whole second, so the ages below are exact.
        const TimeInterval now = std::ceil(harness.world.clock().now()) + 8;
        harness.advance(now - harness.world.clock().now());
        ASSERT_EQ(harness.world.clock().now(), now);
        // The window exists before the registry knows it; its focus notification came `age` ago.
        SimulatedDesktop::Window fresh;
        fresh.pid = editor;
        fresh.title = "Fresh";
        const auto number = harness.desktop.openWindow(fresh);
        auto focus = harness.event(Kind::windowFocused, number);
        // The arrival time is set by hand, which makes the notification old without letting time
        // pass in which the registry could learn of the window.
        focus.arrivedAtUptime = now - age;
        // Counted from just before the delivery, since reads asked for during startup are already
        // in the revision.
        const auto before = harness.coordinator->focusCoordinator().revision();
        harness.deliver(focus);
        harness.settle();
        ASSERT_TRUE(harness.lists(number));
        // The entry leaves the buffer in both runs, whether it was replayed or dropped, so only
        // the revision can tell them apart.
        EXPECT_EQ(harness.coordinator->pendingFocuses().find(number), nullptr);
        revisions.push_back(harness.coordinator->focusCoordinator().revision() - before);
    }
    // Fresh belongs to the frontmost editor, so its replay asks for one read. All other reads are
    // the same in both runs and cancel out.
    EXPECT_EQ(revisions[0], revisions[1] + 1);
}

TEST(WindowServerRegistryFocus, FocusIdentitiesFollowTheIndexAndTheRegistry) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    const auto notes = harness.open(editor, "Notes");
    harness.startReady();
    const auto& identities = harness.coordinator->focusCoordinator().operations().identities;
    // The projection is handed out through a pointer, so comparing pointers shows whether it was
    // rebuilt.
    const auto first = identities();
    // Nothing changed: the same projection is handed out again.
    EXPECT_EQ(identities(), first);
    EXPECT_TRUE(first->contains(draft) && first->contains(notes));
    harness.deliver(harness.event(Kind::windowDestroyed, draft));
    const auto second = identities();
    EXPECT_FALSE(second->contains(draft));
    EXPECT_TRUE(second->contains(notes));
    // A window the registry drops while the index still knows it leaves the projection too.
    const auto process = harness.store->state().windows().at(*harness.nodeOf(notes)).processInstanceID;
    // Applied to the registry alone, without telling the index. A projection that was renewed only
    // on index changes would still contain Notes afterwards.
    harness.coordinator->apply(WindowRegistryEvent::ProcessRemoved{process}, true);
    EXPECT_TRUE(identities()->empty());
}

// The focus coordinator is shared and can outlive the registry coordinator that supplied its
// operations. Each operation must then give a harmless answer instead of reaching into a destroyed
// object.
TEST(WindowServerRegistryFocus, FocusWiringAnswersNeutralValuesOnceTheCoordinatorIsGone) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    harness.desktop.focus(draft);
    harness.startReady();
    const auto focus = harness.coordinator->sharedFocusCoordinator();
    const auto& operations = focus->operations();
    const WindowIdentity identity = harness.item(draft).identity;
    // These three checks establish real answers while the coordinator lives, so the neutral ones
    // further down can be put down to its absence.
    ASSERT_FALSE(operations.identities()->empty());
    ASSERT_TRUE(operations.application(editor).has_value());
    ASSERT_FALSE(operations.rejectsFocusedSourceEvidence(identity));

    harness.coordinator->stop();
    // Drops the harness's hold on the coordinator while the local focus pointer keeps the
    // operations usable.
    harness.coordinator.reset();
    harness.settle();
    EXPECT_TRUE(operations.identities()->empty());
    EXPECT_FALSE(operations.application(editor).has_value());
    EXPECT_FALSE(operations.currentAnchor().has_value());
    EXPECT_FALSE(operations.sourceState().has_value());
    EXPECT_FALSE(operations.bindingContext().has_value());
    // The neutral answer here is true: with nobody left to judge the evidence, it is rejected,
    // just as the commit below is refused.
    EXPECT_TRUE(operations.rejectsFocusedSourceEvidence(identity));
    EXPECT_FALSE(operations.commit(identity, {harness.world.clock().date(), harness.world.clock().now()}));
    // This call and the next return nothing to check; they only have to come back without the
    // coordinator.
    operations.requestSourceInventory();
    operations.retainFocusedElement(identity, nullptr, RegistryFocusedBindingContext{});
    auto recheck = spawn(harness.world.executor(), operations.recheckInvalidatedAnchor(identity, {}));
    harness.settle();
    ASSERT_TRUE(recheck.isFinished());
    // Nothing can be learned about the window any more, so the answer is uncertain and not a claim
    // that the target is there or gone.
    EXPECT_EQ(recheck.value(), RegistryActivationTargetAvailability::uncertain);
}

}  // namespace

namespace {

// A window manager that, asked to activate a window on another desktop, shows that desktop and first focuses the
// window it remembers there, for a moment, then the one asked for; the program's focus read sees each.
void activateThroughRememberedWindow(RegistryCoordinatorHarness& harness, std::uint64_t space, std::uint32_t remembered,
                                     std::uint32_t requested) {
    // Moves the desktop's focus and then commits it the way a finished focus read would, so the
    // coordinator sees a verified focus and not a mere notification.
    const auto focusAndRead = [&](std::uint32_t number) {
        harness.desktop.focus(number);
        const auto& commit = harness.coordinator->focusCoordinator().operations().commit;
        commit(harness.item(number).identity, {harness.world.clock().date(), harness.world.clock().now()});
    };
    // The desktop changes first, so both focuses fall into the transition. The remembered window
    // holds focus for only 5 ms before the requested one takes over.
    harness.desktop.switchToSpace(space);
    harness.advance(0.010);
    focusAndRead(remembered);
    harness.advance(0.005);
    focusAndRead(requested);
    // Until the desktops have settled and the inventory confirmed them.
    harness.advance(1.5);
}

// Empty when the window has no place in the focus order. The window must be listed, because its
// node is dereferenced unchecked.
std::optional<std::uint64_t> focusSequenceOf(RegistryCoordinatorHarness& harness, std::uint32_t number) {
    return harness.store->state().windows().at(*harness.nodeOf(number)).focusSequence;
}

}  // namespace

// Recency should hold the windows where focus came to rest, not those it touched while a desktop
// was being shown. Both the live window records and the activity ledger are checked, since a
// passing focus could leak into either.
TEST(WindowServerRegistryEvents, AFocusTheManagerPassesThroughWhileShowingADesktopStaysOutOfRecency) {
    RegistryCoordinatorHarness harness;
    harness.traceSwitches.isEnabled = true;
    const auto open = [&](std::int32_t pid, const std::string& title, std::uint64_t space) {
        SimulatedDesktop::Window window;
        window.pid = pid;
        window.title = title;
        window.spaces = {space};
        return harness.desktop.openWindow(window);
    };
    const auto photo = open(RegistryCoordinatorHarness::viewer, "Photo 1", 1);
    const auto inbox = open(RegistryCoordinatorHarness::viewer, "Inbox", 2);
    const auto notes = open(editor, "notes-14.txt", 3);
    const auto build = open(editor, "kernel build", 3);
    harness.desktop.focus(photo);
    harness.startReady();
    // notes-14.txt was chosen once, long ago: the manager remembers it on its desktop.
    activateThroughRememberedWindow(harness, 3, build, notes);
    // Notes was the requested window of that first activation, so it has a sequence number. The
    // number must stay the same through the three activations that follow.
    const auto chosenBefore = focusSequenceOf(harness, notes);
    ASSERT_TRUE(chosenBefore);
    activateThroughRememberedWindow(harness, 2, inbox, inbox);
    // The decisive step: Notes is focused for 5 ms on the way to the build window. If that
    // counted, Notes would now rank above Inbox, which was activated just before.
    activateThroughRememberedWindow(harness, 3, notes, build);
    activateThroughRememberedWindow(harness, 1, photo, photo);

    // A window without a sequence counts as 0 and so ranks below those with a positive one.
    const auto sequence = [&](std::uint32_t number) { return focusSequenceOf(harness, number).value_or(0); };
    EXPECT_GT(sequence(photo), sequence(build));
    EXPECT_GT(sequence(build), sequence(inbox));
    // The passing focus neither moved notes-14.txt ahead of Inbox nor reached the ledger.
    EXPECT_EQ(focusSequenceOf(harness, notes), chosenBefore);
    const auto& state = harness.store->state();
    const auto& notesWindow = state.windows().at(*harness.nodeOf(notes));
    const auto ledgerEntry = state.activityLedger().entry(*notesWindow.nativeKey());
    ASSERT_TRUE(ledgerEntry);
    // The ledger is looked up by native key and keeps its own copy of the sequence, so an
    // unchanged window record alone would not show that the ledger was spared.
    EXPECT_EQ(ledgerEntry->focusSequence, *chosenBefore);
    // Every focus held when its desktop settled is in the ledger.
    for (const auto held : {photo, inbox, build}) {
        const auto& window = state.windows().at(*harness.nodeOf(held));
        const auto entry = state.activityLedger().entry(*window.nativeKey());
        ASSERT_TRUE(entry) << held;
        EXPECT_EQ(entry->focusSequence, *window.focusSequence) << held;
    }
    EXPECT_FALSE(harness.lines("Focus passed during Space transition window=" + std::to_string(notes)).empty());
}
