/*
 * Checks the deferral that holds window-server queries back while a lease is held, up to a cap,
 * and for a short tail after the last release. Each table case puts leases, probes and at most one
 * wait on a manual executor's timeline, advances two seconds, and then compares what was noted.
 * The last test moves and drops a lease by hand to check ownership.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowServerQueryDeferral.hpp"

using namespace vindrel;

namespace {

// As a lease's end this means that no release is scheduled.
constexpr TimeInterval never = std::numeric_limits<TimeInterval>::infinity();

struct Lease {
    TimeInterval begins;
    TimeInterval ends = never;
};

struct DeferralCase {
    std::string name;
    std::vector<Lease> leases;
    // Times at which shouldDefer is asked, with the expected answer.
    std::vector<std::pair<TimeInterval, bool>> probes;
    // A wait that starts at `waitStarts` and returns at `waitReturns` (within one 5 ms step), or is cancelled.
    std::optional<TimeInterval> waitStarts{};
    // Must be set whenever waitStarts is, because the check dereferences it.
    std::optional<TimeInterval> waitReturns{};
    std::optional<TimeInterval> cancelAt{};
};

struct WaitOutcome {
    // Stays empty until the wait returns, which separates a wait that is still pending from one
    // that returned false.
    std::optional<bool> allowed;
    TimeInterval at = 0;
};

// The outcome is shared, but the clock is a plain pointer, so the executor that owns it must
// outlive the task.
Task<void> waitAndNote(std::shared_ptr<WindowServerQueryDeferral> deferral, const Clock* clock,
                       std::shared_ptr<WaitOutcome> outcome) {
    const auto allowed = co_await WindowServerQueryDeferral::waitUntilAllowed(deferral);
    outcome->allowed = allowed;
    outcome->at = clock->now();
}

}  // namespace

TEST(WindowServerQueryDeferralTests, LeasesHoldQueriesForABoundedRunAndATail) {
    // The tail is 0.15 s and the cap 0.25 s. A lease from 0 to 0.3 defers until 0.25, lets queries
    // through until 0.3, and its release then defers again until 0.45. A wait begun at 0.05 under
    // a lease that ends at 0.2 would face a tail until 0.35, but its own cap ends it at 0.30.
    const std::vector<DeferralCase> cases{
        {"a 1 s lease holds queries for 0.25 s only",
         {{0, 1}},
         {{0, true}, {0.1, true}, {0.2499, true}, {0.25, false}, {0.6, false}, {0.9999, false}},
         0.0,
         0.25},
        {"a second lease does not extend the run",
         {{0, 1}, {0.2, 1}},
         {{0.2, true}, {0.26, false}, {0.5, false}},
         0.1,
         0.25},
        {"the tail after the last release",
         {{0, 0.3}},
         {{0.24, true}, {0.25, false}, {0.29, false}, {0.3, true}, {0.4499, true}, {0.4501, false}, {0.6, false}}},
        {"a wait that began under the lease is capped by its own start",
         {{0, 0.2}},
         {{0.2, true}, {0.3, true}, {0.3499, true}, {0.3501, false}},
         0.05,
         0.30},
        {"a wait in the tail returns when the tail ends", {{0, 0.1}}, {{0.2, true}, {0.2501, false}}, 0.15, 0.25},
        {"cancelling a wait ends it at once", {{0, 1}}, {}, 0.0, 0.1, 0.1},
        {"no lease ever", {}, {{0, false}, {0.3, false}}, 0.0, 0.0},
    };
    for (const auto& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        ManualExecutor executor;
        const TimeInterval start = executor.clock().now();
        auto deferral = WindowServerQueryDeferral::make(0.15, 0.25, [&executor] { return executor.clock().now(); });
        auto held = std::make_shared<std::vector<std::optional<WindowServerQueryDeferralLease>>>(scenario.leases.size());
        for (std::size_t index = 0; index < scenario.leases.size(); ++index) {
            const Lease lease = scenario.leases[index];
            // Lease changes are scheduled before the probes, since a probe at the same moment must
            // see them: the first case expects true at 0, when its lease begins.
            executor.schedule(lease.begins, [=] { (*held)[index] = deferral->begin(); });
            if (lease.ends != never) executor.schedule(lease.ends, [=] { (*held)[index].reset(); });
        }
        std::vector<std::string> wrong;
        for (const auto& [at, expected] : scenario.probes) {
            executor.schedule(at, [&, at, expected] {
                // Misses are collected and compared once after the run, so a failure lists every
                // wrong moment of the case together.
                if (deferral->shouldDefer() != expected) wrong.push_back("shouldDefer at " + std::to_string(at));
            });
        }
        auto outcome = std::make_shared<WaitOutcome>();
        // Filled in by the scheduled start. The cancel is scheduled for a later time and so finds
        // a real task here.
        TaskHandle<void> wait;
        if (scenario.waitStarts) {
            executor.schedule(*scenario.waitStarts, [&] {
                wait = spawn(executor, waitAndNote(deferral, &executor.clock(), outcome));
            });
        }
        if (scenario.cancelAt) executor.schedule(*scenario.cancelAt, [&] { wait.cancel(); });
        executor.advance(2);

        EXPECT_EQ(wrong, std::vector<std::string>{});
        if (scenario.waitStarts) {
            ASSERT_TRUE(outcome->allowed.has_value());
            // Only a cancelled wait reports that the query is not allowed; reaching the cap or the
            // end of the tail counts as permission.
            EXPECT_EQ(*outcome->allowed, !scenario.cancelAt);
            const TimeInterval returned = outcome->at - start;
            // The wait polls, so it may return up to one interval late but not early. The 1e-9
            // absorbs rounding in the summed times.
            EXPECT_GE(returned, *scenario.waitReturns - 1e-9);
            EXPECT_LE(returned, *scenario.waitReturns + WindowServerQueryDeferral::pollInterval + 1e-9);
        }
    }
}

TEST(WindowServerQueryDeferralTests, ALeaseKeepsItsDeferralAliveAndEndsOnlyWhenItsLastOwnerLetsGo) {
    ManualClock clock;
    auto deferral = WindowServerQueryDeferral::make(0.15, 0.25, [&clock] { return clock.now(); });
    std::weak_ptr<WindowServerQueryDeferral> weak = deferral;
    std::optional<WindowServerQueryDeferralLease> lease = deferral->begin();
    // From here the lease is the sole owner of the deferral.
    deferral.reset();
    ASSERT_FALSE(weak.expired());
    auto observed = weak.lock();

    // Moving the lease hands it on; the moved-from one ends nothing (a release now would end the tail by 0.15).
    std::optional<WindowServerQueryDeferralLease> moved = std::move(*lease);
    lease.reset();
    // At 0.2 s the lease is still inside its 0.25 s run; the next step, to 0.3 s, is past the cap
    // although the lease is still held.
    clock.advance(0.2);
    EXPECT_TRUE(observed->shouldDefer());
    clock.advance(0.1);
    EXPECT_FALSE(observed->shouldDefer());
    moved.reset();
    // The tail begins with the one real release.
    EXPECT_TRUE(observed->shouldDefer());
    // With the lease already released, this is the last owner, so expiry shows that the running
    // tail does not keep the deferral alive.
    observed.reset();
    EXPECT_TRUE(weak.expired());
}
