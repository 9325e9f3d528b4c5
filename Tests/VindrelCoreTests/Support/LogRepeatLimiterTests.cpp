/*
 * Checks how repeated log lines are held back and later summed up. LimiterHarness feeds a
 * LogRepeatLimiter from a manual clock and collects what it lets through as text, with an interval
 * of 5 seconds and a burst of 3. A held count comes out in one of three ways shown here: the same
 * line returns after the interval, flush is called, or the full table drops the entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/LogRepeatLimiter.hpp"

using namespace vindrel;

namespace {

// The limiter's callbacks capture this and use the clock and the lines, so the limiter is declared
// last: it is built after them and destroyed before them. A copied harness would still write into
// the original one.
struct LimiterHarness {
    explicit LimiterHarness(std::size_t capacity = LogRepeatLimiter::defaultCapacity)
        : limiter([this] { return clock.now(); },
                  [this](LogLevel level, std::string_view, std::string_view category, std::string_view message) {
                      lines.push_back(std::string(category) + (level == LogLevel::error ? " E " : " I ") +
                                      std::string(message));
                  },
                  5.0, 3, capacity) {}
    void log(const std::string& message, LogLevel level = LogLevel::error, const std::string& category = "Hand") {
        limiter.log(level, "sub", category, message);
    }
    ManualClock clock;
    std::vector<std::string> lines;
    LogRepeatLimiter limiter;
};

}  // namespace

TEST(LogRepeatLimiterTests, AFloodWritesItsBurstThenOneCountOnceTheIntervalPassed) {
    LimiterHarness harness;
    // Three of the 5000 copies are written and 4997 are held, which is the number told later.
    for (int i = 0; i < 5000; ++i) harness.log("Refused a hand-over from user 1001");
    harness.log("Refused a hand-over from user 1002");
    EXPECT_EQ(harness.lines.size(), 4u) << "three copies of the flooding line and the other line";

    harness.clock.advance(4);
    harness.log("something else");
    EXPECT_EQ(harness.lines.size(), 5u) << "the count waits for the interval";
    // The clock now stands at 4 + 1 = 5 seconds after the flood, exactly the interval, and that is
    // already enough.
    harness.clock.advance(1);
    harness.log("Refused a hand-over from user 1001");
    const std::vector<std::string> tail(harness.lines.end() - 2, harness.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Hand E Refused a hand-over from user 1001 \u2026 repeated 4997 times",
                                              "Hand E Refused a hand-over from user 1001"}))
        << "the count comes first, at the line's level, and a new interval begins";
}

TEST(LogRepeatLimiterTests, LevelAndCategoryMakeADifferentLineAndFlushTellsWhatIsHeld) {
    LimiterHarness harness;
    // Three different lines with four copies each: a burst of three for each gives 9 written
    // lines, and one copy of each stays held until flush.
    for (int i = 0; i < 4; ++i) {
        harness.log("same");
        harness.log("same", LogLevel::info);
        harness.log("same", LogLevel::error, "Other");
    }
    EXPECT_EQ(harness.lines.size(), 9u);
    harness.limiter.flush();
    ASSERT_EQ(harness.lines.size(), 12u);
    for (std::size_t i = 9; i < 12; ++i)
        EXPECT_NE(harness.lines[i].find("same \u2026 repeated 1 times"), std::string::npos) << harness.lines[i];
    harness.limiter.flush();
    EXPECT_EQ(harness.lines.size(), 12u) << "nothing is told twice";
}

TEST(LogRepeatLimiterTests, TheTableStaysBoundedAndALineLetGoTellsItsCount) {
    // With room for two lines, "first" and "second" fill the table, so "third" forces "first" out.
    // Of its five copies three were written, and the count of two comes out before "third". Only
    // one second has passed, so the interval plays no part.
    LimiterHarness harness(2);
    for (int i = 0; i < 5; ++i) harness.log("first");
    harness.clock.advance(1);
    harness.log("second");
    harness.log("third");
    EXPECT_EQ(harness.lines, (std::vector<std::string>{"Hand E first", "Hand E first", "Hand E first", "Hand E second",
                                                       "Hand E first \u2026 repeated 2 times", "Hand E third"}));
}
