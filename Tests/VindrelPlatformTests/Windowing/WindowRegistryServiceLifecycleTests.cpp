/*
 * Exercises how WindowRegistryService starts, stops and retries, and how it reacts to locks,
 * session changes, clicks and hints of new windows. Each test drives its own harness with
 * simulated notices and reads back the lifecycle name, the log lines and the number of
 * inventories. Time moves through the harness, so a delay is checked by stopping just short of it
 * and then just past it. The last tests follow verified focus into the ledger on disk and into the
 * activation trace.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "VindrelPlatformTests/Support/RegistryServiceHarness.hpp"

using namespace vindrel;
using test_support::RegistryServiceHarness;
using test_support::SimulatedDesktop;
using test_support::SimulatedFault;
using Reason = WindowListRegistry::RefreshReason;

namespace {

// Selects the service's own lines from everything the harness has logged.
constexpr std::string_view category = WindowRegistryService::logCategory;

// Starting twice must not double anything: observers are counted, and a second timer would show as
// extra automatic refreshes.
TEST(WindowRegistryServiceLifecycle, ConstructionObservesNothingAndStartTwiceStartsOnce) {
    RegistryServiceHarness harness;
    harness.settle();
    EXPECT_EQ(harness.lifecycle(), "stopped");
    EXPECT_EQ(harness.service->workspaceObserverCount(), 0u);
    EXPECT_FALSE(harness.service->hasPointerMonitor());
    // Before start a hint of a new window is dropped and no observers are installed.
    harness.service->requestRefresh(Reason::manual, 0.25);
    EXPECT_TRUE(harness.creationInstalls.empty());

    harness.service->start();
    harness.service->start();
    // A start that ran twice in full would leave more than this one set of observers.
    EXPECT_EQ(harness.service->workspaceObserverCount(), 6u);
    EXPECT_TRUE(harness.service->hasPointerMonitor());
    EXPECT_TRUE(harness.service->hasReconciliationTimer());
    harness.advance(0.3);
    EXPECT_EQ(harness.lifecycle(), "ready");

    // One timer: a single automatic refresh per 30 s, the first at +30 s.
    harness.advance(29.0);
    EXPECT_TRUE(harness.lines(category, "reason=automatic").empty());
    harness.advance(1.0);
    EXPECT_EQ(harness.lines(category, "reason=automatic").size(), 1u);
    harness.advance(30.0);
    EXPECT_EQ(harness.lines(category, "reason=automatic").size(), 2u);
}

// After stop the service holds no observers, monitor or timer, and the same service can be started
// again.
TEST(WindowRegistryServiceLifecycle, StopRemovesEverythingWritesTheLedgerAndStartBeginsAnew) {
    RegistryServiceHarness harness;
    harness.startReady();
    const auto ledger = harness.service->stateStore().paths().windowActivityFile();
    // Makes sure that the file found below was written by stop and not earlier.
    ASSERT_FALSE(std::filesystem::exists(ledger));
    harness.service->stop();
    EXPECT_TRUE(std::filesystem::exists(ledger)) << "written at once although nothing changed";
    EXPECT_EQ(harness.service->workspaceObserverCount(), 0u);
    EXPECT_FALSE(harness.service->hasPointerMonitor());
    EXPECT_FALSE(harness.service->hasReconciliationTimer());
    EXPECT_EQ(harness.lifecycle(), "stopped");
    // Long enough for two automatic refreshes if the timer had survived.
    harness.advance(60.0);
    EXPECT_TRUE(harness.lines(category, "reason=automatic").empty());

    harness.startReady();
    EXPECT_EQ(harness.service->workspaceObserverCount(), 6u);
}

TEST(WindowRegistryServiceLifecycle, RefreshRoutingByReasonAndLifecycle) {
    // manual while waiting to retry asks for nothing.
    {
        RegistryServiceHarness harness;
        harness.open(RegistryServiceHarness::editor, "Draft");
        harness.startReady();
        // Fails a single call, so the pass set off by the viewer's termination leaves the service
        // waiting to retry.
        harness.desktop.addFault(SimulatedFault{.call = "requestNotificationsForWindows", .error = -1, .times = 1});
        harness.desktop.terminate(RegistryServiceHarness::viewer);
        harness.settle();
        ASSERT_EQ(harness.lifecycle(), "waitingToRetry");
        // Taken after the failed pass, so that the comparison below concerns the manual request
        // alone.
        const int before = harness.inventories();
        harness.service->requestRefresh(Reason::manual, 0.25);
        // The request is logged even though nothing is scheduled for it.
        EXPECT_EQ(harness.lines(category, "Reconciliation requested reason=manual").size(), 1u);
        harness.advance(0.1);
        EXPECT_EQ(harness.inventories(), before);
    }
    // wake after a resignation does not reactivate; a session activation does.
    {
        RegistryServiceHarness harness;
        // Keeps the first load from finishing, so that the session change arrives while the
        // service is still loading.
        harness.holdWorker = true;
        harness.service->start();
        harness.settle();
        ASSERT_EQ(harness.lifecycle(), "loading");
        harness.desktop.postSessionNotice(SessionNotice::sessionDidResignActive);
        harness.settle();
        EXPECT_EQ(harness.lifecycle(), "waitingForSession");
        // Released before the wake notice, so the service staying put is due to the inactive
        // session and not to a blocked worker.
        harness.holdWorker = false;
        harness.desktop.postSessionNotice(SessionNotice::didWake);
        harness.advance(1.0);
        EXPECT_EQ(harness.lifecycle(), "waitingForSession");
        EXPECT_FALSE(harness.coordinator().sessionIsActive());
        harness.desktop.postSessionNotice(SessionNotice::sessionDidBecomeActive);
        harness.advance(1.0);
        EXPECT_EQ(harness.lifecycle(), "ready");
    }
    // sessionActivation while locked does nothing; the unlock resumes after 0.5 s.
    {
        RegistryServiceHarness harness;
        harness.holdWorker = true;
        harness.service->start();
        harness.settle();
        harness.desktop.postSessionNotice(SessionNotice::screenLocked);
        harness.settle();
        EXPECT_EQ(harness.lifecycle(), "waitingForSession");
        EXPECT_EQ(harness.lines(category, "Screen lock changed locked=true").size(), 1u);
        // A lock during loading still reads as starting to the outside, not as a failure of the
        // engine.
        EXPECT_EQ(harness.service->windowEngineStatus(), WindowEngineStatus::starting());
        harness.holdWorker = false;
        harness.service->requestRefresh(Reason::sessionActivation, 0.5);
        harness.advance(1.0);
        EXPECT_EQ(harness.lifecycle(), "waitingForSession");
        harness.desktop.postSessionNotice(SessionNotice::screenUnlocked);
        // One hundredth short of the half second. The session is active again, but the load has
        // not resumed; 0.2 s more carries it past.
        harness.advance(0.49);
        EXPECT_EQ(harness.lifecycle(), "waitingToRetry");
        harness.advance(0.2);
        EXPECT_EQ(harness.lifecycle(), "ready");
    }
}

// A lock moves a loading service to waitingForSession, but a ready or permanently unavailable one
// keeps its state.
TEST(WindowRegistryServiceLifecycle, LockWhileReadyOrPermanentlyUnavailableOnlyClearsTheSessionFlag) {
    {
        RegistryServiceHarness harness;
        harness.open(RegistryServiceHarness::editor, "Draft");
        harness.startReady();
        harness.desktop.postSessionNotice(SessionNotice::screenLocked);
        harness.settle();
        EXPECT_EQ(harness.lifecycle(), "ready");
        EXPECT_FALSE(harness.coordinator().sessionIsActive());
        // The windows already known stay listed while the screen is locked.
        EXPECT_EQ(harness.service->currentSnapshot().windows.size(), 1u);
        const int before = harness.inventories();
        harness.desktop.postSessionNotice(SessionNotice::screenUnlocked);
        // The unlock asks for one inventory after half a second: none yet at 0.45 s, exactly one
        // by 0.65 s.
        harness.advance(0.45);
        EXPECT_EQ(harness.inventories(), before);
        harness.advance(0.2);
        EXPECT_EQ(harness.inventories(), before + 1);
    }
    {
        RegistryServiceHarness harness;
        harness.desktop.setWindowServerMissingNames({"SLSMainConnectionID"});
        harness.service->start();
        harness.advance(0.5);
        ASSERT_EQ(harness.lifecycle(), "unavailable(missingSymbols)");
        // If the lock replaced this state, the reason for the engine being unavailable would be
        // lost.
        harness.desktop.postSessionNotice(SessionNotice::screenLocked);
        harness.settle();
        EXPECT_EQ(harness.lifecycle(), "unavailable(missingSymbols)");
        EXPECT_FALSE(harness.coordinator().sessionIsActive());
    }
}

// Tried in three states: it does nothing when stopped or ready, and loads again when unavailable.
TEST(WindowRegistryServiceLifecycle, RetryOnlyWhenUnavailable) {
    RegistryServiceHarness harness;
    harness.service->retryWindowEngine();
    harness.settle();
    EXPECT_EQ(harness.lifecycle(), "stopped");
    harness.desktop.setWindowServerMissingNames({"SLSMainConnectionID"});
    harness.service->start();
    harness.advance(0.5);
    ASSERT_EQ(harness.lifecycle(), "unavailable(missingSymbols)");
    // The missing name has to be back before the retry, or the new load would fail just as the
    // first did.
    harness.desktop.setWindowServerMissingNames({});
    harness.service->retryWindowEngine();
    harness.advance(0.5);
    EXPECT_EQ(harness.lifecycle(), "ready");
    harness.service->retryWindowEngine();
    // Checked without settling, because a retry must not even briefly leave the ready state.
    EXPECT_EQ(harness.lifecycle(), "ready");
}

// What counts is the time stamped on the click, not when it is delivered: both clicks arrive after
// the request has begun.
TEST(WindowRegistryServiceLifecycle, AClickAfterTheIntentCancelsAndAnEarlierOneDoesNothing) {
    RegistryServiceHarness harness;
    const auto number = harness.open(RegistryServiceHarness::editor, "Draft");
    harness.startReady();
    const auto item = harness.item(number);
    ASSERT_TRUE(item);
    auto request = harness.service->beginActivationRequest(*item);
    const TimeInterval startedAt = request->intentStartedAt();
    // Stamped a tenth of a second before the intent, so it cannot be a change of mind about it.
    harness.desktop.mouseDown(MouseButton::left, startedAt - 0.1);
    harness.settle();
    EXPECT_FALSE(request->isCancelled());
    harness.desktop.mouseDown(MouseButton::right, startedAt + 0.1);
    harness.settle();
    EXPECT_TRUE(request->isCancelled());
    // Cancelling the request also invalidates the focus reading that was under way for it.
    EXPECT_EQ(harness.coordinator().focusCoordinator().lastInvalidationReason(), "requestChanged");
    EXPECT_EQ(harness.service->activationRequests()->current(), nullptr);
}

// A hint leads to an inventory after a short settling time, but not while the screen is locked.
TEST(WindowRegistryServiceLifecycle, CreationHintsGatedByStartAndLock) {
    RegistryServiceHarness harness;
    SimulatedDesktop::Process accessory;
    accessory.pid = 30;
    accessory.bundleIdentifier = "org.example.Tray";
    // An accessory application gets no creation observer, so process 30 must be absent from the
    // installs below.
    accessory.policy = ApplicationActivationPolicy::accessory;
    harness.desktop.launch(accessory);
    harness.startReady();
    harness.advance(2.0);
    EXPECT_EQ(harness.creationInstalls, (std::vector<std::int32_t>{RegistryServiceHarness::editor, RegistryServiceHarness::viewer}));

    const int before = harness.inventories();
    const auto hints = [&] { return harness.lines(category, "AX window creation hint; scheduling WindowServer inventory").size(); };
    const auto hintsBefore = hints();
    harness.creationCallbacks.front()();
    EXPECT_EQ(hints(), hintsBefore + 1);
    // Nothing after 0.11 s and one inventory after 0.13 s, which places the hint's delay between
    // the two.
    harness.advance(0.11);
    EXPECT_EQ(harness.inventories(), before);
    harness.advance(0.02);
    EXPECT_EQ(harness.inventories(), before + 1);

    harness.desktop.postSessionNotice(SessionNotice::screenLocked);
    harness.settle();
    // The observer is still installed and fires, but the locked service neither logs the hint nor
    // schedules anything.
    harness.creationCallbacks.front()();
    harness.advance(0.2);
    EXPECT_EQ(harness.inventories(), before + 1);
    EXPECT_EQ(hints(), hintsBefore + 1);
}

// A hint never puts off an inventory that is due sooner and has not begun: that one reads the new window too. A
// start's own observers each send one as they are installed, right as the start's first inventory is due.
TEST(WindowRegistryServiceLifecycle, ACreationHintDoesNotPutOffAnInventoryDueSooner) {
    RegistryServiceHarness harness;
    harness.startReady();
    harness.advance(2.0);
    const int before = harness.inventories();
    // Due at 0.05 s, well before the hint's own inventory would be.
    harness.coordinator().requestInventory(0.05, "pending");
    harness.creationCallbacks.front()();
    harness.advance(0.06);
    EXPECT_EQ(harness.inventories(), before + 1);
    // Goes past the hint's own delay as well: the count staying at one more shows that the hint
    // was covered by the pending inventory and added none.
    harness.advance(0.2);
    EXPECT_EQ(harness.inventories(), before + 1);

    // With nothing pending, a hint still asks for its own inventory once the window has settled.
    harness.creationCallbacks.front()();
    harness.advance(0.11);
    EXPECT_EQ(harness.inventories(), before + 1);
    harness.advance(0.02);
    EXPECT_EQ(harness.inventories(), before + 2);
}

}  // namespace

namespace {

// Recorded focus is written to disk after a delay, and stop writes straight away whatever is still
// waiting.
TEST(WindowRegistryServiceLifecycle, VerifiedFocusReachesTheLedgerLaterAndStopWritesTheNewest) {
    RegistryServiceHarness harness;
    const auto draft = harness.open(RegistryServiceHarness::editor, "Draft");
    const auto photo = harness.open(RegistryServiceHarness::viewer, "Photo");
    harness.startReady();
    const auto ledger = harness.service->stateStore().paths().windowActivityFile();
    // Finishing at the end leaves no request current, so the next call starts clean instead of
    // superseding this one.
    const auto verify = [&](std::uint32_t number) {
        auto request = harness.service->beginActivationRequest(*harness.item(number));
        harness.service->recordVerifiedFocus(request, harness.world.clock().date(), harness.world.clock().now());
        harness.service->finishActivationRequest(request);
    };
    verify(draft);
    EXPECT_EQ(harness.service->activityEntryCount(), 1u);
    // The write is still outstanding at 0.39 s and done by 0.41 s.
    harness.advance(0.39);
    EXPECT_FALSE(std::filesystem::exists(ledger));
    harness.advance(0.02);
    EXPECT_TRUE(std::filesystem::exists(ledger));

    verify(photo);
    // No time has passed since the second focus was recorded, so its delayed write cannot have
    // happened and stop has to supply it.
    harness.service->stop();
    EXPECT_EQ(harness.service->activityEntryCount(), 2u);
    // A second store over the same paths, so the entries counted below come from the file and not
    // from the running service's memory.
    const auto reloaded = WindowRegistryStateStore::create(
        {harness.service->stateStore().paths(), RegistryServiceHarness::borrowed<MainExecutor>(harness.world.executor()),
         &harness.writer, NotificationCenter::create(), sequentialUuidGenerator(1)});
    EXPECT_EQ(reloaded->state().activityLedger().entries.size(), 2u);
}

TEST(WindowRegistryServiceLifecycle, WorkspaceFrontmostIsTracedForTheRequestsApplicationOnly) {
    RegistryServiceHarness harness;
    // Switched on before any request begins, since the test counts trace lines.
    harness.traceSwitches.isEnabled = true;
    const auto draft = harness.open(RegistryServiceHarness::editor, "Draft");
    const auto photo = harness.open(RegistryServiceHarness::viewer, "Photo");
    SimulatedDesktop::Process third;
    third.pid = 30;
    third.bundleIdentifier = "org.example.Third";
    harness.desktop.launch(third);
    const auto other = harness.open(30, "Other");
    harness.startReady();
    harness.desktop.focus(draft);
    harness.advance(0.5);
    const auto traced = [&] { return harness.lines("ActivationTiming", "workspace-frontmost").size(); };

    auto first = harness.service->beginActivationRequest(*harness.item(photo));
    harness.advance(0.3);
    EXPECT_FALSE(first->isCancelled());
    // Photo is the request's target, so its application coming to the front is traced once.
    harness.desktop.focus(photo);
    harness.settle();
    EXPECT_EQ(traced(), 1u);

    harness.service->beginActivationRequest(*harness.item(draft));
    harness.advance(0.3);
    // The request now targets the editor while process 30 comes to the front, so the count has to
    // stay at one.
    harness.desktop.focus(other);
    harness.settle();
    EXPECT_EQ(traced(), 1u) << "another application's activation traces nothing";
}

}  // namespace
