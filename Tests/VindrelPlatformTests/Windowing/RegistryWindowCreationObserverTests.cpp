/*
 * Checks a window-creation observer that is given process lists through reconcile and keeps one
 * subscription per pid, sending a hint for each installation that succeeds and for each window a
 * watched process opens. The scripted fixture swaps in a fake installation on a manual executor,
 * so a test can stop between start and answer. The native fixture runs the Accessibility path on a
 * simulated desktop and reads its call log. In both, reconcile only begins the work, and the
 * executor or the world must run before results are checked. The callback count belongs to the
 * class, not to an instance, so it sums over every observer alive in the process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowCreationObserver.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

using Observer = RegistryWindowCreationObserver;
using Process = Observer::Process;

// An installation that takes a tenth of a second and answers even when it was cancelled meanwhile, as a
// late answer would.
struct FakeInstalls {
    int started = 0;
    int cleanups = 0;
    std::set<std::int32_t> failing;
    // Every handler handed to an installation, per pid, oldest first.
    std::map<std::int32_t, std::vector<std::function<void()>>> handlers;
};

// The parameters are taken by value because the coroutine is still suspended after its caller has
// returned; references to temporaries would dangle by the time the sleep ends.
Task<Observer::SubscriptionRef> fakeInstall(std::shared_ptr<FakeInstalls> fake, std::int32_t pid,
                                            std::function<void()> changed) {
    // Counting and recording come before the sleep, so an installation that is dropped while
    // waiting still shows as started and its handler can still be called.
    ++fake->started;
    fake->handlers[pid].push_back(changed);
    co_await sleepFor(0.1);
    // The set is read after the sleep, so what counts is its content when the answer is due. A
    // null answer creates no subscription, which is why a failure adds nothing to cleanups.
    if (fake->failing.contains(pid)) co_return nullptr;
    co_return std::make_shared<Observer::Subscription>([fake] { ++fake->cleanups; });
}

struct ScriptedCreationObserverTests : ::testing::Test {
    ManualExecutor executor;
    // Members are built in declaration order and destroyed in reverse. The executor, the fake and
    // the counter must stand above the observer, whose callbacks use them.
    std::shared_ptr<FakeInstalls> fake = std::make_shared<FakeInstalls>();
    int hints = 0;
    std::shared_ptr<Observer> observer = Observer::make(
        executor, [fake = fake](std::int32_t pid, std::function<void()> changed) { return fakeInstall(fake, pid, changed); },
        [this] { ++hints; });

    // The pid and the launch date together make up a process here. Two calls with the default date
    // give the same process, while another date for the same pid stands for a relaunch.
    static Process process(std::int32_t pid, double launched = 100) { return Process{pid, Date{launched}}; }
    // Advances by exactly the time fakeInstall sleeps, so every installation started before the
    // call has answered when it returns.
    void finishInstallations() { executor.advance(0.1); }
};

struct NativeCreationObserverTests : ::testing::Test {
    SimulatedWorld world;
    SimulatedDesktop& desktop = world.desktop();
    int hints = 0;
    std::shared_ptr<Observer> observer = makeObserver(world, hints);

    // Static, with the world and the counter passed in, so a test can put further observers on the
    // same or another world. The counter is captured by reference and has to outlive the observer.
    static std::shared_ptr<Observer> makeObserver(SimulatedWorld& in, int& counter) {
        return Observer::make(in.executor(), in.interfaces().accessibility,
                              in.axExecutor("Vindrel.AXCreationSubscriptions"), [&counter] { ++counter; });
    }
    // The launch date is read back from the workspace rather than made up, so the process passed
    // to reconcile matches what the desktop reports. A pid the workspace doesn't list yields a
    // process without a date.
    static Process launch(SimulatedWorld& in, std::int32_t pid) {
        SimulatedDesktop::Process process;
        process.pid = pid;
        process.bundleIdentifier = "org.example.App" + std::to_string(pid);
        process.localizedName = "App";
        in.desktop().launch(process);
        for (const auto& running : in.interfaces().workspace->runningApplications())
            if (running.processIdentifier == pid) return Process{pid, running.launchDate};
        return Process{pid, std::nullopt};
    }
    static void openWindow(SimulatedWorld& in, std::int32_t pid) {
        SimulatedDesktop::Window window;
        window.pid = pid;
        in.desktop().openWindow(window);
        // Settling here lets the notification travel all the way to the hint, so callers can
        // compare counters right after the call.
        in.settle();
    }
    std::size_t logged(const std::string& prefix) const {
        const auto log = world.log();
        return static_cast<std::size_t>(
            std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
    }
};

}  // namespace

TEST_F(ScriptedCreationObserverTests, OneHintPerSuccessfulInstallationAndNothingForTheSameListAgain) {
    observer->reconcile({process(10), process(20)});
    // The entry exists as soon as reconcile returns, before the executor has run anything.
    EXPECT_EQ(observer->entryState(10), Observer::EntryState::installing);
    finishInstallations();
    EXPECT_EQ(hints, 2);
    EXPECT_EQ(observer->entryState(10), Observer::EntryState::installed);

    observer->reconcile({process(10), process(20)});
    finishInstallations();
    EXPECT_EQ(fake->started, 2);
    EXPECT_EQ(hints, 2);
    EXPECT_EQ(fake->cleanups, 0);
}

TEST_F(ScriptedCreationObserverTests, ARepeatedPidCountsByItsLaterProcess) {
    // With the date 200 kept for pid 10, the second list below is no change and started stays 1.
    // Had the date 100 been kept, that list would be a relaunch and started would reach 2.
    observer->reconcile({process(10, 100), process(10, 200)});
    finishInstallations();
    observer->reconcile({process(10, 200)});
    finishInstallations();
    EXPECT_EQ(fake->started, 1);
    EXPECT_EQ(hints, 1);
}

TEST_F(ScriptedCreationObserverTests, ARelaunchIsTornDownAndInstalledAgainInOneReconcile) {
    observer->reconcile({process(10, 100)});
    finishInstallations();
    observer->reconcile({process(10, 200)});
    // The old subscription is cleaned up inside reconcile itself, before the executor runs and
    // before the replacement has answered.
    EXPECT_EQ(fake->cleanups, 1);
    EXPECT_EQ(observer->entryState(10), Observer::EntryState::installing);
    finishInstallations();
    EXPECT_EQ(fake->started, 2);
    EXPECT_EQ(hints, 2);
    // A launch date that appears where there was none is another process too.
    observer->reconcile({Process{10, std::nullopt}});
    finishInstallations();
    EXPECT_EQ(fake->started, 3);
}

TEST_F(ScriptedCreationObserverTests, RemovalDuringInstallationCleansTheLateResultUpWithoutAHint) {
    observer->reconcile({process(10)});
    // Starts the installation and leaves it in its sleep, so that the removal meets one already in
    // flight.
    executor.runUntilIdle();
    observer->reconcile({});
    EXPECT_EQ(observer->entryCount(), 0u);
    finishInstallations();
    EXPECT_EQ(fake->started, 1);
    // The removed entry can't own the late subscription any more, so it has to be cleaned up on
    // arrival or it would leak.
    EXPECT_EQ(fake->cleanups, 1);
    EXPECT_EQ(hints, 0);
    EXPECT_EQ(observer->entryCount(), 0u);
}

TEST_F(ScriptedCreationObserverTests, AFailedInstallationLeavesNoEntryAndTheNextReconcileRetries) {
    fake->failing.insert(10);
    observer->reconcile({process(10)});
    finishInstallations();
    // A failed entry is erased rather than kept in a failed state. That is what makes the same
    // list count as new work at the next reconcile.
    EXPECT_EQ(observer->entryState(10), std::nullopt);
    EXPECT_EQ(hints, 0);

    fake->failing.clear();
    observer->reconcile({process(10)});
    finishInstallations();
    EXPECT_EQ(fake->started, 2);
    EXPECT_EQ(observer->entryState(10), Observer::EntryState::installed);
    EXPECT_EQ(hints, 1);
}

TEST_F(ScriptedCreationObserverTests, AHandlerOfAnEarlierGenerationSendsNothing) {
    observer->reconcile({process(10, 100)});
    finishInstallations();
    observer->reconcile({process(10, 200)});
    finishInstallations();
    ASSERT_EQ(fake->handlers[10].size(), 2u);
    // The two installations have already raised the counter to 2; starting from zero leaves only
    // the hints of the direct handler calls.
    hints = 0;
    fake->handlers[10][0]();
    EXPECT_EQ(hints, 0);
    fake->handlers[10][1]();
    EXPECT_EQ(hints, 1);
    // Nor does any handler once its process is no longer watched, or the observer is gone.
    observer->stop();
    fake->handlers[10][1]();
    observer.reset();
    fake->handlers[10][1]();
    EXPECT_EQ(hints, 1);
}

TEST_F(NativeCreationObserverTests, AWindowOfAWatchedProcessSendsAHint) {
    const Process editor = launch(world, 10);
    launch(world, 20);
    observer->reconcile({editor});
    world.settle();
    // This first hint comes from the installation, not from a window. Each window check below
    // therefore counts from 1.
    EXPECT_EQ(hints, 1);
    EXPECT_EQ(Observer::callbackCount(), 1u);
    EXPECT_EQ(logged("addObserverNotification"), 1u);
    EXPECT_EQ(logged("addObserverToRunLoop"), 1u);

    openWindow(world, 10);
    EXPECT_EQ(hints, 2);
    // Process 20 runs on the same desktop but was never in the list, so its window must not raise
    // the counter.
    openWindow(world, 20);
    EXPECT_EQ(hints, 2);

    observer->reconcile({});
    EXPECT_EQ(Observer::callbackCount(), 0u);
    EXPECT_EQ(logged("removeObserverFromRunLoop"), 1u);
    EXPECT_EQ(logged("releaseObserver"), 1u);
    openWindow(world, 10);
    EXPECT_EQ(hints, 2);
}

TEST_F(NativeCreationObserverTests, AnObserverThatCannotBeMadeOrRegisteredIsReleasedAndRetried) {
    const Process editor = launch(world, 10);
    SimulatedFault refusal;
    refusal.call = "addObserverNotification";
    refusal.error = AXErrorCode::cannotComplete;
    // The fault covers a single call: the first registration is refused and the retry further down
    // goes through.
    refusal.times = 1;
    desktop.addFault(refusal);
    observer->reconcile({editor});
    world.settle();
    EXPECT_EQ(observer->entryState(10), std::nullopt);
    // The observer had already been created when its notification was refused, so the failure path
    // has to release it.
    EXPECT_EQ(logged("releaseObserver"), 1u);
    EXPECT_EQ(hints, 0);

    observer->reconcile({editor});
    world.settle();
    EXPECT_EQ(observer->entryState(10), Observer::EntryState::installed);
    EXPECT_EQ(hints, 1);

    // A process that is gone cannot be observed at all.
    observer->reconcile({editor, Process{99, Date{1}}});
    world.settle();
    EXPECT_EQ(observer->entryState(99), std::nullopt);
    // The one callback belongs to pid 10. The failed attempt for pid 99 left none behind and did
    // not disturb the installed entry.
    EXPECT_EQ(Observer::callbackCount(), 1u);
}

TEST_F(NativeCreationObserverTests, StopWithInstallationsInFlightLeavesNoHandlers) {
    const Process first = launch(world, 10);
    const Process second = launch(world, 20);
    observer->reconcile({first, second});
    // The order matters: the main executor first hands the work to the Accessibility queue, that
    // queue then creates the observers, and stop comes before the main executor can take their
    // answers.
    world.executor().runUntilIdle();
    // Both observers are made; their answers have not reached the main thread yet.
    world.axExecutor("Vindrel.AXCreationSubscriptions").runReady();
    EXPECT_EQ(logged("createObserver"), 2u);
    observer->stop();
    world.settle();
    EXPECT_EQ(logged("releaseObserver"), 2u);
    // Attaching to the run loop would happen only after an answer is accepted. Both answers arrive
    // after stop, so they are released without being attached.
    EXPECT_EQ(logged("addObserverToRunLoop"), 0u);
    EXPECT_EQ(Observer::callbackCount(), 0u);
    EXPECT_EQ(observer->entryCount(), 0u);
    EXPECT_EQ(hints, 0);
    EXPECT_EQ(world.axExecutor("Vindrel.AXCreationSubscriptions").unfinishedCount(), 0u);

    // Stopped, it can be reconciled again.
    observer->reconcile({first});
    world.settle();
    EXPECT_EQ(hints, 1);
}

TEST_F(NativeCreationObserverTests, TwoObserversCleanUpOnlyTheirOwnHandlers) {
    // A second desktop numbers its observers from 1 too; the handlers must still never meet.
    SimulatedWorld otherWorld;
    int otherHints = 0;
    auto other = makeObserver(otherWorld, otherHints);
    int sameWorldHints = 0;
    auto sameWorld = makeObserver(world, sameWorldHints);

    const Process editor = launch(world, 10);
    const Process otherEditor = launch(otherWorld, 10);
    observer->reconcile({editor});
    sameWorld->reconcile({editor});
    other->reconcile({otherEditor});
    world.settle();
    otherWorld.settle();
    EXPECT_EQ(Observer::callbackCount(), 3u);

    observer->stop();
    // Three callbacks minus the stopped one. The second observer on the same world watches the
    // same pid and must keep its own.
    EXPECT_EQ(Observer::callbackCount(), 2u);
    openWindow(world, 10);
    openWindow(otherWorld, 10);
    // The stopped observer keeps only its installation hint. The other two have one from the
    // installation and one from the window, which makes 2 each.
    EXPECT_EQ(hints, 1);
    EXPECT_EQ(sameWorldHints, 2);
    EXPECT_EQ(otherHints, 2);

    // Destruction without a call to stop must remove the handlers too, taking the count from 2 to
    // 0.
    other.reset();
    sameWorld.reset();
    EXPECT_EQ(Observer::callbackCount(), 0u);
}
