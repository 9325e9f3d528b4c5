/*
 * Checks which performance measurements of the switcher and the sidebar reach the log, and the
 * exact text they are written as. The recording tests first fix the verbose switch, then open a
 * log capture, call the static record functions and compare the captured messages. In quiet mode a
 * line appears once its duration, or its overrun past an expected time, reaches 0.05 seconds; in
 * verbose mode even short and untimed measurements are written. The switch belongs to channels
 * shared by the whole process, so a test must put it back before the next one runs.
 */
#include <gtest/gtest.h>

#include "VindrelApp/Panels/Sidebar/SidebarPerformanceTelemetry.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"

using namespace vindrel;

namespace {

// Fixes the verbose switch for one test and restores the environment's answer afterwards.
class VerboseScope {
public:
    // Both channels are set, so one scope serves the switcher tests and the sidebar tests alike.
    explicit VerboseScope(bool verbose) {
        SwitcherPerformanceTelemetry::channel().setVerboseForTesting(verbose);
        SidebarPerformanceTelemetry::channel().setVerboseForTesting(verbose);
    }
    // Passing nullopt drops the override and does not bring back an earlier one, so scopes must
    // not overlap: the end of an inner scope would also end the outer one's setting. As a
    // destructor it runs even when an ASSERT leaves the test early.
    ~VerboseScope() {
        SwitcherPerformanceTelemetry::channel().setVerboseForTesting(std::nullopt);
        SidebarPerformanceTelemetry::channel().setVerboseForTesting(std::nullopt);
    }
};

}  // namespace

