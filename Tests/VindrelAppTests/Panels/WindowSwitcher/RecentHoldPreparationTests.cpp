/*
 * Checks on a manual clock when a preparation run reports ready, settled and expired, and when it
 * must stay silent. Each test starts a run with a step of chosen length, advances the executor and
 * compares the recorded calls with the exact order and times expected. The fixture's executor
 * drives both the steps and the preparation's deadlines, so no real time passes. Restarting,
 * cancelling or dropping the preparation midway must leave the callbacks of that run unheard.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/RecentHoldPreparation.hpp"
#include "VindrelCore/Support/OneShot.hpp"

using namespace vindrel;

namespace {

using Calls = std::vector<std::string>;

// A preparation step that takes `seconds` on the executor's clock (ending early when cancelled).
Task<void> stepTaking(TimeInterval seconds) {
    co_await sleepFor(seconds);
}

// A preparation step that ends only when the test resolves it, cancelled or not.
Task<void> stepUntilResolved(OneShot<bool> shot) {
    auto done = std::move(shot).ignoringCancellation();
    co_await std::move(done);
}

class RecentHoldPreparationTests : public ::testing::Test {
protected:
    std::shared_ptr<RecentHoldPreparation> make(TimeInterval deadline = RecentHoldPreparation::defaultDeadline) {
        return RecentHoldPreparation::make(executor, deadline);
    }

    // Starts a run whose callbacks write "<name>@<seconds since start>" to `calls`.
    void start(RecentHoldPreparation& preparation, RecentHoldPreparation::PreparationStep step,
               const std::string& run = "") {
        // Taken anew for each run, so stamps count from that run's start even when the clock has
        // already moved on.
        const TimeInterval startedAt = executor.manualClock().now();
        const auto at = [this, startedAt] {
            // Rounding to milliseconds removes floating-point noise from the subtraction. The text
            // is then trimmed for exact comparison: 0.180000 becomes 0.18, and 0.000000 becomes
            // "0." and then 0.
            const double elapsed = std::round((executor.manualClock().now() - startedAt) * 1000) / 1000;
            std::string text = std::to_string(elapsed);
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
            return "@" + text;
        };
        preparation.start(
            step,
            [this, at, run](bool pending) { calls.push_back(run + (pending ? "ready(true)" : "ready(false)") + at()); },
            [this, at, run] { calls.push_back(run + "settled" + at()); },
            [this, at, run] { calls.push_back(run + "expired" + at()); });
    }

    ManualExecutor executor;
    Calls calls;
};

}  // namespace

TEST_F(RecentHoldPreparationTests, CallPatternsFollowWhenThePreparationEnds) {
    struct Case {
        TimeInterval stepSeconds;
        Calls expected;
    };
    // A step of 0.1 s ends before the 0.18 s ready deadline, so ready(false) and settled come
    // together. At 0.3 s ready(true) comes first, with the step still pending. At 0.7 s the run
    // also expires at 0.5, yet settled still follows.
    const Case cases[] = {
        {0.1, {"ready(false)@0.1", "settled@0.1"}},
        {0.3, {"ready(true)@0.18", "settled@0.3"}},
        {0.7, {"ready(true)@0.18", "expired@0.5", "settled@0.7"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        const auto preparation = make();
        start(*preparation, [&] { return stepTaking(c.stepSeconds); });
        EXPECT_TRUE(preparation->isPreparing());
        // Two seconds outlast the longest step, so work still pending afterwards would be a
        // leftover timer.
        executor.advance(2);
        EXPECT_EQ(calls, c.expected) << c.stepSeconds;
        EXPECT_FALSE(preparation->isPreparing());
        EXPECT_EQ(executor.pendingCount(), 0u);
    }
}

TEST_F(RecentHoldPreparationTests, AnImmediateStepWithADeadlineThatNeverPassesIsReadyThenSettled) {
    const auto preparation = make(std::numeric_limits<double>::infinity());
    start(*preparation, [] { return stepTaking(0); });
    executor.advance(2);
    EXPECT_EQ(calls, (Calls{"ready(false)@0", "settled@0"}));
}

TEST_F(RecentHoldPreparationTests, ARestartSilencesTheEarlierRunEvenWhenItsStepEndsLater) {
    const auto preparation = make();
    auto [shot, resolver] = makeOneShot<bool>();
    auto firstShot = std::make_shared<OneShot<bool>>(std::move(shot));
    // The shot is moved out when the step is called, so this step can run only once.
    start(*preparation, [firstShot] { return stepUntilResolved(std::move(*firstShot)); }, "first.");
    const std::uint64_t firstGeneration = preparation->generation();
    executor.advance(0.1);
    start(*preparation, [] { return stepTaking(0.05); }, "second.");
    EXPECT_GT(preparation->generation(), firstGeneration);
    // The clock now stands at 0.4 s, past the first run's own 0.18 s ready deadline, which must
    // have stayed silent too.
    executor.advance(0.3);
    resolver.resolve(true);
    executor.advance(1);
    EXPECT_EQ(calls, (Calls{"second.ready(false)@0.05", "second.settled@0.05"}));
}

TEST_F(RecentHoldPreparationTests, CancellingInsideReadyEndsTheRun) {
    // A fast run: settled never follows.
    auto preparation = make();
    // Started directly, because the fixture's helper only records calls and this ready callback
    // must also cancel.
    preparation->start([] { return stepTaking(0.1); },
                       [&](bool) {
                           calls.push_back("ready");
                           preparation->cancel();
                       },
                       [&] { calls.push_back("settled"); }, [&] { calls.push_back("expired"); });
    executor.advance(2);
    EXPECT_EQ(calls, (Calls{"ready"}));

    // A slow run cancelled at the ready deadline: neither expired nor settled later.
    calls.clear();
    // The same object is started again, so a cancel ends one run and not the preparation itself.
    preparation->start([] { return stepTaking(0.7); },
                       [&](bool pending) {
                           calls.push_back(pending ? "ready(true)" : "ready(false)");
                           preparation->cancel();
                       },
                       [&] { calls.push_back("settled"); }, [&] { calls.push_back("expired"); });
    executor.advance(2);
    EXPECT_EQ(calls, (Calls{"ready(true)"}));
    EXPECT_FALSE(preparation->isPreparing());
}

TEST_F(RecentHoldPreparationTests, NothingFiresOnceCancelledOrReleased) {
    auto preparation = make();
    start(*preparation, [] { return stepTaking(0.3); });
    // Cancelled at 0.1 s, before the ready deadline, so not even ready is recorded.
    executor.advance(0.1);
    preparation->cancel();
    executor.advance(1);
    EXPECT_TRUE(calls.empty());

    start(*preparation, [] { return stepTaking(0.7); });
    executor.advance(0.2);
    EXPECT_EQ(calls, (Calls{"ready(true)@0.18"}));
    // Dropping the test's reference at 0.2 s must silence the expiry due at 0.5 s and the settling
    // due at 0.7 s.
    preparation.reset();
    executor.advance(1);
    EXPECT_EQ(calls, (Calls{"ready(true)@0.18"}));
}
