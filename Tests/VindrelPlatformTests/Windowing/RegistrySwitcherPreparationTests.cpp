/*
 * Checks two pieces used to prepare a window switch. The tracker decides whether a window
 * inventory still describes the current desktops and whether a source window must be rejected,
 * based on the last inventory it adopted. The preparation limits how many new inventories are
 * requested and completes an awaiting caller once. Inventories arrive in two steps, a start that
 * records a boundary and an install that is checked against it, so the order of these calls and of
 * transitions between them decides the results.
 */
#include <gtest/gtest.h>

#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/OneShot.hpp"
#include "VindrelPlatform/Windowing/RegistrySourcePreparationContextTracker.hpp"
#include "VindrelPlatform/Windowing/RegistrySwitcherPreparation.hpp"

using namespace vindrel;
using test_support::testNode;
using test_support::testProcess;
using test_support::testSeed;

namespace {

using Spaces = std::set<std::uint64_t>;

// Takes the bundle and pid from the seed's process instance, so the identity agrees with the seed
// in each field until a test changes one.
WindowIdentity identityOf(const WindowRegistryWindowSeed& seed) {
    WindowIdentity identity;
    identity.nodeID = seed.nodeID;
    identity.processInstanceID = seed.processInstanceID;
    identity.bundleIdentifier = seed.processInstanceID.bundleIdentifier;
    identity.processIdentifier = seed.processInstanceID.processIdentifier;
    identity.windowNumber = seed.nativeWindowNumber;
    return identity;
}

// The number also determines the node ID, so the window made with number 6 is found under
// testNode(6).
WindowRegistryWindowSeed seedOn(std::int64_t number, Spaces spaces, std::int32_t pid = 10) {
    auto seed = testSeed(testProcess(pid), number, static_cast<std::uint64_t>(number));
    seed.spaceIDs = std::move(spaces);
    return seed;
}

// Runs both steps for one client with nothing in between, the case in which a non-empty desktop
// set is adopted.
void install(RegistrySourcePreparationContextTracker& tracker, Spaces spaces, std::uint64_t client,
             std::vector<WindowRegistryWindowSeed> windows = {}) {
    tracker.inventoryWillStart(client);
    tracker.inventoryInstalled(std::move(spaces), client, std::move(windows));
}

}  // namespace

TEST(RegistrySourcePreparationContextTrackerTests, AdoptsOnlyInventoriesNothingMovedUnder) {
    RegistrySourcePreparationContextTracker tracker;
    // The first adoption after start does not count as a desktop change.
    install(tracker, {1}, 3, {seedOn(5, {1})});
    // The state reads as client generation, desktop generation, transition generation and desktop
    // set, followed by whether the inventory is current for that client. Asking for client 4 gives
    // false, as the inventory belongs to client 3.
    EXPECT_EQ(tracker.state(3), (RegistrySourcePreparationState{{3, 0, 0, {1}}, true}));
    EXPECT_FALSE(tracker.state(4).hasCurrentInventory);

    // A transition during the inventory makes it stale: nothing of it is adopted.
    tracker.inventoryWillStart(3);
    // With false the transition raises just its own generation, from 0 to 1. The desktop set stays
    // {1} until another inventory is adopted.
    tracker.spaceTransitionBegan(false);
    tracker.inventoryInstalled({2}, 3, {seedOn(6, {2})});
    EXPECT_EQ(tracker.state(3), (RegistrySourcePreparationState{{3, 0, 1, {1}}, false}));
    EXPECT_EQ(tracker.sourceWindows().count(testNode(6)), 0u);

    // A newer client's inventory is not adopted against an older boundary.
    tracker.inventoryWillStart(3);
    tracker.inventoryInstalled({1}, 4, {});
    EXPECT_FALSE(tracker.state(4).hasCurrentInventory);

    // Another desktop set raises the desktop generation once.
    install(tracker, {2}, 3, {seedOn(6, {2})});
    EXPECT_EQ(tracker.state(3), (RegistrySourcePreparationState{{3, 1, 1, {2}}, true}));

    // An empty desktop set clears only the confirmation.
    install(tracker, {}, 3, {seedOn(7, {2})});
    EXPECT_EQ(tracker.state(3), (RegistrySourcePreparationState{{3, 1, 1, {2}}, false}));
    EXPECT_EQ(tracker.sourceWindows().count(testNode(6)), 1u);
    EXPECT_EQ(tracker.sourceWindows().count(testNode(7)), 0u);

    // With true the transition also counts as a desktop change, so both generations go from 1 to
    // 2. The old set {2} is kept but no longer confirmed.
    tracker.spaceTransitionBegan(true);
    EXPECT_EQ(tracker.state(3), (RegistrySourcePreparationState{{3, 2, 2, {2}}, false}));
}

