/*
 * Exercises one session shared between threads, where each operation is handed a clock rather than
 * a time. Four threads first race against the capacity, and the snapshot taken afterwards must
 * show gapless numbers and times that never decrease. A counting clock then checks how often the
 * operations read the time, and a settable clock moves a session past its time limit to show which
 * calls notice. A snapshot exists only after the stop, so the tests stop the session, or let it
 * stop itself, before they read one.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "Support/SettableClock.hpp"
#include "VindrelCore/Diagnostics/ConcurrentDiagnosticSession.hpp"

using namespace vindrel;
using vindrel::test_support::SettableClock;

namespace {

// The byte limit decides the capacity here: 4194304 bytes leave room for 2048 events, well below
// the 10000 allowed by the event limit.
const DiagnosticRecordingLimits largestLimits{300, 10000, 4194304};

// Reads the uptime once per call, as the session requires, and counts the reads.
class CountingClock final : public Clock {
public:
    // The first read gives 100.001 and each later one is a millisecond further on, so time never
    // runs backwards for the session.
    TimeInterval now() const override { return 100 + static_cast<double>(++reads) * 0.001; }
    Date date() const override { return Date{}; }
    mutable int reads = 0;
};

}  // namespace

TEST(ConcurrentDiagnosticSessionTests, FourThreadsRecordGaplessSequencesWithTimesThatNeverDecrease) {
    // Each thread opens its own interaction and appends to it; the capacity caps what is kept.
    const SystemClock& clock = SystemClock::shared();
    ConcurrentDiagnosticSession session(Date{}, clock.now(), largestLimits);
    constexpr int threadCount = 4;
    constexpr int recordsPerThread = 10'000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&session, &clock] {
            const auto interaction = session.begin(DiagnosticInteractionKind::windowServerQuery, clock, {});
            for (int i = 0; i < recordsPerThread; ++i) {
                // A thread that starts after the others have filled the session gets no
                // interaction, so it must leave before the dereference below.
                if (!interaction) break;
                session.record(DiagnosticEventName::queryStarted, *interaction, clock,
                               {{DiagnosticMetric::rowCount, static_cast<double>(i)}});
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // A single thread's 10000 records already exceed the 2048 places, so the session has stopped
    // by now and this call must not replace the capacity reason.
    session.stop(DiagnosticStopReason::userStopped, clock);

    const auto snapshot = session.snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->stopReason, DiagnosticStopReason::capacityLimit);
    ASSERT_EQ(snapshot->events.size(), 2048u);
    for (std::size_t i = 0; i < snapshot->events.size(); ++i) {
        EXPECT_EQ(snapshot->events[i].sequence, static_cast<std::int64_t>(i));
        if (i > 0) {
            EXPECT_GE(snapshot->events[i].elapsedMs, snapshot->events[i - 1].elapsedMs);
        }
    }
    // The one event that finds the session full is dropped and stops it. Later records meet a
    // stopped session and raise neither counter.
    EXPECT_EQ(snapshot->droppedEvents, 1);
    EXPECT_EQ(snapshot->rejectedEvents, 0);
}

TEST(ConcurrentDiagnosticSessionTests, ReadsTheUptimeOncePerOperationInsideTheLock) {
    CountingClock clock;
    ConcurrentDiagnosticSession session(Date{}, 100, largestLimits);
    const auto interaction = session.begin(DiagnosticInteractionKind::recent, clock, {});
    ASSERT_TRUE(interaction);
    session.record(DiagnosticEventName::rowsUpdated, *interaction, clock, {});
    session.finish(*interaction, DiagnosticOutcome::completed, clock, {});
    session.markIssue(clock);
    session.stop(DiagnosticStopReason::userStopped, clock);
    // The constructor takes its start as a plain number, so the five reads belong to begin,
    // record, finish, markIssue and stop.
    EXPECT_EQ(clock.reads, 5);
    EXPECT_FALSE(session.isRecording());
}

TEST(ConcurrentDiagnosticSessionTests, AStoppedSessionChangesNothingAndSnapshotsRepeatably) {
    SettableClock clock(100);
    ConcurrentDiagnosticSession session(Date{}, 100, DiagnosticRecordingLimits(60, 10000, 4194304));
    const auto interaction = session.begin(DiagnosticInteractionKind::recent, clock, {});
    ASSERT_TRUE(interaction);
    EXPECT_FALSE(session.snapshot());

    // Past the limit the session still reads as recording until an operation applies the time check.
    clock.set(200);
    EXPECT_TRUE(session.isRecording());
    const DiagnosticInteraction stranger{session.sessionID(), Uuid::fromInteger(5), DiagnosticInteractionKind::recent};
    // The session never opened this interaction, and that is judged before the time, so the call
    // adds one rejection and leaves the session running at uptime 200.
    session.record(DiagnosticEventName::rowsUpdated, stranger, clock, {});
    EXPECT_TRUE(session.isRecording());
    // Stopping applies the time check first: 200 - 100 is past the 60 seconds, so the reason
    // becomes timeLimit although userStopped is passed.
    session.stop(DiagnosticStopReason::userStopped, clock);
    EXPECT_FALSE(session.isRecording());

    session.record(DiagnosticEventName::rowsUpdated, *interaction, clock, {});
    session.finish(*interaction, DiagnosticOutcome::completed, clock, {});
    EXPECT_FALSE(session.begin(DiagnosticInteractionKind::recent, clock, {}));
    session.markIssue(clock);
    const auto snapshot = session.snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->stopReason, DiagnosticStopReason::timeLimit);
    EXPECT_EQ(snapshot->rejectedEvents, 1);
    // Only the event stored by begin is kept.
    EXPECT_EQ(snapshot->events.size(), 1u);
    EXPECT_EQ(session.snapshot(), snapshot);

    // A start that is not a number stops the session at construction, so its snapshot is there
    // without any call to stop.
    ConcurrentDiagnosticSession bornStopped(Date{}, std::numeric_limits<double>::quiet_NaN(), largestLimits);
    EXPECT_FALSE(bornStopped.isRecording());
    EXPECT_EQ(bornStopped.snapshot()->stopReason, DiagnosticStopReason::clockDiscontinuity);
}
