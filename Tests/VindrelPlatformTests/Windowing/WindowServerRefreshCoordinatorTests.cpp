/*
 * Checks how the coordinator debounces, queues, batches and drops window-server reads, and which
 * thread its blocking calls use. Most tests run a harness on simulated time: reads go to a worker
 * stepped by hand, a recording client notes the calls, and the callbacks append to a second list,
 * so two lists of timed strings describe a run. Some tests also attach a diagnostic recording or
 * capture the log to see the stages of a read. The last test swaps the simulation for a real event
 * loop and a real worker thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"
#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/Windowing/WindowServerRefreshCoordinator.hpp"

using namespace vindrel;
using test_support::SimulatedDesktop;
using test_support::SimulatedFault;
using test_support::SimulatedWorld;

namespace {

// The coordinator is given a pointer to its switches, so they live at namespace scope and outlast
// the harnesses.
const RegistryActivationTraceSwitches tracingOff{};
const RegistryActivationTraceSwitches tracingOn{true, false, false};

// Joins in the given order without sorting, for example "3,5,9", so the expected strings also
// check the order of a batch.
std::string numbers(const std::vector<std::uint32_t>& windowIDs) {
    std::string text;
    for (auto windowID : windowIDs) text += (text.empty() ? "" : ",") + std::to_string(windowID);
    return text;
}

// The client of the simulated desktop, noting each blocking call with its time; it can also fail with an error
// that is not the window server's.
class RecordingClient final : public WindowServerProviding {
public:
    RecordingClient(std::shared_ptr<WindowServerProviding> inner, std::function<std::string()> now)
        : inner_(std::move(inner)), now_(std::move(now)) {}

    // Scripts turn this on midway. The exception is deliberately not a WindowServerClientError, to
    // show what the coordinator makes of a foreign one.
    bool throwsForeignError = false;
    std::vector<std::string> calls;

    int resolvedSymbolCount() const override { return inner_->resolvedSymbolCount(); }
    std::optional<int> eventProfileMajorVersion() const override { return inner_->eventProfileMajorVersion(); }
    bool requiresCompatibilityProbe() const override { return inner_->requiresCompatibilityProbe(); }
    void start(WindowServerEventHandler events) override { inner_->start(std::move(events)); }
    void subscribe(const std::set<std::uint32_t>& windowIDs) override { inner_->subscribe(windowIDs); }
    WindowServerInventory inventory() override {
        // Noted before anything can throw, so calls that fail are listed as well.
        calls.push_back("inventory " + now_());
        if (throwsForeignError) throw std::runtime_error("not the window server's");
        return inner_->inventory();
    }
    std::vector<WindowServerRawWindow> query(const std::vector<std::uint32_t>& windowIDs) override {
        calls.push_back("query " + numbers(windowIDs) + " " + now_());
        if (throwsForeignError) throw std::runtime_error("not the window server's");
        return inner_->query(windowIDs);
    }

private:
    std::shared_ptr<WindowServerProviding> inner_;
    std::function<std::string()> now_;
};

std::string describe(const WindowServerClientError& error) { return "failed " + error.description(); }

// A failure reads the same here as in an inventory line, and a success lists the windows in the
// order the client returned them.
std::string describe(const WindowServerQueryResult& result) {
    if (!result) return describe(result.error());
    std::vector<std::uint32_t> windowIDs;
    for (const auto& window : result.value()) windowIDs.push_back(window.windowID);
    return "windows=" + numbers(windowIDs);
}

// Windows 3, 5, 7 and 9 on the simulated desktop; the coordinator's worker is stepped by the test.
struct RefreshHarness {
    // Declared first and so destroyed last: the coordinator below holds a pointer to this world's
    // executor, and the client uses its clock.
    SimulatedWorld world;
    const TimeInterval start = world.clock().now();
    std::shared_ptr<SerialWorker> worker =
        std::make_shared<SerialWorker>("Vindrel.WindowServerInventory", SerialWorker::Mode::manual);
    std::shared_ptr<RecordingClient> client;
    std::vector<std::string> delivered;
    std::shared_ptr<WindowServerRefreshCoordinator> coordinator;

    // The address of the argument is handed on to the coordinator, so a caller must pass switches
    // that outlive the harness.
    explicit RefreshHarness(const RegistryActivationTraceSwitches& switches = tracingOff) {
        SimulatedDesktop::Process process;
        process.pid = 10;
        process.bundleIdentifier = "org.example.Editor";
        world.desktop().launch(process);
        for (std::uint32_t number : {3u, 5u, 7u, 9u}) {
            SimulatedDesktop::Window window;
            window.number = number;
            window.pid = 10;
            world.desktop().openWindow(window);
        }
        auto loader = world.interfaces().windowServerLoader;
        // The recorder wraps the real WindowServerClient running on the simulated loader, so the
        // client's own error handling is part of what these tests exercise.
        client = std::make_shared<RecordingClient>(
            std::make_shared<WindowServerClient>(*loader, WindowServerClient::Options{}, world.clock()),
            [this] { return now(); });
        WindowServerRefreshCoordinator::Callbacks callbacks;
        // The callbacks capture this harness by address, so it must not be copied or moved once it
        // is built.
        callbacks.inventoryWillStart = [this] { delivered.push_back("willStart " + now()); };
        callbacks.inventoryCompleted = [this](const WindowServerInventoryResult& result, const std::string& reason) {
            delivered.push_back("inventory " + reason + " " + (result ? "ok" : describe(result.error())) + " " + now());
        };
        callbacks.targetCompleted = [this](const WindowServerQueryResult& result, std::uint32_t windowID,
                                           const std::string& reason) {
            delivered.push_back("target " + std::to_string(windowID) + " " + reason + " " + describe(result) + " " +
                                now());
        };
        callbacks.stateCompleted = [this](const WindowServerQueryResult& result,
                                          const std::map<std::uint32_t, WindowNodeID>& targets) {
            // The map iterates in ascending window number, so the targets appear sorted whatever
            // the order of the requests.
            std::vector<std::uint32_t> windowIDs;
            for (const auto& [windowID, node] : targets) windowIDs.push_back(windowID);
            delivered.push_back("state targets=" + numbers(windowIDs) + " " + describe(result) + " " + now());
        };
        coordinator = WindowServerRefreshCoordinator::make(std::move(callbacks), {&world.executor(), worker, &switches});
        coordinator->setClient(client);
    }

    // Time since the harness was built, rounded to whole milliseconds so that sums such as 0.01 +
    // 0.05 print as "+60ms" despite floating-point error.
    std::string now() { return "+" + std::to_string(std::lround((world.clock().now() - start) * 1000)) + "ms"; }

    // While true, the worker answers at once at every moment; while false, only when the test calls answer().
    bool promptWorker = true;

    void settle() {
        // An answer taken by the main thread can hand the worker another read, so both sides take
        // turns until the worker had nothing to run. With promptWorker false the worker is left
        // alone and the main side settles once.
        for (;;) {
            world.settle();
            if (!promptWorker || worker->runPending() == 0) return;
        }
    }
    // Lets the worker answer everything handed to it so far, and the main thread take the answers.
    void answer() {
        // Settling first lets the main thread hand over what it has just been asked for; otherwise
        // those reads would miss this round. With promptWorker false, reads started by the
        // resulting callbacks wait for the next answer(), which is why several scripts call it
        // more than once.
        world.settle();
        worker->runPending();
        settle();
    }
    // Moves time forward, settling at every moment something falls due.
    void advance(TimeInterval seconds) {
        ManualExecutor& executor = world.executor();
        const TimeInterval target = world.clock().now() + seconds;
        settle();
        // Stops at each due moment instead of jumping to the target. A 50 ms debounce inside
        // advance(1) is thus read at its own time and not stamped with the end of the second.
        // Timers that fall due while settling are picked up too, because the next due time is
        // asked for again each round.
        while (auto next = executor.nextDueTime()) {
            if (*next > target) break;
            // The lower bound of zero keeps a timer that is already overdue from giving a negative
            // step.
            executor.advance(std::max<TimeInterval>(*next - world.clock().now(), 0));
            settle();
        }
        executor.advance(std::max<TimeInterval>(target - world.clock().now(), 0));
        settle();
    }
};

struct ScriptCase {
    std::string name;
    std::function<void(RefreshHarness&)> script;
    // What reached the client, in order, stamped with the time the worker ran it.
    std::vector<std::string> calls;
    // What the callbacks reported, in order. A read that was dropped late can be in calls and
    // still be missing here.
    std::vector<std::string> delivered;
};

struct RefreshCoordinatorTest : ::testing::Test, RefreshHarness {};

// Holds the coordinator by value, so it stays alive for as long as the query is awaited.
Task<std::optional<WindowServerQueryResult>> activationQuery(std::shared_ptr<WindowServerRefreshCoordinator> coordinator,
                                                             std::uint32_t windowID) {
    auto result = co_await coordinator->queryActivationTarget(windowID);
    co_return result;
}

}  // namespace

TEST(WindowServerRefreshCoordinatorTests, ReadsAreDebouncedQueuedBatchedAndDroppedWhenStale) {
    using T = RefreshHarness;
    const std::vector<ScriptCase> cases{
        {"two requests 10 ms apart give one inventory 50 ms after the second, with its reason",
         [](T& t) {
             t.coordinator->requestInventory(0.05, "first");
             t.advance(0.01);
             // Restarts the 50 ms wait at 10 ms, hence the single read at 60 ms. The first reason
             // is lost with its timer.
             t.coordinator->requestInventory(0.05, "second");
             t.advance(1);
         },
         {"inventory +60ms"},
         {"willStart +60ms", "inventory second ok +60ms"}},
        {"requests during an inventory give one follow-up with the newest reason, right after the callback",
         [](T& t) {
             // With the worker held back, the first inventory stays in flight while more requests
             // arrive. It announces its start at 0 ms but reaches the client at 30 ms, when the
             // worker is stepped.
             t.promptWorker = false;
             t.coordinator->requestInventory(0, "running");
             t.advance(0.01);
             t.coordinator->requestInventory(0, "older");
             t.advance(0.01);
             t.coordinator->requestInventory(0, "newest");
             t.advance(0.01);
             t.answer();
             // The first answer() ends the running inventory, whose callback is followed by the
             // start of the queued one; this second answer() lets that one run.
             t.answer();
             t.advance(1);
             // Finds nothing left to do. Had "older" kept a place of its own, a third inventory
             // would appear in both lists.
             t.answer();
         },
         {"inventory +30ms", "inventory +30ms"},
         {"willStart +0ms", "inventory running ok +30ms", "willStart +30ms", "inventory newest ok +30ms"}},
        {"a source inventory absorbs the queued reason",
         [](T& t) {
             t.promptWorker = false;
             t.coordinator->requestInventory(0, "running");
             // Moves no time but settles, so the first inventory is under way before the next
             // request comes.
             t.advance(0);
             t.coordinator->requestInventory(0, "queued");
             t.advance(0.01);
             // Takes over the follow-up already queued instead of adding another, so the follow-up
             // is delivered with the source request's fixed reason and "queued" does not appear.
             t.coordinator->requestSourceInventory();
             t.answer();
             t.answer();
             t.advance(1);
             t.answer();
         },
         {"inventory +10ms", "inventory +10ms"},
         {"willStart +0ms", "inventory running ok +10ms", "willStart +10ms",
          "inventory switcher-source-context ok +10ms"}},
        {"a source inventory absorbs a pending debounce",
         [](T& t) {
             t.coordinator->requestInventory(0.05, "debouncing");
             // Starts at once and cancels the 50 ms timer. If the timer survived, a second
             // inventory would follow at 50 ms, within the second that is advanced below.
             t.coordinator->requestSourceInventory();
             t.advance(1);
         },
         {"inventory +0ms"},
         {"willStart +0ms", "inventory switcher-source-context ok +0ms"}},
        {"two source requests during an inventory coalesce into one",
         [](T& t) {
             t.promptWorker = false;
             t.coordinator->requestInventory(0, "running");
             t.advance(0);
             t.coordinator->requestSourceInventory();
             // Joins the source request that is already waiting, so one follow-up serves both.
             t.coordinator->requestSourceInventory();
             t.answer();
             t.answer();
             t.advance(1);
             t.answer();
         },
         {"inventory +0ms", "inventory +0ms"},
         {"willStart +0ms", "inventory running ok +0ms", "willStart +0ms",
          "inventory switcher-source-context ok +0ms"}},
        {"a second target request supersedes the first; other windows run side by side",
         [](T& t) {
             t.promptWorker = false;
             t.coordinator->requestTarget(7, "created");
             t.coordinator->requestTarget(3, "moved");
             t.advance(0.01);
             // The earlier read for 7 is still waiting in the worker and is dropped before it
             // reaches the client. The new one lines up behind the read for 3, which gives the
             // order 3, 7 although 7 was asked for first.
             t.coordinator->requestTarget(7, "retitled");
             t.answer();
             t.advance(1);
             t.answer();
         },
         {"query 3 +10ms", "query 7 +10ms"},
         {"target 3 moved windows=3 +10ms", "target 7 retitled windows=7 +10ms"}},
        {"a forgotten window's query and state are dropped",
         [](T& t) {
             t.coordinator->requestTarget(7, "created");
             t.coordinator->requestState(7, WindowNodeID{});
             t.coordinator->requestState(5, WindowNodeID{});
             // Drops both the target read and the pending state entry for 7. The entry for 5 keeps
             // its place and goes out alone when the 60 ms are over.
             t.coordinator->forgetWindow(7);
             t.advance(1);
         },
         {"query 5 +60ms"},
         {"state targets=5 windows=5 +60ms"}},
        {"state requests for 9, 3 and 5 give one sorted batch 60 ms after the last",
         [](T& t) {
             t.coordinator->requestState(9, WindowNodeID{});
             t.advance(0.02);
             t.coordinator->requestState(3, WindowNodeID{});
             t.advance(0.02);
             // Each request restarts the 60 ms wait, so the batch leaves at 20 + 20 + 60 = 100 ms.
             t.coordinator->requestState(5, WindowNodeID{});
             t.advance(1);
         },
         {"query 3,5,9 +100ms"},
         {"state targets=3,5,9 windows=3,5,9 +100ms"}},
        {"a state request during a batch goes out 60 ms after that batch's callback",
         [](T& t) {
             t.promptWorker = false;
             t.coordinator->requestState(3, WindowNodeID{});
             t.advance(0.1);
             // The first batch left at 60 ms and is unanswered at this point. Counted from this
             // request the next would be due at 160 ms, but the wait begins with the first batch's
             // callback at 300 ms, so the read comes at 360 ms.
             t.coordinator->requestState(5, WindowNodeID{});
             t.advance(0.2);
             t.answer();
             t.promptWorker = true;
             t.advance(1);
         },
         {"query 3 +300ms", "query 5 +360ms"},
         {"state targets=3 windows=3 +300ms", "state targets=5 windows=5 +360ms"}},
        {"stop() during an inventory drops its callback and everything queued; later requests are ignored",
         [](T& t) {
             t.promptWorker = false;
             t.coordinator->requestInventory(0, "running");
             t.advance(0);
             t.coordinator->requestInventory(0, "queued");
             t.coordinator->requestSourceInventory();
             t.coordinator->requestTarget(7, "created");
             t.coordinator->requestState(3, WindowNodeID{});
             t.advance(0.01);
             // The inventory already handed over has not been run, and stopping keeps it from the
             // client altogether, so calls stays empty. Its willStart was delivered before the
             // stop and remains.
             t.coordinator->stop();
             t.coordinator->requestInventory(0, "after");
             t.coordinator->requestState(5, WindowNodeID{});
             t.answer();
             t.advance(1);
             t.answer();
         },
         {},
         {"willStart +0ms"}},
        {"an answer that arrives after stop() is dropped; the new client's is delivered",
         [](T& t) {
             t.promptWorker = false;
             t.coordinator->requestInventory(0, "old");
             t.advance(0);
             // Steps the worker directly instead of using answer(), which would also settle the
             // main thread. The read is therefore done, but its answer is still on the way when
             // stop() comes.
             t.worker->runPending();
             t.coordinator->stop();
             // The same client object is set again, so the coordinator cannot tell the late answer
             // apart by its client; the answer has to be recognised as belonging to the time
             // before the stop.
             t.coordinator->setClient(t.client);
             t.coordinator->requestInventory(0, "new");
             t.answer();
             t.advance(1);
             t.answer();
         },
         {"inventory +0ms", "inventory +0ms"},
         {"willStart +0ms", "willStart +0ms", "inventory new ok +0ms"}},
        {"window-server errors reach the callbacks; other errors become the kind's failure",
         [](T& t) {
             SimulatedFault fault;
             fault.call = "copyManagedDisplaySpaces";
             fault.error = -1;
             // The fault is spent on the first inventory, so the failures after it come from the
             // foreign error alone.
             fault.times = 1;
             t.world.desktop().addFault(fault);
             t.coordinator->requestInventory(0, "bent");
             t.advance(0);
             // A std::runtime_error says nothing about the kind of read, so the coordinator
             // reports inventoryFailed for the inventory and queryFailed for the target. The
             // target's read runs first although it was requested second, and both lists fix that
             // order.
             t.client->throwsForeignError = true;
             t.coordinator->requestInventory(0, "foreign");
             t.coordinator->requestTarget(7, "foreign");
             t.advance(0);
         },
         {"inventory +0ms", "query 7 +0ms", "inventory +0ms"},
         {"willStart +0ms", "inventory bent failed inventoryFailed +0ms", "willStart +0ms",
          "target 7 foreign failed queryFailed +0ms", "inventory foreign failed inventoryFailed +0ms"}},
    };
    for (const auto& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        // A fresh harness per case restarts the clock at +0ms and keeps faults and queued reads
        // from leaking into the next case.
        RefreshHarness fixture;
        scenario.script(fixture);
        EXPECT_EQ(fixture.client->calls, scenario.calls);
        EXPECT_EQ(fixture.delivered, scenario.delivered);
    }
}

TEST_F(RefreshCoordinatorTest, TheActivationQueryIsAwaitedAndGivesNoneWithoutAClientOrAfterStop) {
    auto answered = spawn(world.executor(), activationQuery(coordinator, 7));
    advance(0);
    ASSERT_TRUE(answered.isFinished());
    // There are two layers of optional: the outer tells whether the task has a value, the inner
    // whether the coordinator had an answer to give.
    const auto result = *answered.value();
    ASSERT_TRUE(result);
    EXPECT_EQ(describe(*result), "windows=7");

    promptWorker = false;
    auto stopped = spawn(world.executor(), activationQuery(coordinator, 7));
    advance(0);
    // The read is in the worker's hands but has not run. The waiting task must still finish, with
    // no result, and not stay suspended because its coordinator stopped.
    coordinator->stop();
    answer();
    ASSERT_TRUE(stopped.isFinished());
    EXPECT_EQ(*stopped.value(), std::nullopt);

    // Without a client the answer comes at once, without a read.
    auto withoutClient = spawn(world.executor(), activationQuery(coordinator, 7));
    // Only the main side is settled and the worker is not stepped, so finishing here shows that no
    // read was needed.
    world.settle();
    ASSERT_TRUE(withoutClient.isFinished());
    EXPECT_EQ(*withoutClient.value(), std::nullopt);
    // The read handed over before stop() still ran; its answer was dropped.
    EXPECT_EQ(client->calls, (std::vector<std::string>{"query 7 +0ms", "query 7 +0ms"}));
}

namespace {

// A recording attached to the process-wide window-query hub for one test.
struct AttachedRecording {
    std::shared_ptr<ConcurrentDiagnosticSession> session = std::make_shared<ConcurrentDiagnosticSession>(
        Date{}, SystemClock::shared().now(), DiagnosticRecordingLimits(60, 10000, 4194304));
    // The hub is shared by the whole process, so the destructor must detach the session or later
    // tests would write into it.
    AttachedRecording() { WindowQueryDiagnostics::shared().setSession(session); }
    ~AttachedRecording() { WindowQueryDiagnostics::shared().clearSession(session); }

    // Stops the recording. Per interaction, in order of first appearance: its query kind and event names, with
    // the outcome.
    std::vector<std::string> interactions() const {
        // The session runs on the system clock and not on the harness's simulated one, so the
        // lines carry no times.
        session->stop(DiagnosticStopReason::userStopped, SystemClock::shared());
        // The map sorts by identifier, which says nothing about time, so the order of first
        // appearance is kept separately.
        std::vector<Uuid> order;
        std::map<Uuid, std::string> lines;
        const auto snapshot = session->snapshot();
        if (!snapshot) return {"no snapshot"};
        for (const auto& event : snapshot->events) {
            if (!event.interactionID) continue;
            auto& line = lines[*event.interactionID];
            if (line.empty()) order.push_back(*event.interactionID);
            if (auto kind = event.metrics.value(DiagnosticMetric::queryKind)) {
                // Indexed by the numeric value of the query kind, so the order of these names has
                // to follow the enumerators.
                static const char* const kinds[] = {"inventory", "target", "state", "activation"};
                line += kinds[static_cast<int>(*windowQueryDiagnosticKind(*kind))];
            }
            // Checked after the kind has been read, so a start event can supply the kind without
            // adding its own name to the line.
            if (event.name == DiagnosticEventName::interactionStarted) continue;
            line += " " + std::string(toString(event.name));
            if (event.outcome) line += "(" + std::string(toString(*event.outcome)) + ")";
            if (auto still = event.metrics.value(DiagnosticMetric::deferralStillActive)) {
                line += "(stillActive=" + std::to_string(static_cast<int>(*still)) + ")";
            }
        }
        std::vector<std::string> result;
        for (const auto& id : order) result.push_back(lines[id]);
        return result;
    }
};

}  // namespace

TEST_F(RefreshCoordinatorTest, ReadsLandInARunningRecordingWithTheirOutcomes) {
    // Attached before the first request, because reads that finish earlier would not be recorded.
    AttachedRecording recording;
    coordinator->requestInventory(0, "completed");
    advance(0);
    SimulatedFault fault;
    fault.call = "queryWindows";
    fault.error = -1;
    // Limits the fault to the read for window 5; the target and state reads after it succeed.
    fault.times = 1;
    world.desktop().addFault(fault);
    coordinator->requestTarget(5, "failed");
    advance(0);
    promptWorker = false;
    coordinator->requestTarget(7, "cancelled");
    advance(0);
    // Replaces the read for 7 before the worker has run it. The first interaction therefore ends
    // as cancelled without a queryStarted, and the second runs in full.
    coordinator->requestTarget(7, "superseding");
    // Goes out after its 60 ms batching delay, during advance(1) below, and so appears after both
    // interactions for window 7.
    coordinator->requestState(3, WindowNodeID{});
    answer();
    promptWorker = true;
    advance(1);
    auto activation = spawn(world.executor(), activationQuery(coordinator, 9));
    advance(0);

    EXPECT_EQ(recording.interactions(),
              (std::vector<std::string>{
                  "inventory queryStarted queryFinished interactionFinished(completed)",
                  "target queryStarted queryFinished interactionFinished(failed)",
                  "target interactionFinished(cancelled)",
                  "target queryStarted queryFinished interactionFinished(completed)",
                  "state queryStarted queryFinished interactionFinished(completed)",
                  "activation queryStarted queryFinished interactionFinished(completed)",
              }));
}

TEST_F(RefreshCoordinatorTest, AnInventoryUnderAnAnimationLeaseWaitsForTheLeasesDeadline) {
    AttachedRecording recording;
    // Taken from the coordinator's own deferral at 0 ms, before the request, so the inventory
    // meets a lease that is already running.
    auto lease = std::make_optional(coordinator->queryDeferral()->begin());
    coordinator->requestInventory(0, "animated");
    // At 200 ms the lease is inside its 250 ms limit, so the client must not have been called yet.
    advance(0.2);
    EXPECT_EQ(client->calls, std::vector<std::string>{});
    advance(1);
    ASSERT_EQ(client->calls.size(), 1u);
    // The deadline falls 0.25 s after the lease began, checked in 5 ms steps.
    EXPECT_TRUE(client->calls[0] == "inventory +250ms" || client->calls[0] == "inventory +255ms") << client->calls[0];
    // "inventory " is ten characters long, so substr(10) leaves just the time. The callback must
    // carry the same time as the read, whichever of the two permitted values it was.
    EXPECT_EQ(delivered.back(), "inventory animated ok " + client->calls[0].substr(10));
    // Released after its deadline: the tail still holds the next read back until it ends.
    lease.reset();
    coordinator->requestTarget(5, "tail");
    advance(1);
    EXPECT_EQ(recording.interactions(),
              (std::vector<std::string>{
                  "inventory queryDeferred queryResumed(stillActive=0) queryStarted queryFinished "
                  "interactionFinished(completed)",
                  "target queryDeferred queryResumed(stillActive=0) queryStarted queryFinished "
                  "interactionFinished(completed)",
              }));
}

TEST(WindowServerRefreshCoordinatorTimingTests, ATracedInventoryLogsItsStagesInOrder) {
    // Set up before the harness so that the coordinator's log entries are captured from its first
    // request on.
    ScopedLogCapture capture;
    RefreshHarness harness(tracingOn);
    harness.coordinator->requestInventory(0.25, "traced");
    harness.advance(0.2);
    // The inventory begins at 0.25 s, under the lease until 0.45 s.
    auto lease = std::make_optional(harness.coordinator->queryDeferral()->begin());
    // The inventory is held from 0.25 s until the lease reaches its limit at 0.2 + 0.25 = 0.45 s,
    // then completes well before this second is over.
    harness.advance(1);
    harness.promptWorker = false;
    harness.coordinator->requestInventory(0, "running");
    harness.advance(0);
    // Of these two source requests the first waits behind the running inventory and the second
    // merges into it. With "traced" and "running" that makes four traced requests.
    harness.coordinator->requestSourceInventory();
    harness.coordinator->requestSourceInventory();
    harness.answer();
    harness.answer();

    std::map<std::string, std::vector<std::string>> stagesByID;
    std::vector<std::string> order;
    for (const auto& entry : capture.sink().entries()) {
        if (entry.category != "ActivationTiming") continue;
        const auto& message = entry.message;
        // The identifier is the 36 characters after "id=", the length of a UUID in text form, and
        // it groups the stages of one request.
        const auto id = message.substr(message.find("id=") + 3, 36);
        const auto stageAt = message.find("stage=") + 6;
        if (!stagesByID.count(id)) order.push_back(id);
        // The stage runs to the next space. If it is the last word, find gives npos and substr
        // stops at the end of the message.
        stagesByID[id].push_back(message.substr(stageAt, message.find(' ', stageAt) - stageAt));
        // True for the very first timing entry alone, the "requested" stage of the debounced
        // inventory, when nothing else was pending.
        if (stagesByID.size() == 1 && stagesByID[id].size() == 1) {
            EXPECT_NE(message.find("reason=traced delayMS=250.000000 hasDebounce=false hasInFlight=false"),
                      std::string::npos)
                << message;
        }
    }
    // Guards the indexing below, which would read past the end if a request had left no trace.
    ASSERT_EQ(order.size(), 4u);
    // The lease is waited out between workerEntered and nativeStarted, so the delay falls after
    // the main side has already announced the start.
    EXPECT_EQ(stagesByID[order[0]],
              (std::vector<std::string>{"requested", "begin", "willStart", "workerEntered", "animationDeferred",
                                        "animationResumed", "nativeStarted", "nativeFinished", "returned", "callback",
                                        "callbackFinished"}));
    // The first source request. It shows waitingForInFlight in place of a deferral, because the
    // lease's limit has long passed.
    EXPECT_EQ(stagesByID[order[2]],
              (std::vector<std::string>{"requested", "waitingForInFlight", "begin", "willStart", "workerEntered",
                                        "nativeStarted", "nativeFinished", "returned", "callback",
                                        "callbackFinished"}));
    // The merged request ends here: it has no read or callback of its own.
    EXPECT_EQ(stagesByID[order[3]], (std::vector<std::string>{"requested", "sourceCoalesced"}));
}

namespace {

// Counts overlapping calls and notes every thread a call ran on.
class ConcurrencyProbeClient final : public WindowServerProviding {
public:
    // Calls inside the client right now. Atomic, because a coordinator that broke the rule would
    // change it from several threads at once.
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    std::atomic<int> calls{0};
    // Guards the set of threads while calls run. The test reads the set without it, after the
    // expected reads have finished.
    std::mutex lock;
    std::set<std::thread::id> threads;

    int resolvedSymbolCount() const override { return 17; }
    std::optional<int> eventProfileMajorVersion() const override { return 15; }
    bool requiresCompatibilityProbe() const override { return false; }
    void start(WindowServerEventHandler) override {}
    void subscribe(const std::set<std::uint32_t>&) override {}
    WindowServerInventory inventory() override {
        enter();
        leave();
        return {};
    }
    std::vector<WindowServerRawWindow> query(const std::vector<std::uint32_t>& windowIDs) override {
        enter();
        std::vector<WindowServerRawWindow> windows;
        for (auto windowID : windowIDs) {
            WindowServerRawWindow window;
            window.windowID = windowID;
            windows.push_back(window);
        }
        leave();
        return windows;
    }

private:
    void enter() {
        const int now = ++inFlight;
        int most = mostInFlight.load();
        // Raises the maximum without a lock. A failed exchange reloads most with the current
        // value, so the loop ends once the stored maximum is at least now.
        while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
        }
        {
            std::lock_guard guard(lock);
            threads.insert(std::this_thread::get_id());
        }
        // Gives another call every chance to overlap.
        for (int spin = 0; spin < 50; ++spin) std::this_thread::yield();
    }
    void leave() {
        ++calls;
        --inFlight;
    }
};

}  // namespace

TEST(WindowServerRefreshCoordinatorThreadTests, BlockingCallsNeverOverlapAndNeverRunOnTheMainThread) {
    EventLoopExecutor executor;
    auto client = std::make_shared<ConcurrencyProbeClient>();
    // Plain ints, which relies on the callbacks arriving on the test's own thread while runUntil
    // drives the executor.
    int targets = 0;
    int inventories = 0;
    WindowServerRefreshCoordinator::Callbacks callbacks;
    callbacks.inventoryCompleted = [&](const WindowServerInventoryResult& result, const std::string&) {
        EXPECT_TRUE(result);
        ++inventories;
    };
    callbacks.targetCompleted = [&](const WindowServerQueryResult& result, std::uint32_t, const std::string&) {
        EXPECT_TRUE(result);
        ++targets;
    };
    // No worker is handed in here, unlike in the harness, so the coordinator has to provide a real
    // background thread.
    auto coordinator = WindowServerRefreshCoordinator::make(std::move(callbacks), {&executor, nullptr, &tracingOff});
    coordinator->setClient(client);
    std::vector<TaskHandle<std::optional<WindowServerQueryResult>>> activations;
    for (std::uint32_t windowID = 1; windowID <= 40; ++windowID) {
        coordinator->requestTarget(windowID, "burst");
        activations.push_back(spawn(executor, activationQuery(coordinator, windowID)));
        // Asks at windows 10, 20, 30 and 40. The loop does not return to the executor in between,
        // so the first inventory is still unfinished when the other three requests come, and they
        // share one follow-up.
        if (windowID % 10 == 0) coordinator->requestSourceInventory();
    }
    const bool done = executor.runUntil(
        [&] {
            // Waits for all three kinds of read, so the call count checked below is final. The
            // limit of 30 turns a lost answer into a failure instead of a hang.
            return targets == 40 && inventories == 2 &&
                   std::all_of(activations.begin(), activations.end(), [](const auto& task) { return task.isFinished(); });
        },
        30);
    ASSERT_TRUE(done);
    EXPECT_EQ(client->mostInFlight.load(), 1);
    // Two source inventories: the first, and the later requests coalesced into one behind it.
    EXPECT_EQ(client->calls.load(), 40 + 40 + 2);
    EXPECT_FALSE(client->threads.count(std::this_thread::get_id()));
    // One thread served all the calls, which is what keeps them from overlapping.
    EXPECT_EQ(client->threads.size(), 1u);
}