TEST(RegistrySourcePreparationContextTrackerTests, RejectsSourceAtTheFirstFailingTest) {
    RegistrySourcePreparationContextTracker tracker;
    auto minimised = seedOn(2, {1});
    minimised.isMinimized = true;
    auto hidden = seedOn(3, {1});
    hidden.isHidden = true;
    // The current desktops are 1 and 4. Window 1 is on 4 and 9, and sharing one of them is enough.
    // The minimised and hidden windows are on desktop 1, so their flags alone must reject them.
    install(tracker, {1, 4}, 1, {seedOn(1, {4, 9}), minimised, hidden, seedOn(5, {2}), seedOn(6, {})});

    // An identity carries no desktops, so the {4} given here has no effect; the tracker uses those
    // of its adopted inventory.
    const auto visible = identityOf(seedOn(1, {4}));
    auto withoutNode = visible;
    withoutNode.nodeID.reset();
    auto unknownNode = visible;
    unknownNode.nodeID = testNode(99);
    auto renumbered = visible;
    renumbered.windowNumber = 11;
    // A missing window number does not act as a wildcard: it fails against the number 1 in the
    // inventory.
    auto unnumbered = visible;
    unnumbered.windowNumber.reset();
    // The process instance still names pid 10, so this case shows that the identity's own pid is
    // compared as well.
    auto otherProcess = visible;
    otherProcess.processIdentifier = 11;

    // The flag is the expected answer of rejectsSource: true means the window cannot serve as the
    // source.
    const std::vector<std::pair<std::string, std::pair<WindowIdentity, bool>>> cases{
        {"visible on a current desktop", {visible, false}},
        {"no node ID", {withoutNode, true}},
        {"not in the inventory", {unknownNode, true}},
        {"another number", {renumbered, true}},
        {"absent against a present number", {unnumbered, true}},
        {"another process", {otherProcess, true}},
        {"minimised", {identityOf(minimised), true}},
        {"hidden", {identityOf(hidden), true}},
        {"on a desktop that is not current", {identityOf(seedOn(5, {2})), true}},
        {"on no desktop", {identityOf(seedOn(6, {})), true}},
    };
    for (const auto& [name, expectation] : cases)
        EXPECT_EQ(tracker.rejectsSource(expectation.first), expectation.second) << name;
}

TEST(RegistrySourcePreparationContextTrackerTests, ARepeatedNodeIDKeepsTheLastWindowAndLogsOnce) {
    // The capture must exist before the install, since the message is logged while the inventory
    // is adopted.
    ScopedLogCapture capture;
    RegistrySourcePreparationContextTracker tracker;
    auto first = seedOn(1, {1});
    auto repeat = seedOn(2, {1});
    // Windows 1 and 2 now share a node ID, so three seeds give two entries, and number 2 replaces
    // number 1 under that ID. The repeat is counted in the log but does not stop the adoption.
    repeat.nodeID = first.nodeID;
    install(tracker, {1}, 7, {first, repeat, seedOn(3, {1})});
    ASSERT_EQ(tracker.sourceWindows().size(), 2u);
    EXPECT_EQ(tracker.sourceWindows().at(first.nodeID).nativeWindowNumber, 2);
    EXPECT_TRUE(tracker.state(7).hasCurrentInventory);
    EXPECT_EQ(capture.sink().messages(),
              std::vector<std::string>{"Source inventory repeated node IDs count=1 clientGeneration=7"});
}

