/*
 * Checks how the window registry coordinator judges the window an activation request points at:
 * validating it, adjudicating it while desktops change, rechecking its native presence, issuing
 * fallback and recovery permits, and answering liveness queries. Tests drive a harness with a
 * simulated desktop, clock and executor, so a coordinator coroutine progresses when the test
 * settles or advances the harness. Requests come from one shared source, where beginning a request
 * supersedes the current one, so the order of begin calls decides which reason a request ends
 * with. Several tests also hold the inventory worker to keep a desktop transition open, and must
 * release it before expecting a presence answer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatformTests/Support/RegistryCoordinatorHarness.hpp"

using namespace vindrel;
using test_support::RegistryCoordinatorHarness;
using Reason = WindowActivationCancellationReason;
using Presence = RegistryNativeWindowPresence;

namespace {

constexpr std::int32_t editor = RegistryCoordinatorHarness::editor;

// Wraps a task so that its finishing moment is read inside the coroutine. A clock read after the
// test's own advance would show how far the test moved time, not when the task ended. The task is
// taken by value and lives in the coroutine frame, while endedAt and clock are plain pointers that
// must outlive the run.
template <class T>
Task<T> awaiting(Task<T> task, std::optional<TimeInterval>* endedAt, const Clock* clock) {
    auto value = co_await std::move(task);
    if (endedAt) *endedAt = clock->now();
    co_return value;
}

// Gives each test two editor windows, draft and notes, in a registry that has been started. The
// coordinator reference is bound through harness, so harness has to stay declared before it.
struct ActivationTargetTest : ::testing::Test {
    RegistryCoordinatorHarness harness;
    WindowServerRegistryCoordinator& coordinator = *harness.coordinator;
    std::uint32_t draft = 0;
    std::uint32_t notes = 0;

    void SetUp() override {
        draft = harness.open(editor, "Draft");
        notes = harness.open(editor, "Notes");
        harness.startReady();
    }

    std::shared_ptr<WindowActivationRequest> begin(std::uint32_t number) { return harness.requests->begin(harness.item(number)); }
    std::shared_ptr<WindowActivationRequest> begin(const WindowItem& item) { return harness.requests->begin(item); }

    // Spawns on the simulated executor and returns at once with a handle. The test must settle or
    // advance the harness and see isFinished before it reads the value.
    template <class T>
    TaskHandle<T> run(Task<T> task, std::optional<TimeInterval>* endedAt = nullptr) {
        return spawn(harness.world.executor(), awaiting(std::move(task), endedAt, &harness.world.clock()));
    }
    // Starts a same-desktop change that stays unsettled while the inventory worker is held.
    void beginTransition(bool desktopChanged = false) {
        // The worker is held before the transition begins, so no inventory can complete and settle
        // it early. The assertion at the end leaves this helper alone on failure, and the calling
        // test carries on.
        harness.holdWorker = true;
        coordinator.beginSpaceTransition("test", draft, desktopChanged);
        harness.settle();
        ASSERT_TRUE(coordinator.isSpaceTransitioning());
    }
};

}  // namespace

// Validation.

TEST_F(ActivationTargetTest, ValidationCancelsOnlyTheCurrentRequestWithTheTargetsReason) {
    // The item is copied while the window is still listed, because its identity is needed for
    // requests made after the removal.
    const WindowItem gone = harness.item(notes);
    harness.desktop.closeWindow(notes);
    coordinator.removeWindow(notes);
    ASSERT_FALSE(harness.lists(notes));

    auto current = begin(gone);
    EXPECT_FALSE(coordinator.validateActivationTarget(current));
    EXPECT_EQ(current->cancellationReason(), Reason::targetClosed);

    // A request that is no longer current fails but keeps its state.
    auto earlier = begin(gone);
    // Beginning this request supersedes the earlier one before it is validated. The earlier target
    // is closed as well, so a validation that overwrote reasons would turn superseded into
    // targetClosed.
    auto later = begin(draft);
    EXPECT_EQ(earlier->cancellationReason(), Reason::superseded);
    EXPECT_TRUE(coordinator.validateActivationTarget(later));
    EXPECT_FALSE(coordinator.validateActivationTarget(earlier));
    EXPECT_EQ(earlier->cancellationReason(), Reason::superseded);
    EXPECT_FALSE(later->isCancelled());

    // No node, or a renumbered window, fails as closed.
    WindowItem nodeless = harness.item(draft);
    // The window itself is open and its number is right; the missing node alone must make
    // validation fail.
    nodeless.identity.nodeID.reset();
    auto withoutNode = begin(nodeless);
    EXPECT_FALSE(coordinator.validateActivationTarget(withoutNode));
    EXPECT_EQ(withoutNode->cancellationReason(), Reason::targetClosed);
    WindowItem renumbered = harness.item(draft);
    // The node still resolves to draft, but 999 is not the number recorded for it, so node and
    // number have to agree.
    renumbered.identity.windowNumber = 999;
    auto renumberedRequest = begin(renumbered);
    EXPECT_FALSE(coordinator.validateActivationTarget(renumberedRequest));
    EXPECT_EQ(renumberedRequest->cancellationReason(), Reason::targetClosed);

    // A cancelled request is false and stays as it was.
    auto cancelled = begin(draft);
    harness.requests->cancelCurrent(Reason::superseded);
    EXPECT_FALSE(coordinator.validateActivationTarget(cancelled));
    EXPECT_EQ(cancelled->cancellationReason(), Reason::superseded);
}

TEST_F(ActivationTargetTest, APhantomTargetCancelsAsUnavailable) {
    const auto node = *harness.nodeOf(notes);
    WindowRegistryEvent::WindowMetadataUpdated phantom;
    phantom.nodeID = node;
    // The update carries the node and native key already in the store, so it changes the existing
    // notes entry. The assertion after apply proves the phantom state was stored before validation
    // is judged on it.
    phantom.nativeKey = *harness.store->state().windows().at(node).nativeKey();
    phantom.title = "Notes";
    phantom.presentationState = WindowPresentationState::phantom;
    coordinator.apply(phantom, false);
    ASSERT_EQ(harness.store->state().windows().at(node).presentationState, WindowPresentationState::phantom);
    auto request = begin(notes);
    EXPECT_FALSE(coordinator.validateActivationTarget(request));
    EXPECT_EQ(request->cancellationReason(), Reason::targetUnavailable);
}

// Adjudication.

TEST_F(ActivationTargetTest, AdjudicationWaitsForATransitionOncePerRequest) {
    auto request = begin(draft);
    beginTransition();
    const TimeInterval start = harness.world.clock().now();
    std::optional<TimeInterval> endedAt;
    auto first = run(coordinator.adjudicateActivationTarget(request), &endedAt);
    // 0.78 s is just short of the 0.8 s limit, so the task must still be waiting. The 0.1 s added
    // below brings the total to 0.88 s, past the limit.
    harness.world.executor().advance(0.78);
    harness.world.settle();
    EXPECT_FALSE(first.isFinished());
    // The wait ends at 0.8 s; the presence query then waits for the worker.
    harness.holdWorker = false;
    harness.advance(0.1);
    ASSERT_TRUE(first.isFinished());
    // Draft never closed, so either of the other answers is acceptable here; what matters is that
    // a timed-out wait is not taken as proof of closure.
    EXPECT_NE(*first.value(), RegistryActivationTargetAvailability::closed);
    ASSERT_TRUE(endedAt);
    // The 1e-9 absorbs floating-point rounding in the simulated time.
    EXPECT_GE(*endedAt - start, 0.8 - 1e-9);

    // The same request never waits again, even while the desktop is still changing.
    beginTransition();
    const TimeInterval again = harness.world.clock().now();
    std::optional<TimeInterval> secondEnded;
    auto second = run(coordinator.adjudicateActivationTarget(request), &secondEnded);
    harness.holdWorker = false;
    harness.settle();
    ASSERT_TRUE(second.isFinished());
    // A second wait would take about 0.8 s of simulated time, so staying under 0.02 s shows it was
    // skipped.
    EXPECT_LT(*secondEnded - again, 0.02);
}

TEST_F(ActivationTargetTest, AdjudicationOutcomesByReason) {
    // Cancelled while waiting: uncertain.
    auto waiting = begin(draft);
    beginTransition();
    auto first = run(coordinator.adjudicateActivationTarget(waiting));
    harness.world.executor().advance(0.1);
    // This cancels the task, not the request. It comes 0.1 s into the wait, well before the 0.8 s
    // limit, so the answer cannot come from a timeout.
    first.cancel();
    harness.world.executor().advance(0.1);
    harness.world.settle();
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(*first.value(), RegistryActivationTargetAvailability::uncertain);
    harness.holdWorker = false;
    // Releasing the worker and letting a second pass ends the transition, so the cases below are
    // not decided by it.
    harness.advance(1);

    // A target that closed answers closed; one superseded answers uncertain.
    const WindowItem gone = harness.item(notes);
    harness.desktop.closeWindow(notes);
    coordinator.removeWindow(notes);
    auto closed = run(coordinator.adjudicateActivationTarget(begin(gone)));
    harness.settle();
    EXPECT_EQ(*closed.value(), RegistryActivationTargetAvailability::closed);
    auto superseded = begin(draft);
    // The returned request is not needed; beginning it is what supersedes the one above, although
    // draft is still open.
    begin(draft);
    auto stale = run(coordinator.adjudicateActivationTarget(superseded));
    harness.settle();
    EXPECT_EQ(*stale.value(), RegistryActivationTargetAvailability::uncertain);
}

// Native presence.

TEST_F(ActivationTargetTest, AnAbsentTargetIsRemovedWithItsLogLine) {
    auto present = run(coordinator.recheckUnresolvedActivationTarget(begin(draft)));
    harness.advance(0.5);
    EXPECT_TRUE(*present.value());
    EXPECT_TRUE(harness.lists(draft));

    // Gone from the window server without a notification.
    test_support::SimulatedNotificationFault dropped;
    // The fault has to be in place before the window closes, otherwise the close notification
    // could remove the window before the recheck does.
    harness.desktop.addNotificationFault(dropped);
    auto request = begin(notes);
    harness.desktop.closeWindow(notes);
    // Counted before the recheck so that growth afterwards shows a new subscription was made,
    // whose window list must no longer hold notes.
    const auto subscriptionsBefore = harness.clients.back()->subscriptions.size();
    auto absent = run(coordinator.recheckUnresolvedActivationTarget(request));
    harness.advance(0.5);
    EXPECT_FALSE(*absent.value());
    EXPECT_FALSE(harness.lists(notes));
    EXPECT_EQ(harness.lines("Discarding closed activation target pid=10 window=" + std::to_string(notes)).size(), 1u);
    EXPECT_GT(harness.clients.back()->subscriptions.size(), subscriptionsBefore);
    EXPECT_FALSE(harness.clients.back()->subscriptions.back().contains(notes));
}

TEST_F(ActivationTargetTest, ANumberBeyondThirtyTwoBitsIsUnknownAndRemovesNothing) {
    // A registry window whose number the window server cannot take.
    WindowRegistryEvent::WindowUpsert wide;
    // Copies the shared facts of the notes window through the base type, then replaces node,
    // number and observation time. The result is a separate, plausible window of the same
    // application.
    static_cast<WindowRegistryWindowFacts&>(wide.seed) = harness.store->state().windows().at(*harness.nodeOf(notes));
    wide.seed.nodeID = WindowNodeID{Uuid::parse("00000000-0000-4000-8000-00000000beef").value()};
    // This is 2 to the power 32, one above the largest 32-bit value 4,294,967,295. Cut down to 32
    // bits it would become 0, a different window number.
    wide.seed.nativeWindowNumber = 4'294'967'296;
    wide.seed.observedAt = harness.world.clock().date();
    coordinator.apply(wide, false);
    WindowItem item;
    item.identity = harness.item(notes).identity;
    item.identity.nodeID = wide.seed.nodeID;
    item.identity.windowNumber = 4'294'967'296;
    auto request = begin(item);
    // The registry accepts the target, so the recheck result below comes from the native lookup
    // and not from a failed validation.
    ASSERT_TRUE(coordinator.validateActivationTarget(request));
    const std::size_t windows = harness.windowCount();
    auto recheck = run(coordinator.recheckUnresolvedActivationTarget(request));
    harness.advance(0.5);
    // True means the target is kept: a window that cannot be asked about must not be treated as
    // absent.
    EXPECT_TRUE(*recheck.value());
    EXPECT_EQ(harness.windowCount(), windows);
    EXPECT_TRUE(harness.lines("Discarding closed activation target").empty());
}

// Runs four combinations of desktop change, closure and element death. A missing window is
// discarded during a transition only when the desktop stayed the same and its Accessibility
// element also died; the third case has both signs of closure but a desktop change, so the target
// is kept.
TEST_F(ActivationTargetTest, PresenceDuringATransitionNeedsCorroboration) {
    struct Case {
        const char* name;
        bool desktopChanged;
        bool closes;
        // The window's Accessibility element is reported destroyed while the desktop changes.
        bool elementDied;
        // The expected outcome, which also decides whether the close notification is suppressed
        // for the case.
        bool removed;
    };
    for (const Case& c : {Case{"same desktop, still there", false, false, false, false},
                          Case{"same desktop, gone without corroboration", false, true, false, false},
                          Case{"desktop change, gone and corroborated", true, true, true, false},
                          // Last: its window server drops notifications from here on.
                          Case{"same desktop, gone and corroborated", false, true, true, true}}) {
        SCOPED_TRACE(c.name);
        // Each case opens its own window, so a closure in one case leaves the target of the next
        // untouched and log lines can be counted by number.
        const auto number = harness.open(editor, c.name);
        harness.advance(1);
        ASSERT_TRUE(harness.lists(number));
        auto request = begin(number);
        beginTransition(c.desktopChanged);
        if (c.elementDied) {
            const auto element = RegistryAXElement::make(AXElement{editor, number});
            coordinator.metadataCoordinator().liveness()->binding(element, *harness.nodeOf(number));
            // The element is bound to the node first and invalidated afterwards, so its death can
            // be attributed to this window.
            element->invalidate();
        }
        // Without the destroy notification only the presence query can find the closure.
        if (c.removed) harness.desktop.addNotificationFault({});
        if (c.closes) harness.desktop.closeWindow(number);
        auto recheck = run(coordinator.recheckUnresolvedActivationTarget(request));
        harness.holdWorker = false;
        harness.settle();
        ASSERT_TRUE(recheck.isFinished());
        EXPECT_EQ(*recheck.value(), !c.removed);
        EXPECT_EQ(harness.lines("Discarding closed activation target pid=10 window=" + std::to_string(number)).size(),
                  c.removed ? 1u : 0u);
        // Lets the transition run out, so the next case opens its window on a settled desktop.
        harness.advance(2);
    }
}

// Permits.

TEST_F(ActivationTargetTest, OnlyASafeLayoutIssuesAPermitAndADesktopMoveRevokesIt) {
    harness.desktop.focus(draft);
    harness.advance(1);
    auto permit = coordinator.frontmostFallbackPermit(harness.item(draft).identity);
    ASSERT_NE(permit, nullptr);
    // The permit is held across the move, so the check below shows that a holder sees the
    // revocation on the object it already has.
    harness.desktop.moveToSpace(notes, 2);
    harness.advance(1);
    EXPECT_TRUE(permit->isRevoked());
    // Windows of the application on two desktops make the write unsafe.
    EXPECT_EQ(coordinator.frontmostFallbackPermit(harness.item(draft).identity), nullptr);
}

TEST_F(ActivationTargetTest, AFrontmostApplicationDoesNotWaitAndTracesOnlyTheDecision) {
    harness.traceSwitches.isEnabled = true;
    harness.desktop.focus(draft);
    harness.advance(1);
    beginTransition();
    auto prepared = run(coordinator.prepareFrontmostFallbackPermit(begin(draft)));
    // Settling without advancing time is enough for the task to finish, even though the transition
    // is still open and the worker held. A wait would leave it unfinished here.
    harness.world.settle();
    ASSERT_TRUE(prepared.isFinished());
    const auto traces = harness.lines("Space safety");
    // Exactly one line is expected, so a trace from a waiting stage would fail the test as well.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("stage=decision"), std::string::npos);
    EXPECT_NE(traces[0].find("reason=transitioning"), std::string::npos);
    EXPECT_EQ(*prepared.value(), nullptr);
    harness.holdWorker = false;
}

// Uses its own harness instead of the fixture, whose setup starts the registry; here no inventory
// may have succeeded yet.
TEST(ActivationTargetTrace, InventoryAgeIsMinusOneBeforeAnyInventory) {
    RegistryCoordinatorHarness harness;
    harness.traceSwitches.isEnabled = true;
    // A window known before the window server has answered once.
    WindowRegistryEvent::WindowUpsert upsert;
    upsert.seed = test_support::testSeed(test_support::testProcess(editor, "org.example.Editor"), 77, 1);
    harness.coordinator->apply(upsert, false);
    WindowItem item;
    // The identity is assembled from the same seed as the stored window, number 77 included, so
    // validation passes and the refusal can be put down to the registry not being ready.
    item.identity.nodeID = upsert.seed.nodeID;
    item.identity.processInstanceID = upsert.seed.processInstanceID;
    item.identity.bundleIdentifier = upsert.seed.processInstanceID.bundleIdentifier;
    item.identity.processIdentifier = editor;
    item.identity.windowNumber = 77;
    auto request = harness.requests->begin(item);
    ASSERT_TRUE(harness.coordinator->validateActivationTarget(request));
    ASSERT_FALSE(harness.coordinator->lastSuccessfulInventoryAt());
    auto prepared = spawn(harness.world.executor(), harness.coordinator->prepareFrontmostFallbackPermit(request));
    harness.settle();
    ASSERT_TRUE(prepared.isFinished());
    EXPECT_EQ(*prepared.value(), nullptr);
    const auto traces = harness.lines("Space safety");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("reason=registryNotReady"), std::string::npos);
    // The surrounding spaces pin the whole field, so a value such as -10 would not match.
    EXPECT_NE(traces[0].find(" inventoryAgeMS=-1 "), std::string::npos);
}

TEST_F(ActivationTargetTest, VisibleWindowRecoveryRefusesInOrderAndKeepsTheClaim) {
    harness.desktop.setMinimized(draft, true);
    harness.desktop.moveToSpace(notes, 3);
    harness.advance(1);
    for (auto number : {draft, notes}) {
        auto request = begin(number);
        EXPECT_EQ(coordinator.visibleWindowRecoveryPermit(request), nullptr);
        // The claim can still be taken after a refusal, which shows that the refused permit call
        // did not use it up.
        EXPECT_TRUE(request->claimPreviewRecovery());
    }
    const auto visible = harness.open(editor, "Visible");
    harness.advance(1);
    auto request = begin(visible);
    EXPECT_NE(coordinator.visibleWindowRecoveryPermit(request), nullptr);
    // The same request gets a permit once. The window is still visible, so the second refusal
    // comes from the claim already being spent.
    EXPECT_EQ(coordinator.visibleWindowRecoveryPermit(request), nullptr);
}

// The liveness re-query.

TEST_F(ActivationTargetTest, LivenessRefreshAnswersOnlyFromAStableDesktop) {
    const auto node = *harness.nodeOf(draft);
    const NativeWindowKey key = *harness.store->state().windows().at(node).nativeKey();
    const std::weak_ptr<WindowServerRegistryCoordinator> weak = harness.coordinator;
    const auto refresh = [&](std::weak_ptr<WindowServerRegistryCoordinator> from, NativeWindowKey asked) {
        auto task = run(WindowServerRegistryCoordinator::refreshLivenessNativeState(from, node, asked));
        harness.settle();
        EXPECT_TRUE(task.isFinished());
        // An unfinished task has no value to read, so the failure is recorded above and unknown is
        // returned in its place.
        return task.isFinished() ? *task.value() : Presence::unknown;
    };
    EXPECT_EQ(refresh(weak, key), Presence::present);
    // An empty weak pointer stands for a coordinator that is already gone; the query must answer
    // unknown and not touch it.
    EXPECT_EQ(refresh({}, key), Presence::unknown);
    NativeWindowKey renumbered = key;
    // Notes is an open window, but its number does not belong to draft's node, so a lookup by
    // number alone would wrongly answer present.
    renumbered.windowNumber = notes;
    EXPECT_EQ(refresh(weak, renumbered), Presence::unknown);

    beginTransition();
    // The window is still open and the worker is held, yet the query has to finish, so a changing
    // desktop is answered at once with unknown.
    EXPECT_EQ(refresh(weak, key), Presence::unknown);
    harness.holdWorker = false;
    harness.advance(2);
    ASSERT_FALSE(coordinator.isSpaceTransitioning());

    // Gone from the window server without a notification: an empty answer is absent.
    test_support::SimulatedNotificationFault dropped;
    harness.desktop.addNotificationFault(dropped);
    harness.desktop.closeWindow(draft);
    EXPECT_EQ(refresh(weak, key), Presence::absent);
}

// A confirmed closure reported by the liveness check.

TEST_F(ActivationTargetTest, AConfirmedClosureCancelsOnlyACurrentRequestForThatWindow) {
    constexpr std::int32_t viewer = RegistryCoordinatorHarness::viewer;
    // The viewer's only window closes unannounced after its bound element died: the check confirms it closed.
    const auto confirmClosure = [&](std::uint32_t number) {
        // Node and identity are read before the closure, while the window can still be looked up
        // by its number.
        const auto node = *harness.nodeOf(number);
        const WindowIdentity identity = harness.item(number).identity;
        const auto& liveness = coordinator.metadataCoordinator().liveness();
        const auto element = RegistryAXElement::make(AXElement{viewer, number});
        liveness->binding(element, node);
        harness.desktop.addNotificationFault({});
        harness.desktop.closeWindow(number);
        element->invalidate();
        auto verdict = run(RegistryWindowLivenessCoordinator::recheck(liveness, identity));
        harness.advance(2);
        // The fault is lifted again so that windows opened later in the test are announced
        // normally.
        harness.desktop.clearFaults();
        ASSERT_TRUE(verdict.isFinished());
        EXPECT_EQ(*verdict.value(), RegistryActivationTargetAvailability::closed);
        EXPECT_TRUE(liveness->closedNodes().contains(node));
    };
    // This lambda returns a value, so it uses EXPECT; a fatal ASSERT needs a function returning
    // void.
    const auto openViewerWindow = [&](const char* title) {
        const auto number = harness.open(viewer, title);
        harness.advance(1);
        EXPECT_TRUE(harness.lists(number));
        return number;
    };

    // Another window's closure leaves the current request alone, as it does a stale one for the closed window.
    const auto first = openViewerWindow("First");
    auto stale = begin(first);
    // Supersedes the request for the first window, leaving a stale request for the window about to
    // close and a current one for a different window.
    auto current = begin(draft);
    ASSERT_EQ(stale->cancellationReason(), Reason::superseded);
    confirmClosure(first);
    EXPECT_EQ(harness.requests->current(), current);
    EXPECT_FALSE(current->isCancelled());
    EXPECT_EQ(stale->cancellationReason(), Reason::superseded);

    // The current request's own window closing cancels it as closed.
    const auto second = openViewerWindow("Second");
    auto own = begin(second);
    confirmClosure(second);
    EXPECT_EQ(own->cancellationReason(), Reason::targetClosed);
}
