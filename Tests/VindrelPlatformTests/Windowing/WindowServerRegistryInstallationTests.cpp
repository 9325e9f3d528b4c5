/*
 * Checks how the coordinator installs inventories and query results, and when it holds back,
 * ignores them or falls back to a retry. The installation cases run the whole path from startup or
 * session resume through the simulated desktop. The completion cases take a real result from the
 * newest client, alter it or pair it with other targets, and hand it straight to the completing
 * method. Doubtful results tend to lead to another, delayed inventory, so many checks advance time
 * to just before and just after a delay and count trace lines, which add up over a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VindrelPlatformTests/Support/RegistryCoordinatorHarness.hpp"

using namespace vindrel;
using test_support::RegistryCoordinatorHarness;
using test_support::SimulatedFault;

namespace {

constexpr auto editor = RegistryCoordinatorHarness::editor;
constexpr auto viewer = RegistryCoordinatorHarness::viewer;

TEST(WindowServerRegistryInstallation, FirstInstallIsReadyOnceWithTheFrontmostApplication) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    harness.open(viewer, "Photo");
    harness.desktop.focus(draft);
    harness.startReady();
    EXPECT_EQ(harness.windowCount(), 2u);
    EXPECT_EQ(harness.coordinator->subscriptions().windowIDs.size(), 2u);
    EXPECT_TRUE(harness.coordinator->lastSuccessfulInventoryAt().has_value());
    EXPECT_EQ(harness.lines("WindowServer ready attempt=1 elapsedMs=").size(), 1u);
    // Both windows were seen, kept, presented and subscribed. Removals are allowed because nothing
    // changed while this inventory ran.
    EXPECT_EQ(harness.lines("WindowServer inventory reason=startup raw=2 windows=2 presented=2 subscribed=2 removals=true")
                  .size(),
              1u);
    // The frontmost application is observed for focus from the start.
    ASSERT_TRUE(harness.coordinator->focusCoordinator().observation().has_value());
    EXPECT_EQ(harness.coordinator->focusCoordinator().observation()->application.processIdentifier, editor);

    harness.coordinator->resumeAfterSessionChange("screen-unlocked", 0, true);
    harness.advance(0.01);
    EXPECT_EQ(harness.lines("WindowServer inventory reason=screen-unlocked").size(), 1u);
    // Still one line after a second inventory: becoming ready is announced for the first install,
    // not for each later one.
    EXPECT_EQ(harness.lines("WindowServer ready").size(), 1u);
}

TEST(WindowServerRegistryInstallation, WithoutAFrontmostApplicationIdentitiesChange) {
    // The provider is replaced as the harness sets up its dependencies, so the coordinator has no
    // frontmost process even though an editor window is open.
    RegistryCoordinatorHarness harness([](WindowServerRegistryCoordinator::Dependencies& dependencies) {
        dependencies.frontmostProcessIdentifierProvider = [] { return std::optional<std::int32_t>{}; };
    });
    harness.open(editor, "Draft");
    harness.startReady();
    EXPECT_FALSE(harness.coordinator->focusCoordinator().observation().has_value());
    EXPECT_EQ(harness.coordinator->focusCoordinator().lastInvalidationReason(), "observationChanged");
}

// An inventory is a snapshot, and a window that comes or goes while it is taken may be missing
// from it by accident. Such an inventory may add windows but must not remove any; a confirmation
// run later does that.
TEST(WindowServerRegistryInstallation, ChangesDuringTheInventoryHoldRemovalBack) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    harness.open(editor, "Notes");
    harness.startReady();
    // The inventory starts; meanwhile a window of a process nobody knows opens.
    harness.holdWorker = true;
    harness.coordinator->resumeAfterSessionChange("screen-unlocked", 0, true);
    harness.settle();
    ASSERT_TRUE(harness.coordinator->inventoryChanges().isRunning);
    const auto stranger = harness.open(30, "Stranger");
    harness.settle();
    // The new window's ID is noted as a change because the inventory is in flight. That note is
    // what turns removals off below.
    EXPECT_TRUE(harness.coordinator->inventoryChanges().windowIDs.contains(stranger));
    harness.holdWorker = false;
    harness.settle();
    // The raw count of 3 includes Stranger, but only the two editor windows are installed.
    EXPECT_EQ(harness.lines("reason=screen-unlocked raw=3 windows=2 presented=2 subscribed=2 removals=false").size(), 1u);
    EXPECT_TRUE(harness.lists(draft));
    // The confirmation waits 50 ms, so a burst of short-lived windows cannot chain inventories.
    harness.advance(0.049);
    EXPECT_TRUE(harness.lines("reason=inventory-lifecycle-confirmation").empty());
    harness.advance(0.002);
    // 49 + 2 = 51 ms, so the confirmation has run by now. Stranger is still in the raw count only.
    EXPECT_EQ(harness.lines("reason=inventory-lifecycle-confirmation raw=3 windows=2").size(), 1u);
    // The two lines are the startup inventory and the confirmation; the one in between said false.
    EXPECT_EQ(harness.lines("removals=true").size(), 2u);
}

TEST(WindowServerRegistryInstallation, FailedSubscriptionInstallsNothing) {
    RegistryCoordinatorHarness harness;
    harness.open(editor, "Draft");
    // The fault applies to a single call, so the first attempt fails and the retry can succeed.
    harness.desktop.addFault(SimulatedFault{.call = "requestNotificationsForWindows", .error = -4, .times = 1});
    harness.coordinator->beginInitialization("startup");
    harness.settle();
    // No window enters the store when the subscription fails, since windows listed without
    // notifications would go stale unnoticed.
    EXPECT_EQ(harness.windowCount(), 0u);
    EXPECT_FALSE(harness.coordinator->lastSuccessfulInventoryAt().has_value());
    EXPECT_EQ(harness.lifecycle(), "waitingToRetry");
    EXPECT_EQ(harness.lines("detail=inventory-startup-subscriptionFailed(-4)").size(), 1u);
    harness.advance(0.6);
    EXPECT_EQ(harness.lifecycle(), "ready");
}

TEST(WindowServerRegistryCompletion, ResultsOutsideLoadingAndReadyAreIgnored) {
    RegistryCoordinatorHarness harness;
    harness.open(editor, "Draft");
    harness.startReady();
    // Taken while the client is still running, so the result itself is valid and only the stopped
    // state can be the reason for ignoring it.
    const auto inventory = harness.clients.back()->inventory();
    harness.coordinator->stop();
    harness.coordinator->completeInventory(WindowServerInventoryResult(inventory), "late");
    harness.coordinator->completeTargetQuery(WindowServerQueryResult(inventory.windows), inventory.windows[0].windowID, "late");
    harness.settle();
    EXPECT_TRUE(harness.lines("reason=late").empty());
    EXPECT_EQ(harness.lifecycle(), "stopped");
}

// One inventory that misses a followed window may just have crossed with a close, so it is
// tolerated once. Missing the same window again means the state is really inconsistent.
TEST(WindowServerRegistryCompletion, LosingATrackedWindowIsInconsistentOnceNotTwice) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    const auto notes = harness.open(editor, "Notes");
    harness.startReady();
    // Changes only the set of missing IDs in an otherwise current inventory, so the reactions
    // below depend on that set alone.
    const auto complete = [&](std::set<std::uint32_t> missing, const std::string& reason) {
        auto inventory = harness.clients.back()->inventory();
        inventory.missingWindowIDs = std::move(missing);
        harness.coordinator->completeInventory(WindowServerInventoryResult(inventory), reason);
    };
    // Missing windows that are not followed do not matter.
    complete({9999}, "untracked");
    EXPECT_EQ(harness.lines("WindowServer inventory reason=untracked").size(), 1u);
    // One tracked and one untracked window missing: "-missing-tracked-1", not installed.
    complete({draft, 9999}, "first");
    // Two IDs are missing but the suffix says 1, because 9999 is not followed and does not count.
    EXPECT_EQ(harness.lines("WindowServer transient failure reason=first-missing-tracked-1 error=inconsistentState").size(), 1u);
    EXPECT_TRUE(harness.lines("WindowServer inventory reason=first").empty());
    // Another window lost next (a second window closing): still a first failure.
    complete({notes}, "second");
    // The count stays at 1 after two failures in a row, because the missing window is Notes now
    // and was Draft before.
    EXPECT_EQ(harness.coordinator->consecutiveRuntimeFailures(), 1);
    EXPECT_EQ(harness.lifecycle(), "ready");
    // The same window lost again escalates.
    complete({notes}, "third");
    // Notes is missing twice running, so the coordinator leaves ready and waits to retry.
    EXPECT_EQ(harness.lifecycle(), "waitingToRetry");
    EXPECT_EQ(harness.lines("WindowServer retry attempt=0").size(), 1u);
}

TEST(WindowServerRegistryCompletion, TargetQueryMissingItsWindowAsksForAnInventory) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    harness.startReady();
    const auto other = harness.clients.back()->query({draft});
    // The result holds Draft, not the requested 4242. One match is reported, yet the window that
    // was asked for is absent, and that is what calls for an inventory.
    harness.coordinator->completeTargetQuery(WindowServerQueryResult(other), 4242, "window-created");
    EXPECT_EQ(harness.lines("WindowServer target query reason=window-created window=4242 matches=1").size(), 1u);
    harness.advance(0.099);
    EXPECT_TRUE(harness.lines("reason=window-created-missing").empty());
    harness.advance(0.002);
    // 99 + 2 = 101 ms: nothing at 99 and one inventory now, so the delay lies between the two.
    EXPECT_EQ(harness.lines("WindowServer inventory reason=window-created-missing").size(), 1u);
}

TEST(WindowServerRegistryCompletion, StateBatchOfThreeWithOneClosed) {
    RegistryCoordinatorHarness harness;
    std::vector<std::uint32_t> numbers{harness.open(editor, "A"), harness.open(editor, "B"), harness.open(viewer, "C")};
    harness.startReady();
    std::map<std::uint32_t, WindowNodeID> targets;
    for (auto number : numbers) targets.emplace(number, *harness.nodeOf(number));
    harness.desktop.move(numbers[0], {10, 10, 500, 400});
    // C is a target but is left out of the query, as if it had closed before the answer came.
    const auto windows = harness.clients.back()->query({numbers[0], numbers[1]});
    const auto publishes = harness.published.size();
    harness.coordinator->completeStateQuery(WindowServerQueryResult(windows), targets);
    // Two upserts, the last one published at once.
    EXPECT_EQ(harness.published.size(), publishes + 1);
    EXPECT_FALSE(harness.store->hasPendingPublish());
    EXPECT_EQ(harness.store->state().windows().at(targets.at(numbers[0])).frame->width, 500);
    harness.advance(0.101);
    // The two returned windows are applied at once, while the missing third is left to an
    // inventory instead of being removed on this evidence.
    EXPECT_EQ(harness.lines("WindowServer inventory reason=window-state-query-incomplete").size(), 1u);

    // None of the targets returned: nothing applied, the inventory still asked for.
    const auto before = harness.published.size();
    EXPECT_TRUE(harness.coordinator->installWindowState({}, targets).empty());
    EXPECT_EQ(harness.published.size(), before);
    harness.advance(0.101);
    // The count includes the line from the first batch, so this second one belongs to the empty
    // result.
    EXPECT_EQ(harness.lines("WindowServer inventory reason=window-state-query-incomplete").size(), 2u);
}

TEST(WindowServerRegistryCompletion, StateResultsWhileLoadingAreIgnored) {
    RegistryCoordinatorHarness harness;
    harness.holdWorker = true;
    harness.coordinator->beginInitialization("startup");
    // A failed result makes the ignoring visible: if it were handled, it could raise the failure
    // count or leave a line, and neither happens while loading.
    harness.coordinator->completeStateQuery(WindowServerQueryResult(unexpected(WindowServerClientError::queryFailed())), {});
    EXPECT_EQ(harness.coordinator->consecutiveRuntimeFailures(), 0);
    EXPECT_TRUE(harness.lines("window-state-query").empty());
}

}  // namespace
