/*
 * Checks how window query traces reach a diagnostic session through a hub that sessions attach to
 * and detach from. A test attaches a session, calls begin to get a trace, records and finishes on
 * that trace, then reads the session's snapshot. One settable clock drives both hub and session,
 * so elapsed times are exact. The hub refers to its session weakly while a trace owns it, and much
 * of the checking is about what that means for detaching, stopping and lifetime.
 */
#include <gtest/gtest.h>

#include "Support/SettableClock.hpp"
#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"

using namespace vindrel;
using vindrel::test_support::SettableClock;

namespace {

std::shared_ptr<ConcurrentDiagnosticSession> makeSession(const Clock& clock) {
    return std::make_shared<ConcurrentDiagnosticSession>(Date{}, clock.now(),
                                                         DiagnosticRecordingLimits(60, 10000, 4194304));
}

}  // namespace

TEST(WindowQueryDiagnosticKindTests, RawValuesAreExactlyZeroToThree) {
    EXPECT_EQ(windowQueryDiagnosticKind(2), WindowQueryDiagnosticKind::state);
    EXPECT_EQ(rawValue(WindowQueryDiagnosticKind::activation), 3);
    // A fractional value is rejected rather than truncated to 1, and 4 lies just past the last
    // kind.
    EXPECT_FALSE(windowQueryDiagnosticKind(1.5));
    EXPECT_FALSE(windowQueryDiagnosticKind(4));
}

TEST(WindowQueryDiagnosticsTests, ATraceRecordsIntoTheAttachedSession) {
    SettableClock clock(100);
    WindowQueryDiagnostics hub(clock);
    EXPECT_FALSE(hub.begin(WindowQueryDiagnosticKind::state));

    auto session = makeSession(clock);
    hub.setSession(session);
    auto trace = hub.begin(WindowQueryDiagnosticKind::state);
    ASSERT_TRUE(trace);
    clock.set(100.5);
    trace->record(DiagnosticEventName::queryResumed, {{DiagnosticMetric::deferralStillActive, 1}});
    trace->record(DiagnosticEventName::interactionFinished);
    trace->finish(DiagnosticOutcome::completed);
    trace->finish(DiagnosticOutcome::completed);
    session->stop(DiagnosticStopReason::userStopped, clock);

    const auto snapshot = session->snapshot();
    // The three events are the start written by begin itself, the resumed query, and the first
    // finish.
    ASSERT_EQ(snapshot->events.size(), 3u);
    EXPECT_EQ(snapshot->events[0].name, DiagnosticEventName::interactionStarted);
    EXPECT_EQ(snapshot->events[0].kind, DiagnosticInteractionKind::windowServerQuery);
    // The start event carries the kind's raw value, which is 2 for state.
    EXPECT_EQ(snapshot->events[0].metrics, (DiagnosticMetrics{{DiagnosticMetric::queryKind, 2}}));
    EXPECT_EQ(snapshot->events[1].elapsedMs, 500);
    EXPECT_EQ(snapshot->events[2].outcome, DiagnosticOutcome::completed);
    // The reserved name and the second finish.
    EXPECT_EQ(snapshot->rejectedEvents, 2);
}

TEST(WindowQueryDiagnosticsTests, DetachingComparesIdentitySoALateClearKeepsTheNewerSession) {
    SettableClock clock(100);
    WindowQueryDiagnostics hub(clock);
    auto older = makeSession(clock);
    auto newer = makeSession(clock);
    hub.setSession(older);
    hub.setSession(newer);
    hub.clearSession(older);
    EXPECT_TRUE(hub.begin(WindowQueryDiagnosticKind::inventory));
    // Clearing with null leaves the attached session in place, whereas setting null further down
    // detaches it.
    hub.clearSession(nullptr);
    EXPECT_TRUE(hub.begin(WindowQueryDiagnosticKind::inventory));
    hub.clearSession(newer);
    EXPECT_FALSE(hub.begin(WindowQueryDiagnosticKind::inventory));

    hub.setSession(newer);
    hub.setSession(nullptr);
    EXPECT_FALSE(hub.begin(WindowQueryDiagnosticKind::inventory));

    // The hub's reference is weak: a session released everywhere else reads as detached.
    hub.setSession(older);
    older.reset();
    EXPECT_FALSE(hub.begin(WindowQueryDiagnosticKind::inventory));
}

TEST(WindowQueryDiagnosticsTests, ATraceKeepsItsSessionAliveAndChangesNothingOnceItStopped) {
    SettableClock clock(100);
    WindowQueryDiagnostics hub(clock);
    auto session = makeSession(clock);
    std::weak_ptr<ConcurrentDiagnosticSession> weakSession = session;
    hub.setSession(session);
    auto trace = hub.begin(WindowQueryDiagnosticKind::target);
    ASSERT_TRUE(trace);
    hub.clearSession(session);
    session.reset();
    // The hub is detached and the local pointer is gone, so the trace is the remaining owner.
    ASSERT_FALSE(weakSession.expired());

    trace->record(DiagnosticEventName::queryStarted);
    trace->session->stop(DiagnosticStopReason::userStopped, clock);
    const auto before = trace->session->snapshot();
    trace->record(DiagnosticEventName::queryFinished);
    trace->record(DiagnosticEventName::issueMarked);
    trace->finish(DiagnosticOutcome::failed);
    EXPECT_EQ(trace->session->snapshot(), before);
    // The start and queryStarted came before the stop; nothing recorded or finished afterwards was
    // added.
    EXPECT_EQ(before->events.size(), 2u);

    // A stopped attached session yields no new trace.
    hub.setSession(trace->session);
    EXPECT_FALSE(hub.begin(WindowQueryDiagnosticKind::target));
    trace.reset();
    // Expiry also proves that attaching the session again gave the hub no ownership of it.
    EXPECT_TRUE(weakSession.expired());
}
