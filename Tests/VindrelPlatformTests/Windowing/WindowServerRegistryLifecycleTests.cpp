/*
 * Drives the registry coordinator through a harness with a simulated desktop and a hand-moved
 * clock, and checks which lifecycle state it reaches and which statuses it publishes. A test sets
 * up windows, faults or start errors, starts the coordinator and moves time with advance or
 * settle; log lines, the created clients and the published list then show what happened. The
 * lifecycle tests deal with state changes and stale work, the recovery tests with retry series and
 * back-off, and the last test asks the policy object directly. Faults and start errors have to be
 * in place before the step that is meant to hit them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VindrelPlatformTests/Support/RegistryCoordinatorHarness.hpp"

using namespace vindrel;
using test_support::CountingClient;
using test_support::RegistryCoordinatorHarness;
using test_support::SimulatedFault;

namespace {

using Reason = WindowEngineUnavailableReason;

// The published statuses from this point on.
struct PublishedSince {
    // Declared before from, because the initializer of from reads harness and members are
    // initialized in declaration order.
    RegistryCoordinatorHarness& harness;
    // Taken when the object is built, so it has to be created after the arranging steps and before
    // the step under test.
    std::size_t from = harness.published.size();
    // Copies the tail as it is at the time of the call and leaves from alone, so a second call
    // returns the earlier entries again.
    std::vector<std::string> operator()() const {
        return {harness.published.begin() + static_cast<std::ptrdiff_t>(from), harness.published.end()};
    }
};

// Works through the hook that prepares a new client, so it changes clients created from now on and
// not one that already runs. Assigning an empty hook to prepareClient lets later starts succeed.
void failStarts(RegistryCoordinatorHarness& harness, WindowServerClientError error) {
    harness.prepareClient = [error](CountingClient& client) { client.startError = error; };
}

TEST(WindowServerRegistryLifecycle, StateTableRowByRow) {
    struct Row {
        std::string name;
        // Brings the coordinator to the row's starting state. The loop settles the harness
        // afterwards, and what is published up to then is not compared.
        std::function<void(RegistryCoordinatorHarness&)> arrange;
        // The transition under test. The loop does not settle after it, so a row that needs time
        // to pass moves the clock itself.
        std::function<void(RegistryCoordinatorHarness&)> trigger;
        std::string lifecycle;
        // Entries are a status and a window count: the loop opens two windows, so a finished load
        // gives ready/2, while a cleared registry gives starting/0.
        std::vector<std::string> published;
    };
    const std::vector<Row> rows = {
        {"stopped, begin: loading through connecting", [](auto& h) { h.holdWorker = true; },
         [](auto& h) { h.coordinator->beginInitialization("startup"); }, "loading", {"starting/0"}},
        {"stopped, begin without a session", [](auto& h) { h.coordinator->suspendSession(); },
         [](auto& h) { h.coordinator->beginInitialization("startup"); }, "waitingForSession", {"starting/0"}},
        {"unproven system: probing, nothing published", [](auto& h) { h.desktop.setSystemMajorVersion(16); },
         [](auto& h) { h.coordinator->beginInitialization("startup"); }, "probing", {"starting/0"}},
        {"loading, inventory installed: ready",
         [](auto& h) {
             // Holding the worker keeps the load from finishing, so the loop's settle leaves the
             // coordinator in loading.
             h.holdWorker = true;
             h.coordinator->beginInitialization("startup");
         },
         [](auto& h) {
             // Once released, the pending load completes during settle without a second begin,
             // hence the single ready/2.
             h.holdWorker = false;
             h.settle();
         },
         "ready", {"ready/2"}},
        {"ready, runtime subscription failure: waiting to retry, windows cleared", [](auto& h) { h.startReady(); },
         [](auto& h) {
             // Terminating the application first removes its window, which publishes ready/1. The
             // subscription call that follows fails, which clears the remaining window and
             // publishes starting/0.
             h.desktop.addFault(SimulatedFault{.call = "requestNotificationsForWindows", .error = -1, .times = 1});
             h.coordinator->applicationTerminated(h.store->state().windows().begin()->second.processInstanceID);
         },
         "waitingToRetry", {"ready/1", "starting/0"}},
        {"waiting to retry, task fires: loading again", [](auto& h) {
             h.startReady();
             // The fault is spent by this one failure, so the relaunch 0.2 s later succeeds. The
             // simulated desktop still has both windows, which is why the new inventory ends in
             // ready/2.
             h.desktop.addFault(SimulatedFault{.call = "requestNotificationsForWindows", .error = -1, .times = 1});
             h.coordinator->applicationTerminated(h.store->state().windows().begin()->second.processInstanceID);
         },
         [](auto& h) { h.advance(0.2); }, "ready", {"starting/0", "ready/2"}},
        {"connecting, start failure at the last attempt: unavailable",
         [](auto& h) { failStarts(h, WindowServerClientError::connectionFailed()); },
         [](auto& h) {
             h.coordinator->beginInitialization("startup");
             // Covers the launches at 0, 0.2 and 0.7 s. Three launches and the two waits between
             // them each publish starting/0, which makes the five entries before unavailable.
             h.advance(0.7);
         },
         "unavailable(connectionFailed)",
         {"starting/0", "starting/0", "starting/0", "starting/0", "starting/0", "unavailable(connectionFailed)/0"}},
        {"unavailable, back-off fires: a new series",
         [](auto& h) {
             failStarts(h, WindowServerClientError::connectionFailed());
             h.coordinator->beginInitialization("startup");
             h.advance(0.7);
             // Cleared after the first series has failed, so the launch that the 5 s back-off
             // starts gets a client that can start.
             h.prepareClient = {};
         },
         [](auto& h) { h.advance(5.0); }, "ready", {"starting/0", "ready/2"}},
        {"waiting for the session, session back: waiting to retry",
         [](auto& h) {
             // Without a session, begin parks the coordinator. The resume then schedules a
             // relaunch after 1 s, and because the clock is not moved the row sees waitingToRetry.
             h.coordinator->suspendSession();
             h.coordinator->beginInitialization("startup");
         },
         [](auto& h) { h.coordinator->resumeAfterSessionChange("session-active", 1.0, true); }, "waitingToRetry",
         {"starting/0"}},
        {"loading, session suspended: waiting for the session",
         [](auto& h) {
             // The suspension must arrive while the load is still pending; a ready coordinator
             // would keep its state, as the next row shows.
             h.holdWorker = true;
             h.coordinator->beginInitialization("startup");
         },
         [](auto& h) { h.coordinator->suspendSession(); }, "waitingForSession", {"starting/0"}},
        {"ready, session suspended: stays ready", [](auto& h) { h.startReady(); },
         [](auto& h) { h.coordinator->suspendSession(); }, "ready", {}},
        {"ready, stop: stopped, nothing published", [](auto& h) { h.startReady(); },
         [](auto& h) { h.coordinator->stop(); }, "stopped", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RegistryCoordinatorHarness harness;
        harness.open(RegistryCoordinatorHarness::editor, "Draft");
        harness.open(RegistryCoordinatorHarness::viewer, "Photo");
        row.arrange(harness);
        // Work started by arrange has to finish before the snapshot below, or its statuses would
        // count as results of the trigger.
        harness.settle();
        PublishedSince since{harness};
        row.trigger(harness);
        EXPECT_EQ(harness.lifecycle(), row.lifecycle);
        EXPECT_EQ(since(), row.published);
    }
}

// Events carry the generation of the client they came from. After a relaunch, one with the earlier
// generation must be dropped, or it could remove a window that the new client has just listed.
TEST(WindowServerRegistryLifecycle, StaleWorkOfARetiredClientDoesNothing) {
    RegistryCoordinatorHarness harness;
    harness.open(RegistryCoordinatorHarness::editor, "Draft");
    harness.startReady();
    const auto old = harness.coordinator->clientGeneration();
    harness.coordinator->beginInitialization("retry");
    harness.advance(0.3);
    ASSERT_EQ(harness.lifecycle(), "ready");
    const auto count = harness.windowCount();
    // Delivered by hand with the saved generation, as if it had been queued before the relaunch.
    harness.coordinator->handle(harness.event(WindowServerEvent::Kind::windowDestroyed, 100), old);
    harness.settle();
    EXPECT_EQ(harness.windowCount(), count);
    EXPECT_EQ(harness.lines("Dropped stale WindowServer event from generation " + std::to_string(old)).size(), 1u);
}

TEST(WindowServerRegistryLifecycle, StaleProbeAnswerDoesNothingAndAProvenProbeLoads) {
    RegistryCoordinatorHarness harness;
    // This version counts as unproven, so begin waits in probing for a runtime check instead of
    // loading at once.
    harness.desktop.setSystemMajorVersion(16);
    harness.coordinator->beginInitialization("startup");
    ASSERT_EQ(harness.lifecycle(), "probing");
    // A newer launch makes the probe's answer stale.
    harness.coordinator->stop();
    harness.advance(2.0);
    EXPECT_EQ(harness.lifecycle(), "stopped");

    harness.coordinator->beginInitialization("startup");
    harness.advance(2.0);
    // The probe's events arrive on the simulated desktop, so the engine loads after it.
    EXPECT_EQ(harness.lifecycle(), "ready");
    // Two probes were started but one line appears, because the answer to the first was discarded
    // after the stop.
    EXPECT_EQ(harness.lines("Unknown TestOS WindowServer event profile passed runtime probe").size(), 1u);
    // One line per begin: going on from a passed probe to loading does not log another
    // initialization.
    EXPECT_EQ(harness.lines("WindowServer initialization reason=startup system=TestOS 7 (test)").size(), 2u);
}

TEST(WindowServerRegistryLifecycle, TeardownUnsubscribesTheRetiredClient) {
    RegistryCoordinatorHarness harness;
    harness.open(RegistryCoordinatorHarness::editor, "Draft");
    harness.startReady();
    // Keeps the client reachable for the check below, because stop makes the coordinator let go of
    // its own.
    auto retired = harness.clients.back();
    ASSERT_FALSE(retired->subscriptions.back().empty());
    harness.coordinator->stop();
    // The newest subscription request is the last entry; when it is empty, the client was told to
    // watch no windows.
    EXPECT_TRUE(retired->subscriptions.back().empty());
    EXPECT_EQ(harness.coordinator->client(), nullptr);
}

// The second argument of resumeAfterSessionChange is the delay in seconds before the requested
// work, and the third tells whether the session is active.
TEST(WindowServerRegistryLifecycle, SessionChanges) {
    RegistryCoordinatorHarness harness;
    harness.open(RegistryCoordinatorHarness::editor, "Draft");
    // A wake while the session is inactive does nothing, even later when ready.
    harness.coordinator->suspendSession();
    harness.coordinator->beginInitialization("startup");
    harness.coordinator->resumeAfterSessionChange("wake", 0.5, false);
    harness.advance(1.0);
    EXPECT_EQ(harness.lifecycle(), "waitingForSession");
    // The session comes back: the relaunch waits for the delay.
    harness.coordinator->resumeAfterSessionChange("session-active", 0.5, true);
    // 0.4 s falls short of the 0.5 s delay and the next 0.2 s passes it, which pins the relaunch
    // between the two checks.
    harness.advance(0.4);
    EXPECT_EQ(harness.lifecycle(), "waitingToRetry");
    harness.advance(0.2);
    EXPECT_EQ(harness.lifecycle(), "ready");
    // While ready, a resume only asks for an inventory after its delay.
    const int before = harness.clients.back()->inventories;
    harness.coordinator->resumeAfterSessionChange("screen-unlocked", 0.3, true);
    harness.advance(0.2);
    EXPECT_EQ(harness.clients.back()->inventories, before);
    harness.advance(0.2);
    EXPECT_EQ(harness.clients.back()->inventories, before + 1);
    EXPECT_EQ(harness.lines("WindowServer inventory reason=screen-unlocked").size(), 1u);
}

// Stop has to clear the counters and the pending task, or a later start would go on with the old
// back-off series.
TEST(WindowServerRegistryLifecycle, StopThenStartBeginsAFreshSeries) {
    RegistryCoordinatorHarness harness;
    failStarts(harness, WindowServerClientError::connectionFailed());
    harness.coordinator->beginInitialization("startup");
    harness.advance(0.7);
    // A whole series of three failed launches counts as one cycle.
    ASSERT_EQ(harness.coordinator->unavailableCycle(), 1);
    harness.coordinator->stop();
    EXPECT_EQ(harness.coordinator->unavailableCycle(), 0);
    EXPECT_FALSE(harness.coordinator->hasRecoveryTask());
    harness.prepareClient = {};
    harness.coordinator->beginInitialization("startup");
    // Read without moving the clock: begin itself counts the first launch as attempt 1.
    EXPECT_EQ(harness.coordinator->initializationAttempt(), 1);
}

// Recovery.

TEST(WindowServerRegistryRecovery, ThreeLaunchesThenUnavailableThenBackOff) {
    RegistryCoordinatorHarness harness;
    failStarts(harness, WindowServerClientError::notificationRegistrationFailed(815, -1));
    const TimeInterval start = harness.world.clock().now();
    std::vector<TimeInterval> launches;
    // Fails in the same way and also records when each client is created, relative to start.
    harness.prepareClient = [&](CountingClient& client) {
        launches.push_back(harness.world.clock().now() - start);
        client.startError = WindowServerClientError::notificationRegistrationFailed(815, -1);
    };
    harness.coordinator->beginInitialization("startup");
    harness.advance(0.71);
    // Attempt 1 comes at 0 s, attempt 2 after 0.2 s and attempt 3 another 0.5 s later, at 0.7 s.
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_NEAR(launches[1], 0.2, 1e-9);
    EXPECT_NEAR(launches[2], 0.7, 1e-9);
    EXPECT_EQ(harness.status(), "unavailable(notificationRegistrationFailed)");
    EXPECT_EQ(harness.lines("WindowServer retry attempt=").size(), 2u);
    EXPECT_EQ(harness.lines("WindowServer unavailable reason=notificationRegistrationFailed "
                            "detail=notificationRegistrationFailed(815, -1)")
                  .size(),
              1u);
    // Back-off: 5, 15, 60, 300, 300 s between series, each series three launches.
    const std::vector<TimeInterval> waits{5, 15, 60, 300, 300};
    // Time of the last launch in a series; the back-off counts from there.
    TimeInterval seriesEnd = 0.7;
    for (std::size_t cycle = 0; cycle < waits.size(); ++cycle) {
        const std::size_t before = launches.size();
        // Passes the wait and the 0.7 s that a series takes. In the first round the launches fall
        // at 5.7, 5.9 and 6.4 s and the clock stops at 6.41 s, since the extra 0.01 s from the
        // first advance carries over.
        harness.advance(waits[cycle] + 0.7);
        ASSERT_EQ(launches.size(), before + 3) << "cycle " << cycle + 1;
        EXPECT_NEAR(launches[before], seriesEnd + waits[cycle], 1e-6);
        seriesEnd = launches[before + 2];
    }
    EXPECT_EQ(harness.lines("WindowServer backoff retry scheduled cycle=1 delay=5.0 seconds "
                            "reason=notificationRegistrationFailed")
                  .size(),
              1u);
    // The first series and the five in the loop make six failed cycles, and the sixth still waits
    // 300 s because the delay stays at its last value.
    EXPECT_EQ(harness.lines("cycle=6 delay=300.0 seconds").size(), 1u);
}

// A failure while ready counts as attempt 0, so three launches still follow before giving up: 0.2,
// 0.4 and 0.9 s after the failure.
TEST(WindowServerRegistryRecovery, FailureWhileReadyRestartsAtAttemptZero) {
    RegistryCoordinatorHarness harness;
    harness.open(RegistryCoordinatorHarness::editor, "Draft");
    harness.startReady();
    // Reaches the clients made by the coming relaunches; the ready one has already started.
    harness.prepareClient = [](CountingClient& client) { client.startThrowsForeignError = true; };
    harness.desktop.addFault(SimulatedFault{.call = "requestNotificationsForWindows", .error = -7, .times = 1});
    harness.coordinator->applicationTerminated(harness.store->state().windows().begin()->second.processInstanceID);
    EXPECT_EQ(harness.coordinator->initializationAttempt(), 0);
    EXPECT_EQ(harness.lines("WindowServer retry attempt=0").size(), 1u);
    EXPECT_EQ(harness.lines("detail=application-termination-subscriptionFailed(-7)").size(), 1u);
    harness.advance(0.19);
    EXPECT_EQ(harness.lifecycle(), "waitingToRetry");
    harness.advance(0.02);
    // A start failure of a foreign kind counts as a failed connection.
    EXPECT_EQ(harness.coordinator->initializationAttempt(), 1);
    EXPECT_EQ(harness.lines("reason=connectionFailed detail=no display").size(), 1u);
    // Brings the clock to 0.91 s after the failure, just past the third launch.
    harness.advance(0.7);
    EXPECT_EQ(harness.coordinator->initializationAttempt(), 3);
    EXPECT_EQ(harness.status(), "unavailable(connectionFailed)");
}

// Both errors end in unavailable with no recovery task. Neither a returning session nor 600 s,
// twice the longest back-off, may create another client.
TEST(WindowServerRegistryRecovery, PermanentReasonsAreNeverRetried) {
    for (const auto& error : {WindowServerClientError::missingSymbols({"SkyLight"}),
                              WindowServerClientError::unsupportedSystemVersion(9)}) {
        SCOPED_TRACE(error.description());
        RegistryCoordinatorHarness harness;
        failStarts(harness, error);
        harness.coordinator->beginInitialization("startup");
        harness.settle();
        EXPECT_EQ(harness.lifecycle(), "unavailable(" + std::string(toString(error.reason())) + ")");
        EXPECT_FALSE(harness.coordinator->hasRecoveryTask());
        harness.coordinator->resumeAfterSessionChange("session-active", 0.1, true);
        harness.advance(600);
        EXPECT_EQ(harness.clients.size(), 1u);
        // Only the user's retry starts it again.
        harness.coordinator->beginInitialization("retry");
        EXPECT_EQ(harness.clients.size(), 2u);
    }
}

// Repeated reports of one failure must not raise the cycle, because a higher cycle means a longer
// back-off.
TEST(WindowServerRegistryRecovery, SecondFailClosedForTheSameReasonDoesNothing) {
    RegistryCoordinatorHarness harness;
    harness.startReady();
    harness.coordinator->failClosed(Reason::queryFailed, "first");
    ASSERT_EQ(harness.status(), "unavailable(queryFailed)");
    const auto generation = harness.coordinator->clientGeneration();
    PublishedSince since{harness};
    harness.coordinator->failClosed(Reason::queryFailed, "second");
    EXPECT_EQ(since(), std::vector<std::string>{});
    // An unchanged generation shows that nothing was torn down a second time.
    EXPECT_EQ(harness.coordinator->clientGeneration(), generation);
    EXPECT_EQ(harness.coordinator->unavailableCycle(), 1);
    EXPECT_EQ(harness.lines("WindowServer unavailable reason=queryFailed").size(), 1u);
    // Another reason does fall again.
    harness.coordinator->failClosed(Reason::inventoryFailed, "third");
    EXPECT_EQ(since(), std::vector<std::string>{"unavailable(inventoryFailed)/0"});
    EXPECT_EQ(harness.coordinator->unavailableCycle(), 2);
}

TEST(WindowServerRegistryRecovery, BackOffTaskOfARetiredGenerationDoesNothing) {
    RegistryCoordinatorHarness harness;
    failStarts(harness, WindowServerClientError::connectionFailed());
    harness.coordinator->beginInitialization("startup");
    harness.advance(0.7);
    // The 5 s back-off is pending at this point. Suspending retires it, so the 10 s below pass its
    // due time without a launch.
    harness.coordinator->suspendSession();
    const auto launched = harness.clients.size();
    harness.advance(10);
    EXPECT_EQ(harness.clients.size(), launched);
    EXPECT_EQ(harness.lifecycle(), "waitingForSession");
}

// The first runtime failure is answered with another inventory, the second in a row with a
// relaunch. An inventory installed in between resets the count, which separates the two halves of
// this test.
TEST(WindowServerRegistryRecovery, SecondConsecutiveIntegrityFailureEscalates) {
    RegistryCoordinatorHarness harness;
    harness.open(RegistryCoordinatorHarness::editor, "Draft");
    harness.startReady();
    // A failed inventory gets one fresh inventory 0.5 s later...
    harness.desktop.addFault(SimulatedFault{.call = "copyWindowsWithOptionsAndTags", .error = -1, .times = 1});
    harness.coordinator->resumeAfterSessionChange("probe-1", 0, true);
    harness.advance(0.01);
    EXPECT_EQ(harness.coordinator->consecutiveRuntimeFailures(), 1);
    EXPECT_EQ(harness.lines("WindowServer transient failure reason=probe-1 error=inventoryFailed").size(), 1u);
    harness.advance(0.5);
    // ...whose install resets the count.
    EXPECT_EQ(harness.coordinator->consecutiveRuntimeFailures(), 0);
    EXPECT_EQ(harness.lifecycle(), "ready");

    // The two faults hit the requested inventory and its recheck 0.5 s later. Recovery then waits
    // 0.2 s, until 0.7 s, so at 0.6 s the coordinator is still waiting.
    harness.desktop.addFault(SimulatedFault{.call = "copyWindowsWithOptionsAndTags", .error = -1, .times = 2});
    harness.coordinator->resumeAfterSessionChange("probe-2", 0, true);
    harness.advance(0.6);
    EXPECT_EQ(harness.lines("WindowServer retry attempt=0").size(), 1u);
    EXPECT_EQ(harness.lifecycle(), "waitingToRetry");
}

TEST(WindowServerRecoveryPolicy, Decisions) {
    const WindowServerRecoveryPolicy policy;
    using Retry = WindowServerRecoveryPolicy::Retry;
    using GiveUp = WindowServerRecoveryPolicy::GiveUp;
    // The number is the attempt that has just failed. After attempt 3 the series is over, and a
    // negative number also gives up.
    EXPECT_EQ(policy.recoveryDecision(Reason::inventoryFailed, 0), WindowServerRecoveryPolicy::RecoveryDecision{Retry{0.2}});
    EXPECT_EQ(policy.recoveryDecision(Reason::inventoryFailed, 2), WindowServerRecoveryPolicy::RecoveryDecision{Retry{0.5}});
    EXPECT_EQ(policy.recoveryDecision(Reason::inventoryFailed, 3), WindowServerRecoveryPolicy::RecoveryDecision{GiveUp{}});
    EXPECT_EQ(policy.recoveryDecision(Reason::inventoryFailed, -1), WindowServerRecoveryPolicy::RecoveryDecision{GiveUp{}});
    EXPECT_EQ(policy.recoveryDecision(Reason::missingSymbols, 0), WindowServerRecoveryPolicy::RecoveryDecision{GiveUp{}});
    // Outside ready or loading a runtime failure is never rechecked.
    EXPECT_EQ(policy.runtimeFailureAction(WindowServerClientError::queryFailed(), false, 0),
              WindowServerRecoveryPolicy::RuntimeFailureAction{WindowServerRecoveryPolicy::Fail{Reason::queryFailed}});
    EXPECT_EQ(policy.runtimeFailureAction(WindowServerClientError::queryFailed(), true, 1),
              WindowServerRecoveryPolicy::RuntimeFailureAction{WindowServerRecoveryPolicy::Recheck{0.5}});
    // Cycles past the end of the list use its last delay; an empty list yields no delay at all.
    EXPECT_EQ(policy.unavailableRetryDelay(7), 300.0);
    EXPECT_EQ(WindowServerRecoveryPolicy{.unavailableRetryDelays = {}}.unavailableRetryDelay(1), std::nullopt);
    EXPECT_EQ(WindowServerRecoveryPolicy::durationText(0.2), "0.2 seconds");
}

}  // namespace
