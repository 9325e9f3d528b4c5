/*
 * Checks that a feedback record reaches the tally and the log with or without a running capture,
 * while events are stored just for the one recorded during it. The manual executor supplies the
 * clock, and the capture controller passed to the feedback object holds the recording read at the
 * end.
 */
#include <gtest/gtest.h>

#include "VindrelApp/Diagnostics/WindowSwitchFeedbackDiagnostics.hpp"

using namespace vindrel;

TEST(WindowSwitchFeedbackDiagnosticsTests, CountsAndLogsAlwaysAndRecordsOnlyDuringACapture) {
    auto executor = std::make_shared<ManualExecutor>();
    WindowQueryDiagnostics hub(executor->clock());
    auto controller = DiagnosticCaptureController::create({executor, nullptr, NotificationCenter::create(), nullptr, &hub});
    WindowSwitchFeedbackDiagnostics feedback(controller);
    ScopedLogCapture log;

    // Recorded before the capture starts, so it must add no event. The 0.012 seconds appear in the
    // log as 12 ms.
    feedback.record({WindowSwitchFeedbackKind::cyclingClosedNoOp, WindowSwitchFeedbackSurface::switcher, std::nullopt,
                     0.012});
    EXPECT_EQ(feedback.tally().total(), 1);
    EXPECT_EQ(feedback.tally().shownTotal(), 0);
    auto entries = log.sink().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Switch feedback silent kind=cyclingClosedNoOp surface=switcher durationMs=12");
    EXPECT_EQ(entries[0].category, "SwitchFeedback");
    EXPECT_EQ(entries[0].level, LogLevel::info);

    controller->start(DiagnosticRecordingLimits(60, 10000, 4194304));
    feedback.record({WindowSwitchFeedbackKind::sourceTimeout, WindowSwitchFeedbackSurface::hiddenHold,
                     WindowSwitcherPreparationPhase::checkingAnchor, 0.5});
    EXPECT_EQ(log.sink().messages().back(),
              "Switch feedback shown kind=sourceTimeout surface=hiddenHold phase=checkingAnchor durationMs=500");
    controller->stop(DiagnosticStopReason::userStopped);

    const auto events = controller->recording()->snapshot()->events;
    // Two events for one record: the feedback itself and the end of its interaction, which a
    // timeout closes as failed.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DiagnosticInteractionKind::switchFeedback);
    EXPECT_EQ(events[0].metrics.value(DiagnosticMetric::feedbackKind), 3);
    EXPECT_EQ(events[0].metrics.value(DiagnosticMetric::phase), 1);
    EXPECT_EQ(events[1].name, DiagnosticEventName::interactionFinished);
    EXPECT_EQ(events[1].outcome, DiagnosticOutcome::failed);
    EXPECT_EQ(feedback.tally().timeoutPhaseCounts.at(WindowSwitcherPreparationPhase::checkingAnchor), 1);
}
