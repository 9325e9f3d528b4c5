/*
 * Checks how a summary is worked out from the events of a snapshot: the time from input to first
 * draw, phase durations, outcomes, row counts, unfinished interactions and the median.
 * SnapshotBuilder collects events through chained calls and hands the finished snapshot to
 * DiagnosticSummary. No clock or recording takes part, so the tests can also feed in sequences
 * that a recording would refuse, such as a second finish or times that run backwards.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Diagnostics/DiagnosticSummary.hpp"

using namespace vindrel;
using N = DiagnosticEventName;

namespace {

// Builds snapshots event by event, numbering them as the recorder would.
class SnapshotBuilder {
public:
    // Nothing is checked here, neither time order nor whether the interaction was started. The
    // sequence is the number of events already held, so it begins at 0.
    SnapshotBuilder& add(Uuid interaction, N name, double elapsedMs, DiagnosticMetrics metrics = {},
                         std::optional<DiagnosticOutcome> outcome = std::nullopt,
                         DiagnosticInteractionKind kind = DiagnosticInteractionKind::recent) {
        snapshot_.events.push_back(DiagnosticEvent{static_cast<std::int64_t>(snapshot_.events.size()), elapsedMs, name,
                                                   interaction, kind, outcome, std::move(metrics)});
        return *this;
    }
    // An issue belongs to no interaction, so it must not produce an entry in the summary.
    SnapshotBuilder& issue(double elapsedMs) {
        snapshot_.events.push_back(DiagnosticEvent{static_cast<std::int64_t>(snapshot_.events.size()), elapsedMs,
                                                   N::issueMarked, std::nullopt, std::nullopt, std::nullopt, {}});
        return *this;
    }
    DiagnosticSummary summary() const { return DiagnosticSummary(snapshot_); }

private:
    DiagnosticRecordingSnapshot snapshot_;
};

const Uuid a = Uuid::fromInteger(1);
const Uuid b = Uuid::fromInteger(2);

}  // namespace

TEST(DiagnosticSummaryTests, InputToDrawUsesTheStartingEventAgeAndTheFirstDraw) {
    // For a the result is 12 + (130 - 100) = 42, and the draw at 150 is ignored. b carries no
    // event age, so it gets 130 - 100 = 30, and the median of the two is 36.
    const auto summary = SnapshotBuilder()
                             .add(a, N::interactionStarted, 100, {{DiagnosticMetric::eventAgeMs, 12}})
                             .add(b, N::interactionStarted, 100)
                             .add(a, N::tableWillDraw, 130)
                             .add(b, N::tableWillDraw, 130)
                             .add(a, N::tableWillDraw, 150)
                             .add(a, N::interactionFinished, 160, {}, DiagnosticOutcome::completed)
                             .add(a, N::interactionFinished, 170, {}, DiagnosticOutcome::failed)
                             .issue(175)
                             .summary();
    ASSERT_EQ(summary.interactions.size(), 2u);
    EXPECT_EQ(summary.interactions[0].inputToTableWillDrawMs, 42);
    // The first finish decides the outcome; the later failed one is ignored.
    EXPECT_EQ(summary.interactions[0].outcome, DiagnosticOutcome::completed);
    EXPECT_EQ(summary.interactions[1].inputToTableWillDrawMs, 30);
    EXPECT_FALSE(summary.interactions[1].outcome);
    // b was drawn but never finished, so it counts as incomplete and still supplies a sample.
    EXPECT_EQ(summary.incompleteCount, 1);
    EXPECT_EQ(summary.presentationSampleCount, 2);
    EXPECT_EQ(summary.medianInputToTableWillDrawMs, 36);
}

TEST(DiagnosticSummaryTests, PhasesNeedBothEndsInOrderAndRowCountComesFromTheLastCarrier) {
    // Preparation ends at 40 before it starts at 50, and the scheduled delay has no later event to
    // pair with, so these give no duration. Animation starts and ends at 70, which is a valid 0,
    // and activation takes 95.5 - 80 = 15.5.
    const auto summary = SnapshotBuilder()
                             .add(a, N::interactionStarted, 0)
                             .add(a, N::preparationStarted, 50)
                             .add(a, N::preparationFinished, 40)
                             .add(a, N::delayScheduled, 60)
                             .add(a, N::animationStarted, 70)
                             .add(a, N::animationFinished, 70)
                             .add(a, N::activationStarted, 80)
                             .add(a, N::activationFinished, 95.5)
                             .add(a, N::rowsUpdated, 96, {{DiagnosticMetric::rowCount, 5}})
                             .add(a, N::rowsUpdated, 97, {{DiagnosticMetric::rowCount, 8}})
                             .add(a, N::selectionChanged, 98)
                             .add(b, N::rowsUpdated, 99, {{DiagnosticMetric::rowCount, 3}})  // never started
                             .summary();
    // An event alone does not create an entry: b has rows but no start, so it is left out.
    ASSERT_EQ(summary.interactions.size(), 1u);
    const auto& interaction = summary.interactions[0];
    EXPECT_FALSE(interaction.preparationMs);
    EXPECT_FALSE(interaction.delayQueueMs);
    EXPECT_FALSE(interaction.actualDelayMs);
    EXPECT_EQ(interaction.animationMs, 0);
    EXPECT_EQ(interaction.activationMs, 15.5);
    // The later value 8 replaces 5, and the selection change after it carries no row count and so
    // does not clear it.
    EXPECT_EQ(interaction.rowCount, 8);
    EXPECT_FALSE(interaction.inputToTableWillDrawMs);
    EXPECT_EQ(interaction.kind, DiagnosticInteractionKind::recent);
}

TEST(DiagnosticSummaryTests, MedianOfOddEvenAndSingleSampleSetsAndNoneForNoSamples) {
    // Each time gets its own interaction that starts at 0 without an event age, so the given time
    // is itself the sample.
    auto draws = [](std::vector<double> times) {
        SnapshotBuilder builder;
        std::uint64_t next = 10;
        for (double time : times) {
            const Uuid id = Uuid::fromInteger(next++);
            builder.add(id, N::interactionStarted, 0, {}, std::nullopt, DiagnosticInteractionKind::windowServerQuery);
            builder.add(id, N::tableWillDraw, time, {}, std::nullopt, DiagnosticInteractionKind::windowServerQuery);
        }
        return builder.summary();
    };
    EXPECT_EQ(draws({30, 10, 20}).medianInputToTableWillDrawMs, 20);
    // The samples arrive unsorted; in order, the two middle ones are 20 and 30, whose mean is 25.
    EXPECT_EQ(draws({10, 40, 20, 30}).medianInputToTableWillDrawMs, 25);
    EXPECT_EQ(draws({7}).medianInputToTableWillDrawMs, 7);
    const auto empty = draws({});
    EXPECT_FALSE(empty.medianInputToTableWillDrawMs);
    EXPECT_TRUE(empty.interactions.empty());
    EXPECT_EQ(empty.incompleteCount, 0);
    // With no samples the key is left out of the JSON, as the median has no value.
    EXPECT_FALSE(empty.toJson({}).contains("medianInputToTableWillDrawMs"));
    EXPECT_EQ(decodeJson<DiagnosticSummary>(draws({30, 10}).toJson({})), draws({30, 10}));
}