TEST(PerformanceLogChannelTests, OnlyTheExactTextOneIsVerboseAndSecondsReadBack) {
    EXPECT_TRUE(PerformanceLogChannel::isVerboseValue("1"));
    // The null pointer stands for a variable that is not set. Its cast is needed because a bare
    // nullptr has another type, and the element type of the list could then not be deduced.
    for (const char* value : {"true", " 1", "1 ", "01", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(PerformanceLogChannel::isVerboseValue(value)) << (value ? value : "(unset)");

    // The text must read back as the same double: 0.1 + 0.2 keeps all its digits, whole numbers
    // keep ".0", and small or large values switch to an exponent of at least two digits.
    const std::pair<double, const char*> cases[] = {
        {0.0625, "0.0625"}, {1.0, "1.0"}, {5e-05, "5e-05"}, {0.05, "0.05"}, {0.0001, "0.0001"}, {0, "0.0"},
        {1.5e-7, "1.5e-07"}, {123.25, "123.25"}, {1e20, "1e+20"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(PerformanceLogChannel::seconds(value), text);
}

TEST(SwitcherPerformanceTelemetryTests, ThresholdIsFiftyMillisecondsAndQuietLinesAreNeverBuilt) {
    VerboseScope quiet(false);
    ScopedLogCapture log;
    // The limit is inclusive: 0.049 is dropped and 0.05 is written.
    SwitcherPerformanceTelemetry::recordWindowActivate(0.049);
    SwitcherPerformanceTelemetry::recordWindowActivate(0.05);
    SwitcherPerformanceTelemetry::recordHoldContent([] { return SwitcherHoldContent{}; });
    SwitcherPerformanceTelemetry::recordHoldSourceDiscarded();
    // The delay is judged by its excess over the expected 0.12: 0.18 is 0.06 late and is written,
    // 0.16 is only 0.04 late and is not.
    SwitcherPerformanceTelemetry::recordHoldDelay(0.18, 0.12);
    SwitcherPerformanceTelemetry::recordHoldDelay(0.16, 0.12);
    SwitcherPerformanceTelemetry::recordHotkeyMain(0.01, 0.03, 0.05);
    int built = 0;
    // The message comes from a callable so that a quiet line costs no string building. Without a
    // duration there is nothing to hold against the limit, so such a line is left to verbose mode.
    SwitcherPerformanceTelemetry::record([&] { ++built; return std::string("x"); }, std::nullopt);
    SwitcherPerformanceTelemetry::record([&] { ++built; return std::string("x"); }, 0.01);
    EXPECT_EQ(built, 0);

    const auto entries = log.sink().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "event=window-activate duration=0.05");
    EXPECT_EQ(entries[0].category, "SwitcherPerformance");
    EXPECT_EQ(entries[0].level, LogLevel::notice);
    EXPECT_EQ(entries[1].message, "event=hold-delay actual=0.18");
    EXPECT_EQ(entries[2].message, "event=hotkey-main eventToDispatch=0.01 dispatchToMain=0.03 total=0.05");
}

TEST(SwitcherPerformanceTelemetryTests, VerboseModeWritesEveryLineWithItsFields) {
    VerboseScope verbose(true);
    ScopedLogCapture log;
    // The displays 7, none, 2, 7 are written sorted and without duplicates as "2,7", while the
    // window without a display is counted in unassigned.
    SwitcherPerformanceTelemetry::recordHoldContent([] {
        return SwitcherHoldContent{SwitcherHoldContentSource::frozenCache, true, 4, 3, std::nullopt,
                                   {7u, std::nullopt, 2u, 7u}};
    });
    SwitcherPerformanceTelemetry::recordHoldContent([] {
        return SwitcherHoldContent{SwitcherHoldContentSource::emptyCache, false, 0, 0, 2u, {}};
    });
    SwitcherPerformanceTelemetry::recordHoldSourceDiscarded();
    SwitcherPerformanceTelemetry::recordHoldMain(0.002);
    SwitcherPerformanceTelemetry::recordHoldPrepared(0.0625, true);
    SwitcherPerformanceTelemetry::recordHoldSourceDeadline(0.25, false, WindowSwitcherPreparationPhase::checkingClosure);
    SwitcherPerformanceTelemetry::recordFirstTableDraw(0.01);
    SwitcherPerformanceTelemetry::recordWindowKey(0.02);
    // A negative age is written as 0.0, not as a negative time.
    SwitcherPerformanceTelemetry::recordHoldReleaseMain("event tap", -0.001);
    EXPECT_EQ(log.sink().messages(),
              (std::vector<std::string>{
                  "event=hold-content source=frozen-cache loaded=true snapshot=4 results=3 scopeDisplay=all "
                  "windowDisplays=2,7 unassigned=1",
                  "event=hold-content source=empty-cache loaded=false snapshot=0 results=0 scopeDisplay=2 "
                  "windowDisplays= unassigned=0",
                  "event=hold-source-discarded",
                  "event=hold-main eventAge=0.002",
                  "event=hold-prepared duration=0.0625 validationPending=true",
                  "event=hold-source-deadline duration=0.25 released=false phase=checkingClosure",
                  "event=first-table-draw duration=0.01",
                  "event=window-key duration=0.02",
                  "event=hold-release-main source=event tap eventAge=0.0",
              }));
}

TEST(SidebarPerformanceTelemetryTests, OverrunDecidesUnlessVerbose) {
    {
        VerboseScope quiet(false);
        ScopedLogCapture log;
        // 0.11 against 0.07 is an overrun of 0.04 and stays silent; the next call overruns by 0.06
        // and is written.
        SidebarPerformanceTelemetry::recordAnimationCompleted(true, 0.11, 0.07);
        SidebarPerformanceTelemetry::recordAnimationCompleted(false, 0.13, 0.07);
        SidebarPerformanceTelemetry::recordEdgeTrigger(0.01);
        SidebarPerformanceTelemetry::recordIconsExpandPrepared(0.05);
        const auto entries = log.sink().entries();
        ASSERT_EQ(entries.size(), 2u);
        // Only the start of the message is compared, because 0.13 - 0.07 in floating point may
        // carry further digits after 0.06.
        EXPECT_EQ(entries[0].message.rfind("event=animation-completed expanding=false elapsed=0.13 expected=0.07 "
                                           "overrun=0.06",
                                           0),
                  0u);
        EXPECT_EQ(entries[0].category, "SidebarPerformance");
        EXPECT_EQ(entries[1].message, "event=icons-expand-prepared duration=0.05");
    }
    {
        VerboseScope verbose(true);
        ScopedLogCapture log;
        // Finishing early gives an overrun of 0.0, never a negative one.
        SidebarPerformanceTelemetry::recordAnimationCompleted(true, 0.05, 0.07);
        SidebarPerformanceTelemetry::recordEdgeTrigger(-1);
        EXPECT_EQ(log.sink().messages(),
                  (std::vector<std::string>{
                      "event=animation-completed expanding=true elapsed=0.05 expected=0.07 overrun=0.0",
                      "event=edge-trigger age=0.0"}));
    }
}
