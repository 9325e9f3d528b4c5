/*
 * Tests how an application is brought to the front: an optional unhide, a request with a bounded
 * wait for the activation notice, and a fallback that may write the frontmost state only with a
 * permit. Script supplies the operations that the activation calls and logs many of them, and
 * runActivation() drives one run on a manual executor and measures its time. expectCleanedUp()
 * then checks that no observer and no open permit remain. The later tests use the activation
 * observation on its own and the rules that judge, from the desktops of the windows, whether the
 * fallback is allowed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryApplicationActivation.hpp"
#include "VindrelPlatform/Windowing/WorkspaceApplicationActivationObservation.hpp"
#include "VindrelPlatformTests/Support/FakeWorkspace.hpp"

using namespace vindrel;
using vindrel::test_support::FakeWorkspace;

namespace {

using Outcome = RegistryApplicationActivationWaitOutcome;
using Decision = RegistryFrontmostFallbackDecision;
using Result = RegistryApplicationActivationResult;
using Permit = RegistryFrontmostFallbackPermit;

constexpr std::int32_t targetPid = 4242;
// The longest wait for an activation, counted from the first request. The elapsed times in the
// tests are measured against these 120 ms.
const RegistryApplicationActivation::Duration standardBudget = std::chrono::milliseconds(120);

// What the activation reported when it decided about the fallback. Script leaves it empty when a
// run ends before that point, as when the application is already frontmost or the wait is
// cancelled.
struct RecordedDecision {
    Outcome outcome;
    bool requested;
    Decision decision;
    bool operator==(const RecordedDecision&) const = default;
};

// Scripted operations of one request over a fake workspace, with the real workspace observation. The
// fallback honours its contract: nothing once cancelled, the frontmost write only with a live permit.
struct Script {
    explicit Script(ManualExecutor& mainExecutor) : executor(mainExecutor) {}

    ManualExecutor& executor;
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    bool frontmost = false;
    bool hidden = false;
    // When set, unhide makes the application visible and frontmost at once. Otherwise unhide
    // changes nothing and just returns unhideAccepted.
    bool unhideShows = false;
    bool unhideAccepted = true;
    bool requestAccepted = true;
    bool requestCancelled = false;
    // A test may set this beforehand to stand for an earlier request of the same activation.
    std::optional<TimeInterval> firstRequestTime;
    // Null means that no permit is granted; the activation then reports windowsOnOtherDesktops.
    std::shared_ptr<Permit> permit;
    bool fallbackClaimable = true;
    bool fallbackRuns = true;
    // These hooks change the state at an exact point of the run: once the observer is registered,
    // just before the permit is handed over, and before the fallback looks at its permit.
    std::function<void()> onObserve;
    std::function<void()> duringPermit;
    std::function<void()> duringFallback;

    std::vector<std::string> calls;
    std::vector<std::shared_ptr<WorkspaceApplicationActivationObservation>> observations;
    std::optional<RecordedDecision> decision;
    // Taken at the moment of the decision, so a test can see that an unused permit was finished by
    // then and not merely by the end of the run.
    bool permitFinishedAtDecision = false;
    std::optional<TimeInterval> recordedWrite;

    // The pointer passed in has to own this very object. The operations copy it, which keeps the
    // script alive for as long as the activation holds them.
    RegistryApplicationActivation::Operations operations(const std::shared_ptr<Script>& self) {
        RegistryApplicationActivation::Operations ops;
        // Cancellation can come from the request or from the task that runs the activation, and
        // either one is enough.
        ops.isCancelled = [self] { return self->requestCancelled || currentStopToken().stop_requested(); };
        ops.isFrontmost = [self] { return self->frontmost; };
        ops.isHidden = [self] { return self->hidden; };
        ops.unhide = [self] {
            self->calls.push_back("unhide");
            if (self->unhideShows) {
                self->hidden = false;
                self->frontmost = true;
            }
            return self->unhideAccepted;
        };
        ops.observeActivation = [self] {
            self->calls.push_back("observeActivation");
            // The script keeps its observations, so they see it without keeping it.
            Script* script = self.get();
            auto observation = WorkspaceApplicationActivationObservation::make(
                targetPid, self->workspace, [script] { return script->frontmost; },
                [script] { return script->requestCancelled; }, self->executor);
            // Kept so that the registration can still be checked after the run.
            self->observations.push_back(observation);
            if (self->onObserve) self->onObserve();
            return std::shared_ptr<RegistryApplicationActivationObservation>(observation);
        };
        ops.requestActivation = [self] {
            self->calls.push_back("requestActivation");
            return self->requestAccepted;
        };
        ops.recordActivationRequest = [self](TimeInterval at) {
            self->calls.push_back("recordActivationRequest");
            // Only the first time is stored, and every call returns it. A repeated request
            // therefore cannot extend the deadline.
            if (!self->firstRequestTime) self->firstRequestTime = at;
            return *self->firstRequestTime;
        };
        ops.frontmostFallbackPermit = [self] { return permitSource(self); };
        ops.claimFrontmostFallback = [self] {
            self->calls.push_back("claimFrontmostFallback");
            // Hands out the single claim: the first call returns true if the fallback was
            // claimable, and later calls return false.
            return std::exchange(self->fallbackClaimable, false);
        };
        ops.performFallback = [self](bool unhide, std::shared_ptr<Permit> given) {
            return performFallback(self, unhide, given);
        };
        ops.recordFrontmostFallbackWrite = [self](TimeInterval at) { self->recordedWrite = at; };
        ops.now = [self] { return self->executor.clock().now(); };
        ops.recordDecision = [self](Outcome outcome, bool requested, Decision decided) {
            self->decision = RecordedDecision{outcome, requested, decided};
            self->permitFinishedAtDecision = self->permit && self->permit->isFinished();
        };
        return ops;
    }

    // A coroutine copies its parameters into its frame. Taking the shared pointer by value keeps
    // the script alive across the suspension; a reference could dangle.
    static Task<std::shared_ptr<Permit>> permitSource(std::shared_ptr<Script> self) {
        self->calls.push_back("frontmostFallbackPermit");
        co_await yieldNow();
        if (self->duringPermit) self->duringPermit();
        co_return self->permit;
    }

    // Three kinds of answer are possible. An empty optional means that the fallback did not run, a
    // default result means that it ran but was cancelled, and otherwise the result tells what was
    // unhidden or written.
    static Task<std::optional<RegistryApplicationFallbackResult>> performFallback(std::shared_ptr<Script> self,
                                                                                  bool unhide,
                                                                                  std::shared_ptr<Permit> given) {
        // Gives "performFallback(unhide)" or "performFallback( permit)", for example. The blank
        // before "permit" belongs to the text that the tests compare.
        self->calls.push_back(std::string("performFallback(") + (unhide ? "unhide" : "") + (given ? " permit" : "") +
                              ")");
        co_await yieldNow();
        // Runs before the cancellation and the permit are checked, so a revocation made here still
        // prevents the write.
        if (self->duringFallback) self->duringFallback();
        if (!self->fallbackRuns) co_return std::nullopt;
        RegistryApplicationFallbackResult result;
        if (self->requestCancelled) co_return result;
        result.unhidden = unhide;
        // A revoked permit counts as spent. Without a live permit the application may still be
        // unhidden, but it is not written as frontmost.
        if (given && !given->isSpent() && !self->requestCancelled) {
            result.frontmost = true;
            // A fixed time, different from the executor's clock, that a test can recognise in
            // recordedWrite.
            result.frontmostWrittenAt = 42.5;
        }
        co_return result;
    }

    // Every path leaves no registration behind and no permit unfinished.
    void expectCleanedUp() const {
        EXPECT_EQ(workspace->observerCount(), 0u);
        for (const auto& observation : observations) EXPECT_FALSE(observation->isRegistered());
        if (permit) {
            EXPECT_TRUE(permit->isFinished());
        }
    }
};

// An empty result alone is ambiguous: the run may still be going, or it may have ended without
// one. The finished flag tells the two apart.
struct Run {
    std::optional<Result> result;
    bool finished = false;
    TimeInterval elapsed = 0;
    TaskHandle<std::optional<Result>> handle;
};

// Runs the activation millisecond by millisecond so that its end time shows.
Run runActivation(ManualExecutor& executor, const std::shared_ptr<Script>& script, bool disablesFallback = false,
                  std::function<void(TaskHandle<std::optional<Result>>&)> started = {}) {
    const TimeInterval start = executor.clock().now();
    Run run;
    run.handle = spawn(executor, RegistryApplicationActivation::run(standardBudget, disablesFallback,
                                                                   script->operations(script)));
    // Hands out the handle before the clock moves, so a test can schedule a cancellation at an
    // exact time.
    if (started) started(run.handle);
    // Work that needs no waiting completes here, so such a run has an elapsed time of 0.
    executor.runUntilIdle();
    // At most 1000 steps of 1 ms. An activation that never ends thus shows up as unfinished after
    // one second of manual time and does not hang the test.
    for (int step = 0; step < 1000 && !run.handle.isFinished(); ++step) executor.advance(0.001);
    run.finished = run.handle.isFinished();
    run.elapsed = executor.clock().now() - start;
    if (const auto value = run.handle.value()) run.result = *value;
    return run;
}

TEST(RegistryApplicationActivationTests, FrontmostApplicationIsTakenAsActiveWithoutObserving) {
    struct Case {
        const char* name;
        bool hidden;
        Result expected;
    };
    // In Result, the second flag is set when the application was unhidden and the third when the
    // fallback had an effect.
    for (const Case& c : {Case{"frontmost", false, Result{true, false, false}},
                          Case{"hidden, then shown", true, Result{true, true, false}}}) {
        SCOPED_TRACE(c.name);
        ManualExecutor executor;
        auto script = std::make_shared<Script>(executor);
        script->frontmost = !c.hidden;
        script->hidden = c.hidden;
        script->unhideShows = true;
        const auto run = runActivation(executor, script);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(*run.result, c.expected);
        // The short path registers no observer, records no decision and uses no time.
        EXPECT_TRUE(script->observations.empty());
        EXPECT_FALSE(script->decision);
        EXPECT_EQ(run.elapsed, 0);
        script->expectCleanedUp();
    }
}

TEST(RegistryApplicationActivationTests, AcceptedRequestThatTimesOutWithoutPermitStillCountsAsActivated) {
    ManualExecutor executor;
    auto script = std::make_shared<Script>(executor);
    const auto run = runActivation(executor, script);
    ASSERT_TRUE(run.result);
    // The first flag comes from the accepted request alone, as the application never became
    // frontmost and no fallback ran.
    EXPECT_EQ(*run.result, (Result{true, false, false}));
    EXPECT_EQ(script->decision, (RecordedDecision{Outcome::timedOut, true, Decision::windowsOnOtherDesktops}));
    // The small allowance covers rounding. The upper bound leaves one polling interval of 10 ms on
    // top of the budget.
    EXPECT_GE(run.elapsed, 0.12 - 1e-9);
    EXPECT_LE(run.elapsed, 0.13);
    // The order matters: the observer is registered before the request, so a notice sent in reply
    // cannot be missed, and the time is recorded before the request, so the deadline includes it.
    EXPECT_EQ(script->calls, (std::vector<std::string>{"observeActivation", "recordActivationRequest",
                                                       "requestActivation", "frontmostFallbackPermit"}));
    script->expectCleanedUp();
}

TEST(RegistryApplicationActivationTests, HiddenApplicationThatWouldNotUnhideIsShownByTheFallbackWithoutPermit) {
    ManualExecutor executor;
    auto script = std::make_shared<Script>(executor);
    script->hidden = true;
    // The unhide is refused and the application stays hidden. After the wait the fallback is
    // called to unhide it, but without a permit it may not write the frontmost state.
    script->unhideAccepted = false;
    const auto run = runActivation(executor, script);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, (Result{true, true, true}));
    EXPECT_EQ(script->calls.back(), "performFallback(unhide)");
    EXPECT_EQ(script->decision->decision, Decision::windowsOnOtherDesktops);
    script->expectCleanedUp();
}

TEST(RegistryApplicationActivationTests, ApplicationFrontmostBeforeTheRequestIsNotAskedAgain) {
    ManualExecutor executor;
    auto script = std::make_shared<Script>(executor);
    // Turns frontmost just after the observer was registered, which shows that the activation
    // looks again before it asks. The hook captures a raw pointer because the script owns the
    // hook; a shared one would form a cycle and never be freed.
    script->onObserve = [script = script.get()] { script->frontmost = true; };
    const auto run = runActivation(executor, script);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, (Result{true, false, false}));
    EXPECT_EQ(script->calls, (std::vector<std::string>{"observeActivation"}));
    // The request counts as accepted although none was made, since there was nothing left to ask
    // for.
    EXPECT_EQ(script->decision, (RecordedDecision{Outcome::alreadyActive, true, Decision::notNeeded}));
    script->expectCleanedUp();
}

TEST(RegistryApplicationActivationTests, ReactivationCountsTheDeadlineFromTheFirstRequest) {
    ManualExecutor executor;
    auto script = std::make_shared<Script>(executor);
    // The first request lies 1 s back, far beyond the 120 ms budget, so the wait is over before
    // any time passes.
    script->firstRequestTime = executor.clock().now() - 1;
    const auto run = runActivation(executor, script);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.elapsed, 0);
    EXPECT_EQ(script->decision->outcome, Outcome::timedOut);
    script->expectCleanedUp();
}

TEST(RegistryApplicationActivationTests, DidActivateNoticeForTheTargetEndsTheWait) {
    ManualExecutor executor;
    auto script = std::make_shared<Script>(executor);
    // The notice at 20 ms belongs to another process and must not end the wait; the one at 50 ms
    // does.
    executor.schedule(0.02, [script] { script->workspace->send(WorkspaceNotice::didActivateApplication,
                                                                FakeWorkspace::application(targetPid + 1)); });
    executor.schedule(0.05, [script] {
        script->frontmost = true;
        script->workspace->send(WorkspaceNotice::didActivateApplication, FakeWorkspace::application(targetPid));
    });
    const auto run = runActivation(executor, script);
    ASSERT_TRUE(run.result);
    // The run is driven in steps of 1 ms, so its end may show up to one step late.
    EXPECT_NEAR(run.elapsed, 0.05, 0.0015);
    EXPECT_EQ(script->decision, (RecordedDecision{Outcome::activated, true, Decision::notNeeded}));
    script->expectCleanedUp();
}

TEST(RegistryApplicationActivationTests, AllowedFallbackRecordsItsWriteAndFinishesThePermit) {
    ManualExecutor executor;
    auto script = std::make_shared<Script>(executor);
    // With the request refused, only the fallback can bring the application to the front.
    script->requestAccepted = false;
    script->permit = std::make_shared<Permit>();
    const auto run = runActivation(executor, script);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, (Result{true, false, true}));
    EXPECT_EQ(script->decision, (RecordedDecision{Outcome::timedOut, false, Decision::allowed}));
    EXPECT_EQ(script->recordedWrite, 42.5);
    EXPECT_EQ(script->calls.back(), "performFallback( permit)");
    script->expectCleanedUp();
}

TEST(RegistryApplicationActivationTests, PermitRevokedAfterTheDecisionWritesNothingFrontmost) {
    ManualExecutor executor;
    auto script = std::make_shared<Script>(executor);
    script->requestAccepted = false;
    script->permit = std::make_shared<Permit>();
    // The revocation comes after the decision has allowed the fallback. As the request was refused
    // too, nothing has taken effect and all three flags stay false.
    script->duringFallback = [permit = script->permit] { permit->revoke(); };
    const auto run = runActivation(executor, script);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, (Result{false, false, false}));
    EXPECT_FALSE(script->recordedWrite);
    script->expectCleanedUp();
}

TEST(RegistryApplicationActivationTests, PermitThatIsNotUsedIsFinishedAtOnce) {
    struct Case {
        const char* name;
        bool claimable;
        bool frontmostOnceDecided;
        bool disabled;
        Decision expected;
    };
    // Each case keeps the permit from being used for another reason: the one fallback was already
    // claimed, the application came to the front while the permit was fetched, or the fallback is
    // switched off.
    for (const Case& c : {Case{"fallback already used", false, false, false, Decision::budgetUsed},
                          Case{"frontmost meanwhile", true, true, false, Decision::notNeeded},
                          Case{"switched off", true, false, true, Decision::disabledByExperiment}}) {
        SCOPED_TRACE(c.name);
        ManualExecutor executor;
        auto script = std::make_shared<Script>(executor);
        script->permit = std::make_shared<Permit>();
        script->fallbackClaimable = c.claimable;
        if (c.frontmostOnceDecided) script->duringPermit = [script = script.get()] { script->frontmost = true; };
        const auto run = runActivation(executor, script, c.disabled);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(script->decision->decision, c.expected);
        EXPECT_EQ(std::count(script->calls.begin(), script->calls.end(), "performFallback( permit)"), 0);
        // The switched-off fallback never asks for the permit; the store still holds it.
        EXPECT_EQ(script->permitFinishedAtDecision, !c.disabled);
        // The full cleanup check does not fit here, because it demands a finished permit and the
        // switched-off case leaves it open.
        EXPECT_EQ(script->workspace->observerCount(), 0u);
    }
}

TEST(RegistryApplicationActivationTests, CancellationWhileWaitingEndsWithinTenMilliseconds) {
    for (const bool byTask : {false, true}) {
        SCOPED_TRACE(byTask ? "task cancelled" : "request cancelled");
        ManualExecutor executor;
        auto script = std::make_shared<Script>(executor);
        script->permit = std::make_shared<Permit>();
        const auto run = runActivation(executor, script, false, [&](TaskHandle<std::optional<Result>>& handle) {
            // At 35.5 ms the wait is between its polls at 30 and 40 ms. Both kinds of cancellation
            // have to end the run within the next 10 ms, that is by 45.5 ms.
            executor.schedule(0.0355, [script, handle, byTask] {
                if (byTask) {
                    handle.cancel();
                } else {
                    script->requestCancelled = true;
                }
            });
        });
        EXPECT_TRUE(run.finished);
        EXPECT_FALSE(run.result);
        EXPECT_GE(run.elapsed, 0.0355);
        EXPECT_LE(run.elapsed, 0.0455 + 1e-9);
        // A cancelled wait ends without a decision, so no fallback is considered.
        EXPECT_FALSE(script->decision);
        EXPECT_EQ(script->workspace->observerCount(), 0u);
        EXPECT_FALSE(script->observations.front()->isRegistered());
    }
}

TEST(RegistryApplicationActivationTests, FallbackThatDidNotRunGivesNothing) {
    ManualExecutor executor;
    auto script = std::make_shared<Script>(executor);
    script->permit = std::make_shared<Permit>();
    // The fallback returns an empty optional, and the whole activation then gives no result,
    // although the request itself was accepted. The permit has to be finished all the same.
    script->fallbackRuns = false;
    const auto run = runActivation(executor, script);
    EXPECT_TRUE(run.finished);
    EXPECT_FALSE(run.result);
    script->expectCleanedUp();
}

// Turns a wait into a task that can be spawned. The shared pointer is taken by value, so the
// coroutine frame keeps the observation alive while it is suspended.
Task<Outcome> awaitOutcome(std::shared_ptr<WorkspaceApplicationActivationObservation> observation,
                           TimeInterval deadline) {
    auto waiting = observation->wait(deadline);
    const auto outcome = co_await std::move(waiting);
    co_return outcome;
}

TEST(WorkspaceApplicationActivationObservationTests, OverlappingWaitsBothResumeTheEarlierAsCancelled) {
    ManualExecutor executor;
    auto workspace = std::make_shared<FakeWorkspace>();
    auto observation = WorkspaceApplicationActivationObservation::make(
        targetPid, workspace, [] { return false; }, [] { return false; }, executor);
    const TimeInterval now = executor.clock().now();
    auto first = spawn(executor, awaitOutcome(observation, now + 0.05));
    executor.runUntilIdle();
    // An observation serves one wait at a time. The second takes over, and the first has to resume
    // as cancelled, or its task would stay suspended for good.
    auto second = spawn(executor, awaitOutcome(observation, now + 0.2));
    executor.runUntilIdle();
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(first.value(), Outcome::cancelled);
    // The earlier wait's deadline no longer applies to the later one.
    executor.advance(0.1);
    EXPECT_FALSE(second.isFinished());
    workspace->send(WorkspaceNotice::didActivateApplication, FakeWorkspace::application(targetPid));
    executor.runUntilIdle();
    EXPECT_EQ(second.value(), Outcome::activated);
    // Once the notice came, a later wait answers at once.
    auto third = spawn(executor, awaitOutcome(observation, now + 0.3));
    executor.runUntilIdle();
    EXPECT_EQ(third.value(), Outcome::activated);
    observation->cancel();
    EXPECT_EQ(workspace->observerCount(), 0u);
}

TEST(WorkspaceApplicationActivationObservationTests, DeadlineIsPolledEveryTenMillisecondsUpToTheWholeMillisecond) {
    ManualExecutor executor;
    auto workspace = std::make_shared<FakeWorkspace>();
    auto observation = WorkspaceApplicationActivationObservation::make(
        targetPid, workspace, [] { return false; }, [] { return false; }, executor);
    const TimeInterval start = executor.clock().now();
    auto waiting = spawn(executor, awaitOutcome(observation, start + 0.0235));
    executor.runUntilIdle();
    for (const TimeInterval due : {0.010, 0.020}) {
        EXPECT_NEAR(*executor.nextDueTime() - start, due, 1e-9);
        executor.advance(*executor.nextDueTime() - executor.clock().now());
    }
    // 3.5 ms remain: the last pause is 4 ms.
    EXPECT_NEAR(*executor.nextDueTime() - start, 0.024, 1e-9);
    // Rounding the pause up puts the last check at 24 ms, just after the deadline of 23.5 ms.
    // Rounded down, it would come at 23 ms and find the deadline still ahead.
    executor.advance(0.004);
    EXPECT_EQ(waiting.value(), Outcome::timedOut);
    EXPECT_FALSE(observation->isWaiting());
    observation->cancel();
}

using Reason = RegistryApplicationActivation::SpaceSafetyReason;
using Spaces = std::set<std::uint64_t>;

TEST(RegistryApplicationActivationSpaceSafetyTests, FirstRuleThatAppliesGivesTheReason) {
    struct Case {
        // No value means that the target was not found, while an empty set means that its desktops
        // are unknown. The two give different reasons.
        std::optional<Spaces> target;
        // One set for each other window of the process; an empty set makes that window's desktops
        // unknown.
        std::vector<Spaces> others;
        Spaces current;
        bool transitioning;
        Reason expected;
    };
    // The target must share exactly one desktop with the current ones. {1, 2} and {2, 5} share 2,
    // so another window on {2} is fine and one on {3} is not. {1, 2} against {1, 2} shares two and
    // is ambiguous, and {3} against {1, 2} shares none. The last two rows show that a running
    // transition outranks every other reason, even a missing target.
    const std::vector<Case> cases{
        {Spaces{1, 2}, {{2}}, {2, 5}, false, Reason::safe},
        {Spaces{1, 2}, {{3}}, {2, 5}, false, Reason::otherWindowOnDifferentDesktop},
        {Spaces{1, 2}, {{2, 3}, {}}, {2, 5}, false, Reason::otherWindowSpacesUnknown},
        {Spaces{1, 2}, {}, {2, 5}, false, Reason::safe},
        {Spaces{1, 2}, {}, {1, 2}, false, Reason::targetAmbiguous},
        {Spaces{3}, {}, {1, 2}, false, Reason::targetNotVisible},
        {Spaces{1}, {}, {}, false, Reason::currentSpacesUnknown},
        {Spaces{}, {}, {1}, false, Reason::targetSpacesUnknown},
        {std::nullopt, {}, {1}, false, Reason::targetMissing},
        {Spaces{1}, {{1}}, {1}, true, Reason::transitioning},
        {std::nullopt, {{}}, {}, true, Reason::transitioning},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        EXPECT_EQ(RegistryApplicationActivation::spaceSafetyReason(c.target, c.others, c.current, c.transitioning),
                  c.expected)
            << "case " << index;
    }
    EXPECT_EQ(toString(Reason::otherWindowOnDifferentDesktop), "otherWindowOnDifferentDesktop");
    EXPECT_EQ(parseEnum<Decision>("budgetUsed"), Decision::budgetUsed);
    // Parsing respects case, so a capital first letter matches no outcome.
    EXPECT_FALSE(parseEnum<Outcome>("TimedOut"));
}

// The node identifier is what a target is matched by; the native number serves the trace layout.
WindowRegistryWindow registryWindow(std::int32_t pid, std::uint64_t node, std::optional<std::int64_t> number,
                                    Spaces spaces) {
    WindowRegistryWindow window;
    window.nodeID = WindowNodeID{Uuid::fromInteger(node)};
    window.processInstanceID.processIdentifier = pid;
    window.nativeWindowNumber = number;
    window.spaceIDs = std::move(spaces);
    return window;
}

TEST(RegistryApplicationActivationSpaceSafetyTests, SnapshotGivesTheTargetAndTheProcessOtherWindows) {
    WindowRegistrySnapshot snapshot;
    snapshot.currentSpaceIDs = {2, 5};
    // The middle window is on desktop 3, which is not current, but it belongs to another process
    // and so must not affect the result.
    snapshot.windows = {registryWindow(targetPid, 1, 12, {1, 2}), registryWindow(targetPid + 1, 2, 13, {3}),
                        registryWindow(targetPid, 3, 7, {2})};
    WindowIdentity target;
    target.processIdentifier = targetPid;
    target.nodeID = WindowNodeID{Uuid::fromInteger(1)};
    EXPECT_EQ(RegistryApplicationActivation::spaceSafetyReason(target, snapshot, false), Reason::safe);
    // The same desktop 3, now for a window of the target's own process, changes the answer: the
    // desktop shared by target and current ones is 2.
    snapshot.windows.push_back(registryWindow(targetPid, 4, 8, {3}));
    EXPECT_EQ(RegistryApplicationActivation::spaceSafetyReason(target, snapshot, false),
              Reason::otherWindowOnDifferentDesktop);
    EXPECT_EQ(RegistryApplicationActivation::spaceSafetyReason(target, snapshot, true), Reason::transitioning);
    // A target without a node identifier matches no window.
    target.nodeID.reset();
    EXPECT_EQ(RegistryApplicationActivation::spaceSafetyReason(target, snapshot, false), Reason::targetMissing);
}

TEST(RegistryApplicationActivationSpaceSafetyTests, TraceLayoutListsTheProcessWindowsByNumber) {
    WindowRegistrySnapshot snapshot;
    snapshot.currentSpaceIDs = {3};
    snapshot.windows = {registryWindow(targetPid, 1, 12, {3, 1}), registryWindow(targetPid + 1, 2, 5, {3}),
                        registryWindow(targetPid, 3, 7, {3})};
    auto trace = RegistryApplicationActivation::spaceSafetyTraceLayout(targetPid, snapshot, 20);
    // The layout holds the current desktops, then number:desktops for each window, then the window
    // count. Window 7 comes before 12, desktops {3, 1} are written as 1,3, and the other process's
    // window is left out.
    EXPECT_EQ(trace, (RegistryApplicationActivation::SpaceSafetyTraceLayout{"3", "7:3;12:1,3", 2}));

    // Desktops are sorted as numbers, giving 2,10; sorted as text, 10 would come first.
    snapshot.currentSpaceIDs = {10, 2};
    snapshot.windows.push_back(registryWindow(targetPid, 4, std::nullopt, {}));
    // The limit of 2 shortens the list but not the count, which stays at 3. The window without a
    // number is written as -1 and sorts first, so window 12 is the one cut off.
    trace = RegistryApplicationActivation::spaceSafetyTraceLayout(targetPid, snapshot, 2);
    EXPECT_EQ(trace, (RegistryApplicationActivation::SpaceSafetyTraceLayout{"2,10", "-1:;7:3", 3}));
}

}  // namespace
