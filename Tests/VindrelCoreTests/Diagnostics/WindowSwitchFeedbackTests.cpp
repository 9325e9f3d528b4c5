/*
 * Covers feedback events about window switching and the tally that counts them. An event combines
 * a kind, a surface, an optional phase and an optional duration in seconds, and renders itself
 * both as a log line and as numeric metrics. The tally takes such events and prints a fixed set of
 * lines with totals by kind, by surface and, for timeouts, by phase. Raw values and names are
 * pinned because both outputs are built from them.
 */
#include <gtest/gtest.h>

#include <limits>

#include "VindrelCore/Diagnostics/WindowSwitchFeedbackTally.hpp"

using namespace vindrel;
using Kind = WindowSwitchFeedbackKind;
using Surface = WindowSwitchFeedbackSurface;
using Phase = WindowSwitcherPreparationPhase;

TEST(WindowSwitchFeedbackEventTests, RawValuesNamesAndPhaseCodes) {
    EXPECT_EQ(windowSwitchFeedbackKind(5), Kind::cyclingClosedNoOp);
    EXPECT_FALSE(windowSwitchFeedbackKind(6));
    // Fractions are refused, not rounded to a neighbouring kind.
    EXPECT_FALSE(windowSwitchFeedbackKind(0.5));
    EXPECT_EQ(windowSwitchFeedbackSurface(2), Surface::hiddenHold);
    EXPECT_FALSE(windowSwitchFeedbackSurface(3));
    EXPECT_EQ(diagnosticName(Kind::sourceTimeout), "sourceTimeout");
    EXPECT_FALSE(isShownToUser(Kind::cyclingClosedNoOp));
    EXPECT_TRUE(isShownToUser(Kind::windowClosed));
    EXPECT_EQ(diagnosticCode(Phase::refreshingFocus), 3);
    EXPECT_EQ(parseEnum<Phase>("checkingClosure"), Phase::checkingClosure);
    // Parsing is case sensitive, so a capital first letter yields no phase.
    EXPECT_FALSE(parseEnum<Phase>("CheckingClosure"));
}

TEST(WindowSwitchFeedbackEventTests, DescriptionRoundsHalfAwayWhileTheMetricKeepsTheFraction) {
    const WindowSwitchFeedbackEvent timeout(Kind::sourceTimeout, Surface::hiddenHold, Phase::checkingAnchor, 0.5);
    EXPECT_EQ(timeout.logDescription(), "kind=sourceTimeout surface=hiddenHold phase=checkingAnchor durationMs=500");
    EXPECT_EQ(timeout.diagnosticMetrics(), (DiagnosticMetrics{{DiagnosticMetric::feedbackKind, 3},
                                                              {DiagnosticMetric::feedbackSurface, 2},
                                                              {DiagnosticMetric::phase, 1},
                                                              {DiagnosticMetric::durationMs, 500}}));

    // 0.0125 seconds is 12.5 ms: the log line shows 13 while the metric stays 12.5. With no phase
    // given, the log line leaves that field out.
    const WindowSwitchFeedbackEvent noOp(Kind::cyclingClosedNoOp, Surface::switcher, std::nullopt, 0.0125);
    EXPECT_EQ(noOp.logDescription(), "kind=cyclingClosedNoOp surface=switcher durationMs=13");
    EXPECT_EQ(noOp.diagnosticMetrics().value(DiagnosticMetric::durationMs), 12.5);

    // A negative or non-finite duration is discarded on construction, so it appears in neither the
    // text nor the metrics, and the rest of the event survives.
    for (double bad : {-0.1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const WindowSwitchFeedbackEvent event(Kind::windowClosed, Surface::sidebar, std::nullopt, bad);
        EXPECT_FALSE(event.duration);
        EXPECT_EQ(event.logDescription(), "kind=windowClosed surface=sidebar");
        EXPECT_FALSE(event.diagnosticMetrics().contains(DiagnosticMetric::durationMs));
    }
    // Negative zero does not compare below zero, so it counts as a valid duration.
    EXPECT_TRUE(WindowSwitchFeedbackEvent(Kind::windowClosed, Surface::sidebar, std::nullopt, -0.0).duration);
    // Milliseconds beyond every integer type are still written as digits.
    const WindowSwitchFeedbackEvent huge(Kind::windowClosed, Surface::sidebar, std::nullopt, 1e300);
    // 1e300 seconds becomes 1e303 ms, which a double still holds as a finite number.
    EXPECT_EQ(huge.logDescription().find("inf"), std::string::npos);
}

TEST(WindowSwitchFeedbackTallyTests, TenLinesWithZerosAndPhasesOnlyForTimeouts) {
    WindowSwitchFeedbackTally tally;
    EXPECT_EQ(tally.lines(), (std::vector<std::string>{
                                 "Total: 0", "Shown to user: 0", "windowClosed: 0", "windowUnavailable: 0",
                                 "couldNotSwitch: 0", "sourceTimeout: 0", "sourceChanged: 0", "cyclingClosedNoOp: 0",
                                 "By surface: switcher 0, sidebar 0, hiddenHold 0",
                                 "Timeouts by phase: readingFocus 0, checkingAnchor 0, checkingClosure 0, "
                                 "refreshingFocus 0"}));

    // This phase is not counted under timeouts because the kind is sourceChanged; readingFocus
    // stays 0.
    tally.record({Kind::sourceChanged, Surface::hiddenHold, Phase::readingFocus, 0.2});
    // A timeout without a phase raises its kind's count but no phase count, so the phases add up
    // to 1 against 2 timeouts.
    tally.record({Kind::sourceTimeout, Surface::hiddenHold, std::nullopt, 0.2});
    tally.record({Kind::sourceTimeout, Surface::hiddenHold, Phase::checkingClosure, 0.3});
    tally.record({Kind::cyclingClosedNoOp, Surface::switcher});
    EXPECT_EQ(tally.total(), 4);
    // The no-op is counted in the total but not as shown, giving 4 and 3.
    EXPECT_EQ(tally.shownTotal(), 3);
    const auto lines = tally.lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[5], "sourceTimeout: 2");
    EXPECT_EQ(lines[8], "By surface: switcher 1, sidebar 0, hiddenHold 3");
    EXPECT_EQ(lines[9], "Timeouts by phase: readingFocus 0, checkingAnchor 0, checkingClosure 1, refreshingFocus 0");
}
