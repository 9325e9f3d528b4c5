/*
 * Specifies what a recording keeps, refuses and counts, and when it stops. Each operation receives
 * the uptime in seconds, so the tests steer time with plain numbers, and elapsed times come out in
 * milliseconds from the starting uptime. An interaction comes from begin and is needed by record
 * and finish, while markIssue works without one. Checks run in a fixed order: already stopped,
 * interaction, clock, metrics, capacity. The first stop reason stays, and only a stopped recording
 * gives a snapshot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VindrelCore/Diagnostics/DiagnosticRecording.hpp"

using namespace vindrel;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The session ID is always 1, which lets a test build an interaction of the same session that was
// never opened. The default limits give 60 seconds and 2048 events.
DiagnosticRecording makeRecording(double uptime = 100, DiagnosticRecordingLimits limits = {60, 10000, 4194304}) {
    return DiagnosticRecording(Uuid::fromInteger(1), Date{1'700'000'000}, uptime, limits);
}

}  // namespace

TEST(DiagnosticRecordingLimitsTests, NormaliseEachLimitAndDeriveTheCapacity) {
    struct Case {
        double duration;
        std::int64_t events, bytes;
        double expectedDuration;
        std::int64_t expectedEvents, expectedBytes, capacity;
    };
    // The rows show durations held between 1 and 300 seconds, with 60 for values that are not
    // finite, events between 1 and 10000, and bytes between 2048 and 4194304. Capacity is the
    // smaller of the event limit and the bytes divided by 2048, so 5000 bytes give 2.
    const Case cases[] = {
        {0, 0, 0, 1, 1, 2048, 1},
        {-5, -3, 10'000'000, 1, 1, 4194304, 1},
        {1000, 20000, 4194304, 300, 10000, 4194304, 2048},
        {inf, 10000, 4194304, 60, 10000, 4194304, 2048},
        {notANumber, 5, 4194304, 60, 5, 4194304, 5},
        {60, 100, 5000, 60, 100, 5000, 2},
    };
    for (const auto& c : cases) {
        const DiagnosticRecordingLimits limits(c.duration, c.events, c.bytes);
        EXPECT_EQ(limits.durationSeconds(), c.expectedDuration);
        EXPECT_EQ(limits.maximumEvents(), c.expectedEvents);
        EXPECT_EQ(limits.maximumEventBytes(), c.expectedBytes);
        EXPECT_EQ(limits.capacity(), c.capacity);
    }
    // Stored limits are read as they are.
    const auto stored = decodeJson<DiagnosticRecordingLimits>(
        Json{{"durationSeconds", 0.5}, {"maximumEvents", 0}, {"maximumEventBytes", 10}});
    EXPECT_EQ(stored.durationSeconds(), 0.5);
    // The constructor would have raised this 0 to 1, so decoding must not pass through the same
    // normalising.
    EXPECT_EQ(stored.maximumEvents(), 0);
}

TEST(DiagnosticRecordingTests, CapacityKeepsNumberedEventsThenDropsOneAndStops) {
    auto recording = makeRecording(100, {60, 2, 4194304});
    // The event stored by begin takes the first of the two places, so only one more fits.
    const auto interaction = recording.begin(DiagnosticInteractionKind::recent, 100, {});
    ASSERT_TRUE(interaction);
    EXPECT_TRUE(recording.record(DiagnosticEventName::rowsUpdated, *interaction, 100.1, {}));
    // This event finds the recording full: it is counted as dropped and stops the recording, which
    // is why the attempt at 100.3 changes no counter.
    EXPECT_FALSE(recording.record(DiagnosticEventName::tableWillDraw, *interaction, 100.2, {}));
    EXPECT_EQ(recording.events().size(), 2u);
    EXPECT_EQ(recording.events()[0].sequence, 0);
    EXPECT_EQ(recording.events()[1].sequence, 1);
    EXPECT_EQ(recording.droppedEvents(), 1);
    EXPECT_EQ(recording.stopReason(), DiagnosticStopReason::capacityLimit);
    EXPECT_FALSE(recording.record(DiagnosticEventName::tableWillDraw, *interaction, 100.3, {}));
    EXPECT_EQ(recording.droppedEvents(), 1);
    EXPECT_EQ(recording.rejectedEvents(), 0);
}

TEST(DiagnosticRecordingTests, InvalidMetricValuesAreRejectedPerEventAndKeepTheSequence) {
    auto recording = makeRecording();
    const auto interaction = recording.begin(DiagnosticInteractionKind::sidebar, 100, {});
    ASSERT_TRUE(interaction);
    for (double bad : {-1.0, 1e15 + 1, inf, notANumber}) {
        // Both metrics are invalid, yet the event counts once, so four attempts give four
        // rejections.
        EXPECT_FALSE(recording.record(DiagnosticEventName::rowsUpdated, *interaction, 100,
                                      {{DiagnosticMetric::rowCount, bad}, {DiagnosticMetric::retryCount, -2}}));
    }
    EXPECT_EQ(recording.rejectedEvents(), 4);
    // Both values lie on the edge of the accepted range: 1e15 is still allowed, and negative zero
    // is not taken as negative.
    EXPECT_TRUE(recording.record(DiagnosticEventName::rowsUpdated, *interaction, 100,
                                 {{DiagnosticMetric::rowCount, 1e15}, {DiagnosticMetric::retryCount, -0.0}}));
    // The number follows directly on the 0 used by begin, so refused events use up no sequence
    // number.
    EXPECT_EQ(recording.events().back().sequence, 1);
    EXPECT_TRUE(recording.isRecording());
}

TEST(DiagnosticRecordingTests, TimeChecksAcceptEqualUptimeAndStopOnDiscontinuityOrLimit) {
    {
        auto recording = makeRecording(100, {1, 10000, 4194304});
        // The quarter second is exact in binary, so the result can be compared with 250 without a
        // tolerance.
        recording.markIssue(100.25);
        ASSERT_EQ(recording.events().size(), 1u);
        EXPECT_EQ(recording.events()[0].elapsedMs, 250);
        recording.markIssue(100.25);  // the same uptime again is accepted
        EXPECT_EQ(recording.events().size(), 2u);
        recording.markIssue(101);  // reaching the limit stops without keeping the event
        EXPECT_EQ(recording.events().size(), 2u);
        EXPECT_EQ(recording.stopReason(), DiagnosticStopReason::timeLimit);
        EXPECT_EQ(recording.snapshot()->durationMs, 1000);
        // The event that meets the time limit vanishes without being counted as rejected or
        // dropped.
        EXPECT_EQ(recording.rejectedEvents() + recording.droppedEvents(), 0);
    }
    {
        auto recording = makeRecording(100);
        recording.markIssue(105);
        // The uptime is compared with the last accepted one, not with the start: 104.9 is later
        // than 100 but earlier than 105.
        recording.markIssue(104.9);
        EXPECT_EQ(recording.stopReason(), DiagnosticStopReason::clockDiscontinuity);
        EXPECT_EQ(recording.events().size(), 1u);
        // The duration ends at the last accepted uptime, 105 - 100 = 5 seconds, since the faulty
        // reading cannot be used.
        EXPECT_EQ(recording.snapshot()->durationMs, 5000);
    }
    {
        auto recording = makeRecording(100);
        // Exactly 60 seconds already counts as reaching the limit, so the comparison includes
        // equality.
        recording.markIssue(100 + 60);
        EXPECT_EQ(recording.stopReason(), DiagnosticStopReason::timeLimit);
        EXPECT_EQ(recording.snapshot()->durationMs, 60000);
    }
}

TEST(DiagnosticRecordingTests, RefusalOrderStoppedThenClockThenMetricsThenCapacity) {
    // A refused interaction is judged before the clock: it counts and leaves the recording running.
    auto recording = makeRecording(100);
    // The session ID matches, so the refusal must come from the interaction ID, which was never
    // handed out.
    const DiagnosticInteraction stranger{Uuid::fromInteger(1), Uuid::fromInteger(99), DiagnosticInteractionKind::recent};
    EXPECT_FALSE(recording.record(DiagnosticEventName::rowsUpdated, stranger, 1000, {}));
    EXPECT_EQ(recording.rejectedEvents(), 1);
    EXPECT_TRUE(recording.isRecording());
    // The next operation that applies the time check stops it; the late event is not counted.
    const auto late = recording.begin(DiagnosticInteractionKind::recent, 1000, {{DiagnosticMetric::rowCount, -1}});
    EXPECT_FALSE(late);
    EXPECT_EQ(recording.stopReason(), DiagnosticStopReason::timeLimit);
    EXPECT_EQ(recording.rejectedEvents(), 1);
    // Stopped: nothing counts any more.
    EXPECT_FALSE(recording.record(DiagnosticEventName::rowsUpdated, stranger, 100, {}));
    EXPECT_EQ(recording.rejectedEvents(), 1);

    // An invalid event counts as rejected even when the recording is full.
    auto full = makeRecording(100, {60, 1, 4194304});
    full.markIssue(100);
    // The only place is taken by the issue, but the bad metric is judged before the capacity, so
    // this is a rejection and the recording goes on. The valid issue that follows is the one that
    // gets dropped and stops it.
    const auto interaction = full.begin(DiagnosticInteractionKind::recent, 100, {{DiagnosticMetric::rowCount, -1}});
    EXPECT_FALSE(interaction);
    EXPECT_EQ(full.rejectedEvents(), 1);
    EXPECT_TRUE(full.isRecording());
    full.markIssue(100);
    EXPECT_EQ(full.droppedEvents(), 1);
    EXPECT_EQ(full.stopReason(), DiagnosticStopReason::capacityLimit);
}

TEST(DiagnosticRecordingTests, ReservedNamesWrongKindAndAnotherSessionAreRejected) {
    auto recording = makeRecording();
    const auto interaction = recording.begin(DiagnosticInteractionKind::recent, 100, {});
    ASSERT_TRUE(interaction);
    // These names mark a start, a finish and an issue; record refuses them even for an open
    // interaction.
    for (auto name : {DiagnosticEventName::interactionStarted, DiagnosticEventName::interactionFinished,
                      DiagnosticEventName::issueMarked})
        EXPECT_FALSE(recording.record(name, *interaction, 100, {}));
    // Both IDs are right, so an interaction is accepted only with the kind it was opened with.
    auto wrongKind = *interaction;
    wrongKind.kind = DiagnosticInteractionKind::sidebar;
    EXPECT_FALSE(recording.record(DiagnosticEventName::rowsUpdated, wrongKind, 100, {}));
    auto otherSession = *interaction;
    otherSession.sessionID = Uuid::fromInteger(2);
    EXPECT_FALSE(recording.finish(otherSession, DiagnosticOutcome::completed, 100, {}));
    // Three reserved names, one wrong kind and one foreign session make five.
    EXPECT_EQ(recording.rejectedEvents(), 5);
    EXPECT_EQ(recording.events().size(), 1u);
}

TEST(DiagnosticRecordingTests, BeginRollsBackOnRefusalAndFinishClosesOnce) {
    auto recording = makeRecording();
    // A refused begin returns nothing and stores no event, but still counts as one rejection.
    EXPECT_FALSE(recording.begin(DiagnosticInteractionKind::recent, 100, {{DiagnosticMetric::eventAgeMs, -3}}));
    EXPECT_EQ(recording.rejectedEvents(), 1);
    EXPECT_TRUE(recording.events().empty());

    const auto interaction = recording.begin(DiagnosticInteractionKind::recent, 100, {{DiagnosticMetric::eventAgeMs, 3}});
    ASSERT_TRUE(interaction);
    EXPECT_EQ(interaction->sessionID, recording.sessionID());
    // A refused metric keeps the interaction open; it can still be finished.
    EXPECT_FALSE(recording.finish(*interaction, DiagnosticOutcome::completed, 101, {{DiagnosticMetric::rowCount, notANumber}}));
    EXPECT_TRUE(recording.finish(*interaction, DiagnosticOutcome::completed, 101, {}));
    EXPECT_FALSE(recording.finish(*interaction, DiagnosticOutcome::completed, 102, {}));
    // The three are the refused begin, the finish with a bad metric and the second finish of an
    // interaction already closed.
    EXPECT_EQ(recording.rejectedEvents(), 3);
    ASSERT_EQ(recording.events().size(), 2u);
    EXPECT_EQ(recording.events()[1].outcome, DiagnosticOutcome::completed);
    EXPECT_EQ(recording.events()[0].metrics.value(DiagnosticMetric::eventAgeMs), 3);
}

TEST(DiagnosticRecordingTests, StopKeepsTheFirstReasonAndSnapshotsOnlyWhenStopped) {
    auto recording = makeRecording(100);
    recording.markIssue(101);
    EXPECT_FALSE(recording.snapshot());
    // The duration runs to the uptime of the stop, 112.5 - 100 = 12.5 seconds, not to the last
    // event at 101. The second stop below alters neither reason nor duration.
    recording.stop(DiagnosticStopReason::userStopped, 112.5);
    recording.stop(DiagnosticStopReason::sleep, 113);
    const auto snapshot = recording.snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->schemaVersion, 4);
    EXPECT_EQ(snapshot->durationMs, 12500);
    EXPECT_EQ(snapshot->stopReason, DiagnosticStopReason::userStopped);
    ASSERT_EQ(snapshot->events.size(), 1u);
    EXPECT_FALSE(snapshot->events[0].interactionID || snapshot->events[0].kind || snapshot->events[0].outcome);
    EXPECT_EQ(recording.snapshot(), snapshot);
    EXPECT_EQ(decodeJson<DiagnosticRecordingSnapshot>(snapshot->toJson({})), *snapshot);

    auto late = makeRecording(100);
    // The time check comes before the given reason: 100 seconds have passed against a limit of 60.
    late.stop(DiagnosticStopReason::userStopped, 200);
    EXPECT_EQ(late.stopReason(), DiagnosticStopReason::timeLimit);
    auto broken = makeRecording(100);
    // An uptime that is not finite counts as a broken clock, not as a very late one.
    broken.stop(DiagnosticStopReason::userStopped, inf);
    EXPECT_EQ(broken.stopReason(), DiagnosticStopReason::clockDiscontinuity);
}

TEST(DiagnosticRecordingTests, ARecordingMadeWithANonFiniteUptimeIsBornStopped) {
    auto recording = makeRecording(notANumber);
    EXPECT_FALSE(recording.isRecording());
    // A valid uptime does not revive the recording, and the refusals add nothing to
    // rejectedEvents.
    EXPECT_FALSE(recording.begin(DiagnosticInteractionKind::recent, 100, {}));
    recording.markIssue(100);
    const auto snapshot = recording.snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->stopReason, DiagnosticStopReason::clockDiscontinuity);
    EXPECT_TRUE(snapshot->events.empty());
    EXPECT_EQ(snapshot->durationMs, 0);
    EXPECT_EQ(snapshot->rejectedEvents, 0);
}