TEST(RegistrySwitcherPreparationTests, ClaimsAnInventoryOncePerContextAndTwicePerPreparation) {
    RegistrySwitcherPreparation preparation({});
    // The three contexts differ, so a refusal has a clear cause: a is refused the second time as a
    // repeat, and c because a and b have used up both requests.
    const RegistrySourcePreparationState a{{1, 0, 0, {1}}, false};
    const RegistrySourcePreparationState b{{1, 1, 0, {}}, true};
    const RegistrySourcePreparationState c{{2, 0, 0, {1}}, false};
    EXPECT_TRUE(preparation.claimSourceInventoryRequest(a));
    EXPECT_FALSE(preparation.claimSourceInventoryRequest(a));
    EXPECT_TRUE(preparation.claimSourceInventoryRequest(b));
    EXPECT_FALSE(preparation.claimSourceInventoryRequest(c));
    EXPECT_EQ(preparation.requestedInventoryContexts().size(), 2u);

    // A new preparation that already has a current inventory has nothing to request, and the
    // refused claim is not recorded as a context.
    RegistrySwitcherPreparation current({});
    EXPECT_FALSE(current.claimSourceInventoryRequest({{1, 0, 0, {1}}, true}));
    EXPECT_TRUE(current.requestedInventoryContexts().empty());
}

namespace {
using Delivery = std::optional<std::optional<WindowSwitcherPreparationResult>>;

// Both parameters are taken by value so that they live in the coroutine while it is suspended;
// references could outlive what they refer to.
Task<void> awaitPreparation(OneShot<std::optional<WindowSwitcherPreparationResult>> shot,
                            std::shared_ptr<std::vector<Delivery>> deliveries) {
    auto value = co_await std::move(shot);
    deliveries->push_back(value);
}

// Stands for work still in progress, so that a cancellation request has an unfinished task to act
// on.
Task<void> sleepLong() {
    co_await sleepFor(10);
}
}  // namespace

TEST(RegistrySwitcherPreparationTests, FinishResumesTheAwaitingCallerOnceWithTheFirstValue) {
    ManualExecutor executor;
    auto deliveries = std::make_shared<std::vector<Delivery>>();
    RegistrySwitcherPreparation preparation({});
    auto [shot, resolver] = makeOneShot<std::optional<WindowSwitcherPreparationResult>>();
    preparation.install(resolver);
    const auto work = spawn(executor, awaitPreparation(std::move(shot), deliveries));
    // Lets the caller reach its await before the finish, so the test covers resuming a suspended
    // caller.
    executor.runUntilIdle();
    auto sleeper = spawn(executor, sleepLong());
    preparation.adoptTask(sleeper);

    const WindowSwitcherPreparationResult first{Uuid::fromInteger(1), WindowSwitcherPreparationOutcome::verifiedSource};
    // The first finish takes the completion, resolves it and cancels the adopted task. The second
    // finds no completion left, so the empty value does not reach the caller and the list holds
    // one delivery.
    preparation.finish(first);
    preparation.finish(std::nullopt);
    executor.runUntilIdle();
    EXPECT_TRUE(preparation.isFinished());
    EXPECT_FALSE(preparation.hasCompletion());
    EXPECT_TRUE(sleeper.isCancellationRequested());
    EXPECT_EQ(*deliveries, std::vector<Delivery>{Delivery{first}});

    // Work handed over after the finish is cancelled at once.
    auto late = spawn(executor, sleepLong());
    preparation.adoptTask(late);
    EXPECT_TRUE(late.isCancellationRequested());
    // Gives the cancelled late task a chance to run to its end before the test goes on.
    executor.runUntilIdle();

    // Without a completion a finish only marks the preparation finished.
    RegistrySwitcherPreparation unawaited({});
    unawaited.finish(std::nullopt);
    EXPECT_TRUE(unawaited.isFinished());
}
