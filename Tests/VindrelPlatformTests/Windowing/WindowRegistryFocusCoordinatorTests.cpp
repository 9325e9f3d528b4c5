/*
 * Drives a WindowRegistryFocusCoordinator through scripted situations and checks what it reads,
 * commits, logs and answers. The harness fields hold the answers that the coordinator's callbacks
 * return, so a test edits a field, calls the coordinator, lets the manual executor run and then
 * resolves the waiting reads by hand, oldest first. Time moves when a test advances the clock or
 * the executor, which makes the deadlines exact. Tables of named lambdas build a new harness for
 * each row that needs one, so counters start again at zero and no row depends on another.
 */
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <map>
#include <set>

#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryFocusCoordinator.hpp"

using namespace vindrel;
using test_support::testApplication;
using test_support::testNode;
using test_support::testProcess;
using Evidence = WindowFocusVerificationEvidence;
using Sample = RegistryFocusedWindowSample;
using FocusTime = WindowRegistryFocusCoordinator::FocusTime;

namespace {

constexpr std::int32_t pid = 10;
constexpr std::int32_t otherPid = 20;

// The node ID is computed as owner * 1000 + number, so equal arguments give equal identities and
// the two processes do not collide while numbers stay below 1000. windowOf(10, 1) gives 10001,
// which is 0x2711 and appears in that form as oldNode in RejectionLogLines. Changing the formula
// breaks that expected line.
WindowIdentity windowOf(std::int32_t owner, std::int64_t number, const std::string& bundle = "org.example.app") {
    WindowIdentity identity;
    identity.nodeID = testNode(static_cast<std::uint64_t>(owner * 1000 + number));
    identity.processInstanceID = testProcess(owner, bundle);
    identity.bundleIdentifier = bundle;
    identity.processIdentifier = owner;
    identity.windowNumber = number;
    return identity;
}

// Adapts a one-shot to the task that the reader callback has to return. The shot is taken by value
// so that the coroutine frame owns it while suspended. Awaiting it gives an optional around the
// optional sample: the outer one tells whether the shot was resolved at all, the inner one whether
// the read found a window. Both empty cases are flattened to no sample, so the coordinator sees a
// plain miss.
Task<std::optional<Sample>> awaitRead(OneShot<std::optional<Sample>> shot) {
    auto answer = co_await std::move(shot);
    // Abandoned by the executor: no sample.
    co_return answer.value_or(std::nullopt);
}

// Declared ahead because a callback set in the harness constructor calls it, while its body stands
// after the harness.
Task<RegistryActivationTargetAvailability> recheck(WindowRegistryFocusCoordinator::PhaseHandler forward,
                                                   RegistryActivationTargetAvailability answer);

// A registry and desktop whose every answer the test scripts, with the reads it answers by hand.
struct FocusHarness {
    // A read that the coordinator has started and that stays suspended until its resolver is used.
    // A cancelled read keeps its entry here, so a test has to answer it before it can reach a
    // later one.
    struct PendingRead {
        std::int32_t pid;
        OneShotResolver<std::optional<Sample>> resolver;
    };

    // Has to stay above requests, whose initializer takes the clock from it. Members are destroyed
    // in reverse order, so the coordinator, declared last, gives up its reference before the
    // executor and the fields that its callbacks read go away.
    ManualExecutor executor;
    std::shared_ptr<WindowActivationRequests> requests = std::make_shared<WindowActivationRequests>(executor.clock());
    // Empty means that no process is in front. Changing it does not notify the coordinator; the
    // next callback simply sees the new value.
    std::optional<std::int32_t> frontmost = pid;
    std::map<std::int32_t, ApplicationRecord> applications{{pid, testApplication(testProcess(pid))},
                                                           {otherPid, testApplication(testProcess(otherPid))}};
    // Registered windows keyed by window number. Windows 1 and 2 belong to pid and 7 to otherPid,
    // so numbers such as 3, 8 or 9 are unregistered until a test adds them.
    RegistryFocusIdentities identities{{1, windowOf(pid, 1)}, {2, windowOf(pid, 2)}, {7, windowOf(otherPid, 7)}};
    std::optional<WindowIdentity> anchor = windowOf(pid, 1);
    // The numbers are client, desktop generation, membership generation and the current spaces,
    // logged as {client=1,desktop=0,membership=0,spaces=[1]}. The flag after them is
    // hasCurrentInventory; while it is false there is no usable context, just as when the whole
    // state is absent.
    std::optional<RegistrySourcePreparationState> sourceState = RegistrySourcePreparationState{{1, 0, 0, {1}}, true};
    // Changing this between the start of a read and its answer is how a test makes a returned
    // element outdated.
    std::optional<RegistryFocusedBindingContext> binding = RegistryFocusedBindingContext{1, 0};
    // Window numbers that the source check refuses. A refusal bars a window from confirming a
    // preparation but does not stop its focus from being committed.
    std::set<std::int64_t> rejected;
    bool acceptsCommit = true;
    // Holds each attempted commit, also one refused through acceptsCommit, so its size counts
    // attempts and not successes.
    std::vector<std::pair<WindowIdentity, FocusTime>> commits;
    std::vector<std::pair<std::int64_t, RegistryFocusedBindingContext>> retained;
    // Names of the callbacks in the order they were called. Binding context, element retention,
    // commit, token and inventory callbacks are not recorded, so an expected list leaves them out.
    std::vector<std::string> calls;
    std::deque<PendingRead> reads;
    RegistryActivationTargetAvailability availability = RegistryActivationTargetAvailability::available;
    int inventoryRequests = 0;
    std::vector<WindowSwitcherPreparationPhase> phases;
    // Keeps the process of every read ever started, while reads shrinks as answers are given. Its
    // size is therefore the count to check for follow-up reads and retries.
    std::vector<std::int32_t> readPIDs;
    RegistryActivationTraceSwitches trace;
    ScopedLogCapture logs;
    std::shared_ptr<WindowRegistryFocusCoordinator> coordinator;

    // The callbacks capture this, so a harness must not be copied or moved once built. In return,
    // a field edited in the middle of a test takes effect at the next callback without rebuilding
    // the coordinator.
    FocusHarness() {
        WindowRegistryFocusCoordinator::Operations ops;
        ops.reader = [this](std::int32_t process, NativeWindowIDProvider) {
            auto [shot, resolver] = makeOneShot<std::optional<Sample>>();
            // The entry is queued before the task is returned, so a started read can be answered
            // as soon as the executor has run.
            reads.push_back({process, resolver});
            readPIDs.push_back(process);
            return awaitRead(std::move(shot));
        };
        ops.frontmostPID = [this] {
            calls.push_back("frontmostPID");
            return frontmost;
        };
        ops.identities = [this] {
            calls.push_back("identities");
            // Hands out a new copy for each call. The coordinator keeps earlier sets to compare
            // with later ones, and a shared reference to the live map would change under it and
            // hide the difference.
            return std::make_shared<const RegistryFocusIdentities>(identities);
        };
        ops.application = [this](std::int32_t process) -> std::optional<ApplicationRecord> {
            calls.push_back("application");
            const auto found = applications.find(process);
            if (found == applications.end()) return std::nullopt;
            return found->second;
        };
        ops.currentAnchor = [this] {
            calls.push_back("currentAnchor");
            return anchor;
        };
        ops.sourceState = [this] {
            calls.push_back("sourceState");
            return sourceState;
        };
        ops.bindingContext = [this] { return binding; };
        ops.retainFocusedElement = [this](const WindowIdentity& identity, const RegistryAXElementRef&,
                                          const RegistryFocusedBindingContext& context) {
            // A window without a number is recorded as -1, the same value that committedNumbers
            // and the rejection check use.
            retained.emplace_back(identity.windowNumber.value_or(-1), context);
        };
        ops.rejectsFocusedSourceEvidence = [this](const WindowIdentity& identity) {
            calls.push_back("rejects");
            return rejected.count(identity.windowNumber.value_or(-1)) != 0;
        };
        ops.commit = [this](const WindowIdentity& identity, const FocusTime& time) {
            // Recorded before the answer is given, so a refused commit is visible too.
            commits.emplace_back(identity, time);
            return acceptsCommit;
        };
        // Tokens count up from 0x70, so the first preparation result made in a harness has a known
        // token.
        ops.makeToken = sequentialUuidGenerator(0x70);
        ops.requestSourceInventory = [this] { ++inventoryRequests; };
        ops.traceSwitches = &trace;
        ops.recheckInvalidatedAnchor = [this](WindowIdentity, WindowRegistryFocusCoordinator::PhaseHandler forward) {
            // Availability is copied when the re-check starts, so a test has to choose it before
            // the first wait runs out.
            return recheck(std::move(forward), availability);
        };
        coordinator = WindowRegistryFocusCoordinator::make(requests, std::move(ops), executor);
    }

    ManualClock& clock() { return executor.manualClock(); }
    void settle() { executor.runUntilIdle(); }
    // Answers the oldest read still waiting.
    void answer(std::optional<Sample> sample) {
        // A fatal assertion only leaves this function. The calling scenario goes on, so an
        // unexpected empty queue is followed by the failures it causes further down.
        ASSERT_FALSE(reads.empty());
        auto read = std::move(reads.front());
        // Taken off the queue before it is resolved, because settling can start a follow-up read
        // that is pushed onto the same queue.
        reads.pop_front();
        read.resolver.resolve(std::move(sample));
        settle();
    }
    // Scheduling alone does not call the reader; the executor has to run first. Whether a read
    // follows is up to the coordinator, as with process 99, which has no application record.
    void startRead(std::int32_t process = pid) {
        coordinator->schedule(process);
        settle();
    }
    // Defaults to the strongest evidence and no element. Tests that need an element retained, or a
    // preparation confirmed, pass one.
    static Sample sampleOf(std::int64_t number, Evidence evidence = Evidence::accessibilityFocusedWindow,
                           RegistryAXElementRef element = nullptr) {
        return Sample{{number, evidence}, std::move(element)};
    }
    std::vector<std::int64_t> committedNumbers() const {
        std::vector<std::int64_t> numbers;
        for (const auto& [identity, time] : commits) numbers.push_back(identity.windowNumber.value_or(-1));
        return numbers;
    }
    std::vector<std::string> messages() { return logs.sink().messages(); }
    // A receipt with a token and an outcome only; the other fields keep their defaults. It has no
    // source context, which matters wherever the stored context is compared with the current one.
    RegistrySwitcherPreparationReceipt receipt(std::uint64_t token = 0xAB) const {
        RegistrySwitcherPreparationReceipt value;
        value.result = {Uuid::fromInteger(token), WindowSwitcherPreparationOutcome::verifiedSource};
        return value;
    }
    // The receipt a verified preparation of window 1 leaves in this world as it stands.
    RegistrySwitcherPreparationReceipt verifiedReceipt(std::uint64_t token = 0xAB) const {
        // Copies the epoch, revision and source context as they are at the call, so it passes each
        // rejection check until something is changed afterwards. Tests rely on that order:
        // whatever they set up earlier is built into the receipt, whatever they change later makes
        // it stale. The foreground process and the anchor are fixed to pid and window 1, even if
        // the harness now says otherwise.
        RegistrySwitcherPreparationReceipt value = receipt(token);
        value.epoch = coordinator->epoch();
        value.revision = coordinator->revision();
        value.context = usableSourceContext(sourceState);
        value.anchor = windowOf(pid, 1);
        value.foregroundPID = pid;
        value.application = applications.at(pid);
        value.element = RegistryAXElement::make(AXElement{pid, 1});
        return value;
    }
    static Sample focusedSample(std::int64_t number) {
        // The window number doubles as the element's second value, so samples of different windows
        // carry different elements.
        return sampleOf(number, Evidence::accessibilityFocusedWindow, RegistryAXElement::make(AXElement{pid, static_cast<std::uint64_t>(number)}));
    }
    // A preparation that a read of window 1 confirms.
    std::shared_ptr<RegistrySwitcherPreparation> activePreparation() {
        // Installs a preparation directly instead of calling prepareForSwitcher, so no phase is
        // reported and the test controls the expected values itself.
        auto preparation = std::make_shared<RegistrySwitcherPreparation>(nullptr);
        preparation->expectedEpoch = coordinator->epoch();
        // Scheduling raises the revision before the read starts. From revision 0 the minimum is 1
        // and the next startRead reads under 1, which is just enough; a read already running under
        // 0 would not be.
        preparation->minimumRevision = coordinator->revision() + 1;
        preparation->expectedSourceContext = usableSourceContext(sourceState);
        preparation->sourceApplication = applications.at(pid);
        coordinator->setActivePreparation(preparation);
        return preparation;
    }
};

Task<RegistryActivationTargetAvailability> recheck(WindowRegistryFocusCoordinator::PhaseHandler forward,
                                                   RegistryActivationTargetAvailability answer) {
    // Reported as soon as the task runs, so checkingClosure in the phase list proves that a
    // re-check took place, whatever it answered.
    forward(WindowSwitcherPreparationPhase::checkingClosure);
    co_return answer;
}

// The nested optional tells three states apart: an empty outer value means that nothing was
// delivered yet, a filled outer value with an empty inner one means that the answer was none, and
// otherwise it holds the result. The shared pointer lets the test look at it while the coroutine
// is still suspended.
Task<void> collect(OneShot<std::optional<WindowSwitcherPreparationResult>> shot,
                   std::shared_ptr<std::optional<std::optional<WindowSwitcherPreparationResult>>> into) {
    auto value = co_await std::move(shot);
    *into = value;
}

// Counts wake-ups, so a waiter still held shows 0 and a released one 1.
Task<void> collectWait(OneShot<std::monostate> shot, std::shared_ptr<int> resumed) {
    co_await std::move(shot);
    ++*resumed;
}

}  // namespace

// Covers schedule, the read that follows and what becomes of its answer. A harness starts at epoch
// 0 and revision 0. An accepted schedule raises the revision and an invalidation raises the epoch,
// so the two counters show which path was taken.
TEST(WindowRegistryFocusCoordinatorTests, FocusReadScenarios) {
    using Scenario = std::function<void(FocusHarness&)>;
    const std::vector<std::pair<std::string, Scenario>> scenarios{
        {"a read commits the focused window and ends the observation",
         [](FocusHarness& h) {
             h.startRead();
             EXPECT_EQ(h.readPIDs, std::vector<std::int32_t>{pid});
             EXPECT_EQ(h.coordinator->readingPID(), pid);
             h.answer(FocusHarness::sampleOf(2));
             EXPECT_EQ(h.committedNumbers(), std::vector<std::int64_t>{2});
             // An accepted commit is the normal end: observation, task and reading process are all
             // dropped together.
             EXPECT_FALSE(h.coordinator->observation());
             EXPECT_FALSE(h.coordinator->hasReadTask());
             EXPECT_FALSE(h.coordinator->readingPID());
         }},
        {"no application record gives no read and an unchanged revision",
         [](FocusHarness& h) {
             // Process 99 has no application record. The attempt still invalidates, which takes
             // the epoch from 0 to 1, but the revision stays at 0 because no observation was
             // begun.
             h.startRead(99);
             EXPECT_TRUE(h.readPIDs.empty());
             EXPECT_EQ(h.coordinator->revision(), 0u);
             EXPECT_EQ(h.coordinator->epoch(), 1u);
             EXPECT_EQ(h.coordinator->lastInvalidationReason(), "observationChanged");
         }},
        {"two schedules during a read give revision +2 and exactly one follow-up read",
         [](FocusHarness& h) {
             h.startRead();
             h.clock().advance(1);
             // The first schedule made the revision 1 and these two make it 3, yet they share one
             // pending notification. The running read belongs to revision 1, so its answer is
             // stale and is not committed. One follow-up read starts under revision 4, and its
             // answer is the one that counts.
             h.coordinator->schedule(pid);
             h.coordinator->schedule(pid);
             EXPECT_EQ(h.coordinator->revision(), 3u);
             EXPECT_TRUE(h.coordinator->hasPendingFocusNotification());
             // The old observation is not renewed while the read runs.
             EXPECT_EQ(h.coordinator->observation()->expiresAt, 1005.0);
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_TRUE(h.commits.empty());
             EXPECT_EQ(h.readPIDs.size(), 2u);
             EXPECT_EQ(h.coordinator->revision(), 4u);
             // The clock starts at 1000 and an observation lives for 5 s, which gave 1005 at
             // first. The follow-up begins one second later and renews it to 1001 + 5 = 1006.
             EXPECT_EQ(h.coordinator->observation()->expiresAt, 1006.0);
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_EQ(h.committedNumbers(), std::vector<std::int64_t>{1});
             EXPECT_EQ(h.readPIDs.size(), 2u);
         }},
        {"a revision raised during the read reads again instead of committing",
         [](FocusHarness& h) {
             h.startRead();
             // A window found during the read raises the revision from 1 to 2, so the sample taken
             // under 1 no longer describes the current set of windows and a second read replaces
             // it.
             h.identities.emplace(3, windowOf(pid, 3));
             h.coordinator->identitiesDidChange();
             EXPECT_EQ(h.coordinator->revision(), 2u);
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_TRUE(h.commits.empty());
             EXPECT_EQ(h.readPIDs.size(), 2u);
         }},
        {"another process invalidates and restarts",
         [](FocusHarness& h) {
             h.startRead();
             // The front process has to change before the schedule, so that the new read is for
             // the process really in front. The first schedule left the epoch at 0; moving to
             // another process raises it to 1.
             h.frontmost = otherPid;
             h.startRead(otherPid);
             EXPECT_EQ(h.coordinator->epoch(), 1u);
             EXPECT_EQ(h.coordinator->lastInvalidationReason(), "observationChanged");
             EXPECT_EQ(h.readPIDs, (std::vector<std::int32_t>{pid, otherPid}));
             EXPECT_EQ(h.coordinator->readingPID(), otherPid);
             // This answers the cancelled read of pid, still first in the queue, and has no
             // effect. The next answer reaches the read of otherPid.
             h.answer(FocusHarness::sampleOf(1));
             h.answer(FocusHarness::sampleOf(7));
             EXPECT_EQ(h.committedNumbers(), std::vector<std::int64_t>{7});
         }},
        {"an observation is inert at exactly +5.0 s",
         [](FocusHarness& h) {
             h.startRead();
             // The end of the lifetime is exclusive: at 1000 + 5.0 = 1005 the observation has
             // already expired. The sample is dropped and no retry starts, but the observation
             // object itself stays in place.
             h.clock().advance(5.0);
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_TRUE(h.commits.empty());
             ASSERT_TRUE(h.coordinator->observation());
             EXPECT_FALSE(h.coordinator->hasReadTask());
         }},
        {"retries at 0.05 s and 0.15 s, the third miss ends",
         [](FocusHarness& h) {
             h.startRead();
             h.answer(std::nullopt);
             // Both delays count from the miss before them. The first retry is due at 0.05 s, so
             // 0.04 shows nothing and 0.06 shows it. The second miss happens at 0.06 s, which
             // makes the next retry due at 0.21: nothing at 0.20, a read at 0.22. After the third
             // miss no task is left and the retry count stays at 2.
             h.executor.advance(0.04);
             EXPECT_EQ(h.readPIDs.size(), 1u);
             h.executor.advance(0.02);
             EXPECT_EQ(h.readPIDs.size(), 2u);
             h.answer(std::nullopt);
             h.executor.advance(0.14);
             EXPECT_EQ(h.readPIDs.size(), 2u);
             h.executor.advance(0.02);
             EXPECT_EQ(h.readPIDs.size(), 3u);
             h.answer(std::nullopt);
             h.executor.advance(1);
             EXPECT_EQ(h.readPIDs.size(), 3u);
             EXPECT_FALSE(h.coordinator->hasReadTask());
             ASSERT_TRUE(h.coordinator->observation());
             EXPECT_EQ(h.coordinator->observation()->retryCount, 2);
         }},
        {"a retry needs a live observation after its sleep",
         [](FocusHarness& h) {
             h.startRead();
             // The miss comes 4.97 s into the observation and its retry is due at 5.02, past the 5
             // s lifetime. Liveness is checked again after the sleep, so the retry wakes up and
             // ends without reading.
             h.clock().advance(4.97);
             h.answer(std::nullopt);
             h.executor.advance(0.06);
             EXPECT_EQ(h.readPIDs.size(), 1u);
             EXPECT_FALSE(h.coordinator->hasReadTask());
         }},
        {"the Preview evidence rule",
         [](FocusHarness& h) {
             const std::string preview = "com.apple.Preview";
             // Record and window identity both get the bundle identifier, so they go on describing
             // the same application. For this bundle, main-window evidence is treated as a miss
             // and retried after 0.05 s, whereas for the default bundle the same evidence is
             // enough to commit.
             h.applications[pid].bundleIdentifier = preview;
             h.identities = {{3, windowOf(pid, 3, preview)}};
             h.startRead();
             h.answer(FocusHarness::sampleOf(3, Evidence::accessibilityMainWindow));
             EXPECT_TRUE(h.commits.empty());
             h.executor.advance(0.06);
             h.answer(FocusHarness::sampleOf(3, Evidence::accessibilityFocusedWindow));
             EXPECT_EQ(h.committedNumbers(), std::vector<std::int64_t>{3});
         }},
        {"a window that is not a stable registry window ends the read",
         [](FocusHarness& h) {
             h.startRead();
             // Window 8 is not registered. Unlike a missing sample this starts no retry; the
             // observation stays without a task, so a later change of the identities can still act
             // on it.
             h.answer(FocusHarness::sampleOf(8));
             EXPECT_TRUE(h.commits.empty());
             EXPECT_FALSE(h.coordinator->hasReadTask());
             EXPECT_TRUE(h.coordinator->observation());
         }},
        {"arbitration with an unconfirmed request: no commit, observation dropped",
         [](FocusHarness& h) {
             WindowItem item;
             item.identity = windowOf(pid, 2);
             // The request asks for window 2 while the read finds window 1. As long as the request
             // has not confirmed its focus it takes precedence, so the finding is dropped and the
             // request stays current.
             const auto request = h.requests->begin(item);
             h.startRead();
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_TRUE(h.commits.empty());
             EXPECT_FALSE(h.coordinator->observation());
             EXPECT_EQ(h.requests->current(), request);
         }},
        {"arbitration with a confirmed request: superseded, then commit",
         [](FocusHarness& h) {
             WindowItem item;
             item.identity = windowOf(pid, 2);
             const auto request = h.requests->begin(item);
             // Once the request has confirmed its focus, a different focused window means that
             // focus has moved on. The request is then cancelled as superseded before the new
             // focus is committed.
             request->hasConfirmedFocus = true;
             h.startRead();
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_EQ(h.committedNumbers(), std::vector<std::int64_t>{1});
             EXPECT_EQ(request->cancellationReason(), WindowActivationCancellationReason::superseded);
             EXPECT_EQ(h.requests->current(), nullptr);
         }},
        {"a refused commit keeps the observation",
         [](FocusHarness& h) {
             // The attempt is recorded but refused, so the observation remains and a later event
             // can try again.
             h.acceptsCommit = false;
             h.startRead();
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_EQ(h.commits.size(), 1u);
             EXPECT_TRUE(h.coordinator->observation());
             EXPECT_TRUE(h.retained.empty());
         }},
        {"applicationActivated for a process that is not frontmost changes nothing",
         [](FocusHarness& h) {
             WindowItem item;
             item.identity = windowOf(otherPid, 7);
             const auto request = h.requests->begin(item);
             // 30 is neither of the two known processes, so neither counts as the one that was in
             // front when the request began.
             request->foregroundProcessIdentifierAtStart = 30;
             // The request targets otherPid, but pid is still in front. The notification is
             // ignored completely: the request is not even marked as having seen its target, and
             // neither counter moves.
             h.coordinator->applicationActivated(otherPid);
             h.settle();
             EXPECT_EQ(h.requests->current(), request);
             EXPECT_FALSE(request->hasObservedTargetApplication);
             EXPECT_EQ(h.coordinator->epoch(), 0u);
             EXPECT_EQ(h.coordinator->revision(), 0u);
             EXPECT_TRUE(h.readPIDs.empty());
         }},
        {"applicationActivated for the frontmost process arbitrates the request and reads",
         [](FocusHarness& h) {
             WindowItem item;
             item.identity = windowOf(otherPid, 7);
             const auto request = h.requests->begin(item);
             request->foregroundProcessIdentifierAtStart = 30;
             // The process really in front is not the one the request wants, so the request is
             // superseded, the old state is invalidated with this cause and a new read starts.
             h.coordinator->applicationActivated(pid);
             h.settle();
             EXPECT_EQ(request->cancellationReason(), WindowActivationCancellationReason::superseded);
             EXPECT_EQ(h.coordinator->lastInvalidationReason(), "applicationActivated");
             EXPECT_EQ(h.readPIDs, std::vector<std::int32_t>{pid});
         }},
        {"an element is retained only under an unchanged binding context",
         [](FocusHarness& h) {
             const auto element = RegistryAXElement::make(AXElement{pid, 1});
             h.startRead();
             h.answer(FocusHarness::sampleOf(1, Evidence::accessibilityFocusedWindow, element));
             ASSERT_EQ(h.retained.size(), 1u);
             EXPECT_EQ(h.retained[0], std::make_pair(std::int64_t{1}, RegistryFocusedBindingContext{1, 0}));

             h.startRead();
             // The binding changes after the read has started but before it is answered. The focus
             // is still committed, since the window is right, but the element is not kept because
             // it was obtained under the old binding.
             h.binding = RegistryFocusedBindingContext{1, 1};
             h.answer(FocusHarness::sampleOf(1, Evidence::accessibilityFocusedWindow, element));
             EXPECT_EQ(h.commits.size(), 2u);
             EXPECT_EQ(h.retained.size(), 1u);

             // Nor without evidence of the focused window, nor for an invalidated element.
             h.startRead();
             h.answer(FocusHarness::sampleOf(1, Evidence::accessibilityMainWindow, element));
             element->invalidate();
             h.startRead();
             h.answer(FocusHarness::sampleOf(1, Evidence::accessibilityFocusedWindow, element));
             // All four reads committed, including the one with main-window evidence and the one
             // whose element was invalidated. Only the first met every condition for retaining its
             // element.
             EXPECT_EQ(h.commits.size(), 4u);
             EXPECT_EQ(h.retained.size(), 1u);
         }},
        {"opening waiters are released only when neither task nor observation remains",
         [](FocusHarness& h) {
             auto resumed = std::make_shared<int>(0);
             auto [shot, waiter] = makeOneShot<std::monostate>();
             spawn(h.executor, collectWait(std::move(shot), resumed));
             h.coordinator->addOpeningWaiter(Uuid::fromInteger(1), waiter);
             // The refused commit ends the task but leaves the observation, so the waiter has to
             // stay: work on the focus is not over yet.
             h.acceptsCommit = false;
             h.startRead();
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_EQ(*resumed, 0);
             EXPECT_EQ(h.coordinator->openingWaiterCount(), 1u);
             h.acceptsCommit = true;
             h.coordinator->identitiesDidChange();
             h.settle();
             // Nothing changed: no new read, the observation stays.
             EXPECT_EQ(h.readPIDs.size(), 1u);
             h.startRead();
             EXPECT_EQ(h.coordinator->openingWaiterCount(), 1u);
             // This time the commit is accepted, which removes the task and the observation
             // together and so releases the waiter.
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_EQ(*resumed, 1);
             EXPECT_EQ(h.coordinator->openingWaiterCount(), 0u);
         }},
        {"an invalidation releases opening waiters and drops everything",
         [](FocusHarness& h) {
             auto resumed = std::make_shared<int>(0);
             auto [shot, waiter] = makeOneShot<std::monostate>();
             spawn(h.executor, collectWait(std::move(shot), resumed));
             h.coordinator->addOpeningWaiter(Uuid::fromInteger(1), waiter);
             h.startRead();
             // An invalidation raises the epoch, cancels the read and releases the waiters at
             // once. It logs nothing here, because no receipt was stored that could be cleared.
             h.coordinator->invalidate("requestChanged");
             h.settle();
             EXPECT_EQ(*resumed, 1);
             EXPECT_FALSE(h.coordinator->observation());
             EXPECT_FALSE(h.coordinator->hasReadTask());
             EXPECT_EQ(h.coordinator->epoch(), 1u);
             EXPECT_TRUE(h.messages().empty());
             // The cancelled read's late answer changes nothing.
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_TRUE(h.commits.empty());
         }},
        {"counters wrap at 2^64 - 1",
         [](FocusHarness& h) {
             const auto largest = std::numeric_limits<std::uint64_t>::max();
             // The arguments are epoch and revision, in that order. The schedule takes the
             // revision from the largest value to 0, and a read under revision 0 still commits.
             // The later invalidation wraps the epoch in the same way.
             h.coordinator->setCountersForTesting(largest, largest);
             h.startRead();
             EXPECT_EQ(h.coordinator->revision(), 0u);
             h.answer(FocusHarness::sampleOf(1));
             EXPECT_EQ(h.committedNumbers(), std::vector<std::int64_t>{1});
             h.coordinator->invalidate("requestChanged");
             EXPECT_EQ(h.coordinator->epoch(), 0u);
         }},
    };
    for (const auto& [name, scenario] : scenarios) {
        SCOPED_TRACE(name);
        FocusHarness harness;
        scenario(harness);
    }
}

// The outcome of identitiesDidChange depends on whether there is an observation, whether it is
// still live, and how the windows differ from the set recorded last. The rows go through these
// branches and tell them apart by revision, retry count and number of reads.
TEST(WindowRegistryFocusCoordinatorTests, IdentityChangeBranches) {
    using Scenario = std::function<void(FocusHarness&)>;
    const std::vector<std::pair<std::string, Scenario>> scenarios{
        {"no observation, an application seen for the first time: nothing",
         [](FocusHarness& h) {
             // With no earlier set to compare with, no window counts as new. The current set is
             // only stored as the baseline for the next call.
             h.coordinator->identitiesDidChange();
             h.settle();
             EXPECT_EQ(h.coordinator->revision(), 0u);
             EXPECT_TRUE(h.readPIDs.empty());
             EXPECT_EQ(h.coordinator->lastDiscoveryIdentities(), h.identities);
         }},
        {"no observation, a new window beside a surviving one: logged and scheduled",
         [](FocusHarness& h) {
             h.coordinator->setLastDiscoveryIdentities(std::make_shared<const RegistryFocusIdentities>(h.identities));
             // The log line names a receipt, so one has to be stored. The receipt itself survives:
             // a raised revision does not clear it here, it only makes it stale for later checks.
             h.coordinator->setPreparationReceipt(h.receipt());
             h.identities.emplace(34, windowOf(pid, 34));
             h.identities.emplace(12, windowOf(pid, 12));
             // From the baseline 1, 2, 7 the set becomes 1, 2, 12, 34. Added and removed windows
             // are logged together in ascending order as [7, 12, 34], including window 7 of the
             // other process. Windows 1 and 2 survive, so the new ones count as a discovery and a
             // read is scheduled.
             h.identities.erase(7);
             h.coordinator->identitiesDidChange();
             h.settle();
             EXPECT_EQ(h.coordinator->revision(), 1u);
             EXPECT_EQ(h.readPIDs, std::vector<std::int32_t>{pid});
             EXPECT_EQ(h.messages(), std::vector<std::string>{
                                         "Source receipt observation changed receipt=00000000-0000-0000-0000-0000000000AB "
                                         "cause=identityDiscovery affectedWindowIDs=[7, 12, 34] oldRevision=0 newRevision=1"});
             EXPECT_TRUE(h.coordinator->preparationReceipt());
         }},
        {"no observation, every listed window replaced: nothing",
         [](FocusHarness& h) {
             h.coordinator->setLastDiscoveryIdentities(std::make_shared<const RegistryFocusIdentities>(h.identities));
             auto replaced = windowOf(pid, 1);
             // Same number but another node ID, so this is not the old window 1. With window 2
             // gone as well, no window of the front process survives and the new window 3 does not
             // trigger a read. Window 7 is unchanged but belongs to otherPid and does not count.
             replaced.nodeID = testNode(555);
             h.identities[1] = replaced;
             h.identities.erase(2);
             h.identities.emplace(3, windowOf(pid, 3));
             h.coordinator->identitiesDidChange();
             EXPECT_EQ(h.coordinator->revision(), 0u);
         }},
        {"an observation whose foreground process changed is invalidated",
         [](FocusHarness& h) {
             h.startRead();
             // An observation is tied to the process that was in front when it began, so the
             // change of identities is not examined any further and the observation is dropped.
             h.frontmost = otherPid;
             h.coordinator->identitiesDidChange();
             EXPECT_EQ(h.coordinator->lastInvalidationReason(), "observationChanged");
             EXPECT_FALSE(h.coordinator->observation());
         }},
        {"a live observation that only lost windows reads again but keeps its retry count",
         [](FocusHarness& h) {
             h.startRead();
             h.answer(std::nullopt);
             h.executor.advance(0.06);
             h.answer(std::nullopt);
             EXPECT_EQ(h.coordinator->observation()->retryCount, 2);
             // Losing a window raises the revision from 1 to 2 but gives no reason to start the
             // retries again, so the count stays at 2. The last retry is still waiting out its
             // 0.15 s, which is why the number of reads stays at two.
             h.identities.erase(2);
             h.coordinator->identitiesDidChange();
             h.settle();
             EXPECT_EQ(h.coordinator->revision(), 2u);
             EXPECT_EQ(h.coordinator->observation()->retryCount, 2);
             EXPECT_EQ(h.readPIDs.size(), 2u);
         }},
        {"a live observation with a new window resets its retry count",
         [](FocusHarness& h) {
             h.startRead();
             h.answer(std::nullopt);
             h.executor.advance(0.06);
             h.answer(std::nullopt);
             // A window that was not there before could be the one with the focus, so the retry
             // count starts again at 0.
             h.identities.emplace(3, windowOf(pid, 3));
             h.coordinator->identitiesDidChange();
             EXPECT_EQ(h.coordinator->observation()->retryCount, 0);
             EXPECT_EQ(h.coordinator->revision(), 2u);
         }},
        {"an expired observation without new windows only records the identities",
         [](FocusHarness& h) {
             h.startRead();
             // Window 9 is not registered, so the read ends and leaves an idle observation. Six
             // seconds then take it past its 5 s lifetime.
             h.answer(FocusHarness::sampleOf(9));
             h.clock().advance(6);
             h.identities.erase(2);
             h.coordinator->identitiesDidChange();
             h.settle();
             EXPECT_EQ(h.coordinator->revision(), 1u);
             EXPECT_EQ(h.coordinator->lastDiscoveryIdentities(), h.identities);
             // The observation records only the windows of its own process, here window 1, while
             // lastDiscoveryIdentities keeps the full set including window 7.
             EXPECT_EQ(h.coordinator->observation()->lastIdentities,
                       (RegistryFocusIdentities{{1, windowOf(pid, 1)}}));
             EXPECT_EQ(h.readPIDs.size(), 1u);
         }},
        {"an expired observation with a new window is renewed and reads",
         [](FocusHarness& h) {
             h.startRead();
             h.answer(FocusHarness::sampleOf(9));
             h.clock().advance(6);
             // A new window makes an expired observation worth replacing. The old one is
             // invalidated first, hence epoch 1, and the new one starts at 1006 and ends at 1011.
             h.identities.emplace(3, windowOf(pid, 3));
             h.coordinator->identitiesDidChange();
             h.settle();
             EXPECT_EQ(h.coordinator->lastInvalidationReason(), "observationChanged");
             EXPECT_EQ(h.coordinator->epoch(), 1u);
             EXPECT_EQ(h.coordinator->observation()->expiresAt, 1011.0);
             EXPECT_EQ(h.readPIDs.size(), 2u);
         }},
    };
    for (const auto& [name, scenario] : scenarios) {
        SCOPED_TRACE(name);
        FocusHarness harness;
        scenario(harness);
    }
}

// Fixes the exact text, levels and category of the two messages. Clearing a receipt is logged at
// info with the epoch before the invalidation, so oldEpoch is 0 although the epoch is 1 by then. A
// confirmed focus is logged at debug.
TEST(WindowRegistryFocusCoordinatorTests, LogLines) {
    FocusHarness h;
    h.coordinator->setPreparationReceipt(h.receipt(0xC0FFEE));
    h.coordinator->invalidate("requestChanged");
    h.startRead();
    h.answer(FocusHarness::sampleOf(2));
    EXPECT_EQ(h.messages(), (std::vector<std::string>{
                                "Source receipt cleared receipt=00000000-0000-0000-0000-000000C0FFEE rejectReason=epoch "
                                "cause=requestChanged oldEpoch=0",
                                "Confirmed focus pid=10 window=2 evidence=accessibilityFocusedWindow"}));
    const auto entries = h.logs.sink().entries();
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[1].level, LogLevel::debug);
    EXPECT_EQ(entries[1].category, "WindowFocus");
}

TEST(WindowRegistryFocusCoordinatorTests, ABackwardWallClockStepStillCommitsTheLaterFocus) {
    FocusHarness h;
    h.startRead();
    h.answer(FocusHarness::sampleOf(1));
    h.clock().advance(0.5);
    // The wall clock goes back by 100 million seconds while the monotonic clock has moved on by
    // half a second. Each commit carries both, so the second focus is passed on as the later one
    // by its monotonic value, 1000.5 against 1000, in spite of its earlier date.
    h.clock().setDate(Date{1'600'000'000});
    h.startRead();
    h.answer(FocusHarness::sampleOf(2));
    ASSERT_EQ(h.commits.size(), 2u);
    EXPECT_EQ(h.commits[0].second, (FocusTime{Date{1'700'000'000}, 1000}));
    EXPECT_EQ(h.commits[1].second, (FocusTime{Date{1'600'000'000}, 1000.5}));
}

TEST(WindowRegistryFocusCoordinatorTests, AConfirmingReadFinishesTheActivePreparationWithAReceipt) {
    FocusHarness h;
    const auto element = RegistryAXElement::make(AXElement{pid, 1});
    auto preparation = h.activePreparation();
    auto [shot, completion] = makeOneShot<std::optional<WindowSwitcherPreparationResult>>();
    preparation->install(completion);
    auto delivered = std::make_shared<std::optional<std::optional<WindowSwitcherPreparationResult>>>();
    spawn(h.executor, collect(std::move(shot), delivered));
    h.startRead();
    // Cleared after the read has started, so the last four calls compared below belong to the
    // handling of the answer.
    h.calls.clear();
    h.answer(FocusHarness::sampleOf(1, Evidence::accessibilityFocusedWindow, element));

    const WindowSwitcherPreparationResult result{Uuid::fromInteger(0x70), WindowSwitcherPreparationOutcome::verifiedSource};
    ASSERT_TRUE(delivered->has_value());
    EXPECT_EQ(**delivered, result);
    EXPECT_EQ(h.coordinator->activePreparation(), nullptr);
    // In order: result, epoch 0, revision 1 from the single schedule, source context, anchor,
    // foreground process, its application record and the element. The token is 0x70 because it is
    // the first one made in this harness.
    RegistrySwitcherPreparationReceipt expected{result, 0, 1, RegistrySourcePreparationContext{1, 0, 0, {1}},
                                                windowOf(pid, 1), pid, h.applications.at(pid), element};
    EXPECT_EQ(h.coordinator->preparationReceipt(), expected);
    // The receipt reads the frontmost process, the source state, the anchor and the application, in that order.
    const std::vector<std::string> tail(h.calls.end() - 4, h.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"frontmostPID", "sourceState", "currentAnchor", "application"}));
}

// Each row spoils one condition for confirming the source before the read starts. In each case the
// focus is still committed, since committing and confirming are separate decisions, and the
// preparation stays active and unfinished so that a later read or its deadline can still end it.
TEST(WindowRegistryFocusCoordinatorTests, ReadsThatDoNotConfirmTheSourceLeaveThePreparation) {
    using Setup = std::function<void(FocusHarness&, RegistrySwitcherPreparation&)>;
    const std::vector<std::pair<std::string, Setup>> cases{
        {"an older minimum revision", [](FocusHarness&, RegistrySwitcherPreparation& p) { p.minimumRevision += 1; }},
        {"another epoch", [](FocusHarness&, RegistrySwitcherPreparation& p) { p.expectedEpoch += 1; }},
        {"no expected context", [](FocusHarness&, RegistrySwitcherPreparation& p) { p.expectedSourceContext.reset(); }},
        {"another anchor", [](FocusHarness& h, RegistrySwitcherPreparation&) { h.anchor = windowOf(pid, 2); }},
        {"rejected source evidence", [](FocusHarness& h, RegistrySwitcherPreparation&) { h.rejected.insert(1); }},
        {"no current inventory",
         [](FocusHarness& h, RegistrySwitcherPreparation&) { h.sourceState->hasCurrentInventory = false; }},
    };
    for (const auto& [name, setup] : cases) {
        SCOPED_TRACE(name);
        FocusHarness h;
        auto preparation = h.activePreparation();
        setup(h, *preparation);
        h.startRead();
        h.answer(FocusHarness::sampleOf(1, Evidence::accessibilityFocusedWindow, RegistryAXElement::make(AXElement{pid, 1})));
        EXPECT_EQ(h.commits.size(), 1u);
        EXPECT_EQ(h.coordinator->activePreparation(), preparation);
        EXPECT_FALSE(preparation->isFinished());
    }
}

TEST(WindowRegistryFocusCoordinatorTests, ARecoveringPreparationWhoseAnchorMovedEndsWithNone) {
    FocusHarness h;
    auto preparation = h.activePreparation();
    preparation->isRecoveringSourceContext = true;
    // The preparation is recovering on the basis of window 2, but the read finds window 1. What it
    // was recovering no longer holds, so it ends with none and a stored receipt is dropped too.
    // The commit of window 1 is not affected.
    preparation->recoveryAnchor = windowOf(pid, 2);
    auto [shot, completion] = makeOneShot<std::optional<WindowSwitcherPreparationResult>>();
    preparation->install(completion);
    auto delivered = std::make_shared<std::optional<std::optional<WindowSwitcherPreparationResult>>>();
    spawn(h.executor, collect(std::move(shot), delivered));
    h.coordinator->setPreparationReceipt(h.receipt());
    h.startRead();
    h.answer(FocusHarness::sampleOf(1, Evidence::accessibilityFocusedWindow, RegistryAXElement::make(AXElement{pid, 1})));

    ASSERT_TRUE(delivered->has_value());
    EXPECT_EQ(**delivered, std::nullopt);
    EXPECT_EQ(h.coordinator->activePreparation(), nullptr);
    EXPECT_FALSE(h.coordinator->preparationReceipt());
    EXPECT_EQ(h.committedNumbers(), std::vector<std::int64_t>{1});
}

// Two anchors match when both are absent, or when both have a window number and name the same
// registered window. An identity without a number does not even match itself, because nothing ties
// it to a window, and a number reused under another node ID is a different anchor.
TEST(WindowRegistryFocusCoordinatorTests, SameAnchor) {
    auto renumbered = windowOf(pid, 1);
    renumbered.nodeID = testNode(4242);
    auto unnumbered = windowOf(pid, 1);
    unnumbered.windowNumber.reset();
    const std::vector<std::tuple<std::string, std::optional<WindowIdentity>, std::optional<WindowIdentity>, bool>> cases{
        {"both absent", std::nullopt, std::nullopt, true},
        {"one absent", windowOf(pid, 1), std::nullopt, false},
        {"the same window", windowOf(pid, 1), windowOf(pid, 1), true},
        {"same number, another registered window", windowOf(pid, 1), renumbered, false},
        {"without numbers", unnumbered, unnumbered, false},
        {"other numbers", windowOf(pid, 1), windowOf(pid, 2), false},
    };
    for (const auto& [name, a, b, expected] : cases)
        EXPECT_EQ(WindowRegistryFocusCoordinator::sameAnchor(a, b), expected) << name;
}

namespace {

using Phase = WindowSwitcherPreparationPhase;
using Delivered = std::optional<std::optional<WindowSwitcherPreparationResult>>;

// Takes the coordinator as a shared pointer by value, so it stays alive while the preparation is
// suspended. As in collect, the outer optional is filled only once the caller has been answered.
Task<void> runPreparation(std::shared_ptr<WindowRegistryFocusCoordinator> coordinator,
                          WindowRegistryFocusCoordinator::PhaseHandler onProgress, std::shared_ptr<Delivered> into) {
    auto preparing = coordinator->prepareForSwitcher(std::move(onProgress));
    auto value = co_await std::move(preparing);
    *into = value;
}

std::shared_ptr<Delivered> startPreparation(FocusHarness& h, TaskHandle<void>* handle = nullptr) {
    auto delivered = std::make_shared<Delivered>();
    // The progress callback refers to the harness, which therefore has to outlive the preparation.
    auto task = spawn(h.executor, runPreparation(h.coordinator, [&h](Phase phase) { h.phases.push_back(phase); }, delivered));
    if (handle) *handle = task;
    // After this the preparation has reported its first phase and waits for its read, unless the
    // source inventory was not current.
    h.settle();
    return delivered;
}

}  // namespace

TEST(WindowRegistryFocusCoordinatorTests, PreparationPhaseSequences) {
    {
        SCOPED_TRACE("verified during the first wait");
        FocusHarness h;
        const auto delivered = startPreparation(h);
        // The read is confirmed within the first wait, so the later phases are skipped.
        h.answer(FocusHarness::sampleOf(1, Evidence::accessibilityFocusedWindow, RegistryAXElement::make(AXElement{pid, 1})));
        ASSERT_TRUE(delivered->has_value());
        EXPECT_EQ((**delivered)->outcome, WindowSwitcherPreparationOutcome::verifiedSource);
        EXPECT_EQ(h.phases, std::vector<Phase>{Phase::readingFocus});
        // Well past the 0.08 s wait, to show that its timer does nothing once the preparation has
        // finished.
        h.executor.advance(1);
        EXPECT_EQ(h.phases, std::vector<Phase>{Phase::readingFocus});
        EXPECT_TRUE(h.coordinator->isSwitcherPreparationCurrent(***delivered));
    }
    {
        SCOPED_TRACE("no read result, anchor available: fallback after the re-check");
        FocusHarness h;
        const auto delivered = startPreparation(h);
        // The read is left unanswered. After 0.08 s the coordinator stops waiting, re-checks the
        // anchor, learns that it is available and answers with a fallback based on it.
        h.executor.advance(0.08);
        ASSERT_TRUE(delivered->has_value());
        EXPECT_EQ((**delivered)->outcome, WindowSwitcherPreparationOutcome::reconciledFallback);
        EXPECT_EQ(h.phases, (std::vector<Phase>{Phase::readingFocus, Phase::checkingAnchor, Phase::checkingClosure}));
    }
    {
        SCOPED_TRACE("a closed anchor reads again under its own deadline");
        FocusHarness h;
        // A closed anchor cannot serve as a fallback, so the focus is read again with a new wait
        // of 0.08 s. The caller is answered only after both waits, at 0.16 s; the first deadline
        // must not end the second read.
        h.availability = RegistryActivationTargetAvailability::closed;
        const auto delivered = startPreparation(h);
        h.executor.advance(0.08);
        EXPECT_FALSE(delivered->has_value());
        EXPECT_EQ(h.phases.back(), Phase::refreshingFocus);
        h.executor.advance(0.08);
        ASSERT_TRUE(delivered->has_value());
        EXPECT_EQ((**delivered)->outcome, WindowSwitcherPreparationOutcome::reconciledFallback);
    }
}

// Each row has one change made before the preparation starts and one made while its read is
// waiting. The re-check needs a numbered anchor that belongs to the running instance of the
// process and still names the same registered window; otherwise the preparation goes straight to
// the fallback.
TEST(WindowRegistryFocusCoordinatorTests, AnAnchorThatCannotBeRecheckedFallsBackAfterTheFirstRead) {
    using Setup = std::function<void(FocusHarness&)>;
    const std::vector<std::tuple<std::string, Setup, Setup>> cases{
        {"no anchor", [](FocusHarness& h) { h.anchor.reset(); }, [](FocusHarness&) {}},
        {"an anchor without a window number", [](FocusHarness& h) { h.anchor->windowNumber.reset(); },
         [](FocusHarness&) {}},
        {"an anchor of another instance of the process",
         [](FocusHarness& h) { h.anchor->processInstanceID = ProcessInstanceID("org.example.app", pid, test_support::testDate(999)); },
         [](FocusHarness&) {}},
        {"the anchor's number now names another registered window", [](FocusHarness&) {},
         [](FocusHarness& h) { h.anchor->nodeID = testNode(4242); }},
    };
    for (const auto& [name, atStart, duringRead] : cases) {
        SCOPED_TRACE(name);
        FocusHarness h;
        h.availability = RegistryActivationTargetAvailability::closed;
        atStart(h);
        const auto delivered = startPreparation(h);
        duringRead(h);
        h.executor.advance(0.08);
        ASSERT_TRUE(delivered->has_value());
        ASSERT_TRUE(**delivered);
        EXPECT_EQ((**delivered)->outcome, WindowSwitcherPreparationOutcome::reconciledFallback);
        // No re-check (it would have answered closed and read again).
        EXPECT_EQ(h.phases, std::vector<Phase>{Phase::readingFocus});
        EXPECT_EQ(h.readPIDs.size(), 1u);
    }
}

TEST(WindowRegistryFocusCoordinatorTests, ASecondPreparationAnswersTheFirstWithNone) {
    FocusHarness h;
    const auto first = startPreparation(h);
    // Stored between the two calls to show that starting a preparation also drops an existing
    // receipt, even one that would still be valid.
    h.coordinator->setPreparationReceipt(h.verifiedReceipt());
    const auto second = startPreparation(h);
    EXPECT_FALSE(h.coordinator->preparationReceipt());
    ASSERT_TRUE(first->has_value());
    // The first caller is answered at once rather than left to wait for the second preparation,
    // which then runs through its own wait and falls back.
    EXPECT_EQ(**first, std::nullopt);
    EXPECT_FALSE(second->has_value());
    h.executor.advance(0.08);
    ASSERT_TRUE(second->has_value());
    EXPECT_TRUE(**second);
}

TEST(WindowRegistryFocusCoordinatorTests, ACancelledCallerGetsNoneAndTheCleanUpLandsLater) {
    FocusHarness h;
    TaskHandle<void> handle;
    const auto delivered = startPreparation(h, &handle);
    const auto preparation = h.coordinator->activePreparation();
    handle.cancel();
    // Cancelling only queues the clean-up on the executor. Until that runs, the preparation is
    // still the active one, so code must not take it as gone directly after cancel().
    EXPECT_EQ(h.coordinator->activePreparation(), preparation);
    h.settle();
    ASSERT_TRUE(delivered->has_value());
    EXPECT_EQ(**delivered, std::nullopt);
    EXPECT_EQ(h.coordinator->activePreparation(), nullptr);
}

TEST(WindowRegistryFocusCoordinatorTests, APreparationWaitingForASourceThatNeverComesEndsAfterTwoSeconds) {
    FocusHarness h;
    // Without a current inventory there is no source context to verify against, so no read is
    // started. The preparation asks for an inventory once and waits two seconds for it: still
    // pending at 1.99, ended with none at 2.00.
    h.sourceState->hasCurrentInventory = false;
    const auto delivered = startPreparation(h);
    EXPECT_TRUE(h.readPIDs.empty());
    EXPECT_EQ(h.inventoryRequests, 1);
    h.executor.advance(1.99);
    EXPECT_FALSE(delivered->has_value());
    h.executor.advance(0.01);
    ASSERT_TRUE(delivered->has_value());
    EXPECT_EQ(**delivered, std::nullopt);
    EXPECT_EQ(h.coordinator->activePreparation(), nullptr);
    EXPECT_EQ(h.messages(), std::vector<std::string>{"Source preparation expired after=2.000000 pending=freshSource"});
}

TEST(WindowRegistryFocusCoordinatorTests, AStaleInventoryAtTheStartIsAwaitedThenReadOnce) {
    FocusHarness h;
    h.sourceState->hasCurrentInventory = false;
    const auto delivered = startPreparation(h);
    EXPECT_TRUE(h.readPIDs.empty());
    EXPECT_TRUE(h.phases.empty());
    EXPECT_EQ(h.inventoryRequests, 1);

    // Transitions before the inventory arrives: one more request for a new context, never a third.
    h.sourceState->context.membershipGeneration = 1;
    h.coordinator->sourceContextDidChange();
    EXPECT_EQ(h.inventoryRequests, 2);
    h.sourceState->context.membershipGeneration = 2;
    h.coordinator->sourceContextDidChange();
    EXPECT_EQ(h.inventoryRequests, 2);
    h.coordinator->sourceContextDidChange();
    EXPECT_EQ(h.inventoryRequests, 2);
    h.settle();
    EXPECT_TRUE(h.readPIDs.empty());
    EXPECT_FALSE(delivered->has_value());

    // The inventory arrives; desktops, process and anchor agree.
    h.sourceState->hasCurrentInventory = true;
    h.coordinator->sourceContextDidChange();
    h.settle();
    EXPECT_EQ(h.phases, std::vector<Phase>{Phase::refreshingFocus});
    EXPECT_EQ(h.readPIDs, std::vector<std::int32_t>{pid});
    const auto preparation = h.coordinator->activePreparation();
    ASSERT_TRUE(preparation);
    EXPECT_TRUE(preparation->isRecoveringSourceContext);
    // Only a read that starts after the recovery may confirm the source, so the minimum is the
    // revision of the read just scheduled.
    EXPECT_EQ(preparation->minimumRevision, h.coordinator->revision());

    // The same state again schedules nothing more.
    h.coordinator->sourceContextDidChange();
    h.settle();
    EXPECT_EQ(h.readPIDs.size(), 1u);

    h.answer(FocusHarness::focusedSample(1));
    ASSERT_TRUE(delivered->has_value());
    ASSERT_TRUE(**delivered);
    EXPECT_EQ((**delivered)->outcome, WindowSwitcherPreparationOutcome::verifiedSource);
    // The receipt carries membership generation 2, the context in force when the read was
    // confirmed, and not the one from the start.
    EXPECT_EQ(h.coordinator->preparationReceipt()->context, (RegistrySourcePreparationContext{1, 0, 2, {1}}));
    EXPECT_EQ(h.inventoryRequests, 2);
    EXPECT_EQ(h.messages(), std::vector<std::string>{"Confirmed focus pid=10 window=1 evidence=accessibilityFocusedWindow"});
}

// In each row the source context changes while the first read is waiting and one condition for
// recovery fails; the flags in the log line show which. The preparation then ends with none and
// starts no further phase. Each row runs with and without tracing, because tracing may add the log
// line but must not alter the outcome.
TEST(WindowRegistryFocusCoordinatorTests, ASourceContextChangeThatCannotBeRecoveredGivesUp) {
    using Change = std::function<void(FocusHarness&)>;
    const std::vector<std::tuple<std::string, Change, std::string>> cases{
        {"a new current desktop set",
         [](FocusHarness& h) { h.sourceState = RegistrySourcePreparationState{{1, 1, 1, {2}}, true}; },
         "epochStable=true desktopStable=false foregroundStable=true processStable=true anchorEstablished=true "
         "anchorStable=true anchorRejected=false"},
        {"a transition while the anchor moved to another window",
         [](FocusHarness& h) {
             // The moved generation is what makes the context differ. By itself it could be
             // recovered from; the second change in the same lambda is what prevents that.
             h.sourceState->context.membershipGeneration = 1;
             h.anchor = windowOf(pid, 2);
         },
         "epochStable=true desktopStable=true foregroundStable=true processStable=true anchorEstablished=true "
         "anchorStable=false anchorRejected=false"},
        {"a transition that left the anchor unfit as source",
         [](FocusHarness& h) {
             h.sourceState->context.membershipGeneration = 1;
             h.rejected.insert(1);
         },
         "epochStable=true desktopStable=true foregroundStable=true processStable=true anchorEstablished=true "
         "anchorStable=true anchorRejected=true"},
        {"another process in front",
         [](FocusHarness& h) {
             h.sourceState->context.membershipGeneration = 1;
             h.frontmost = otherPid;
         },
         "epochStable=true desktopStable=true foregroundStable=false processStable=true anchorEstablished=true "
         "anchorStable=true anchorRejected=false"},
    };
    for (const auto& [name, change, flags] : cases) {
        for (const bool tracing : {true, false}) {
            SCOPED_TRACE(name + (tracing ? ", tracing" : ", not tracing"));
            FocusHarness h;
            h.trace.isEnabled = tracing;
            const auto delivered = startPreparation(h);
            EXPECT_EQ(h.readPIDs.size(), 1u);
            change(h);
            h.coordinator->sourceContextDidChange();
            h.settle();
            ASSERT_TRUE(delivered->has_value());
            EXPECT_EQ(**delivered, std::nullopt);
            EXPECT_EQ(h.coordinator->activePreparation(), nullptr);
            EXPECT_FALSE(h.coordinator->preparationReceipt());
            EXPECT_EQ(h.phases, std::vector<Phase>{Phase::readingFocus});
            // The deadline that follows finds nothing to do.
            h.executor.advance(3);
            EXPECT_EQ(h.phases, std::vector<Phase>{Phase::readingFocus});
            EXPECT_EQ(h.coordinator->openingWaiterCount(), 0u);
            const std::vector<std::string> expected{"Source context recovery rejected " + flags};
            EXPECT_EQ(h.messages(), tracing ? expected : std::vector<std::string>{});
        }
    }
}

TEST(WindowRegistryFocusCoordinatorTests, AnEpochChangeWhileReadingIsTracedAndEndsWithNone) {
    FocusHarness h;
    h.trace.isEnabled = true;
    const auto delivered = startPreparation(h);
    // The preparation was started under epoch 0 and this makes it 1. Two lines are traced, the
    // first by the interrupted stage and the second by the attempt to recover, and the epoch is
    // the only unstable item in both.
    h.coordinator->invalidate("requestChanged");
    h.settle();
    ASSERT_TRUE(delivered->has_value());
    EXPECT_EQ(**delivered, std::nullopt);
    EXPECT_EQ(h.messages(),
              (std::vector<std::string>{
                  "Source preparation invalidated stage=readingFocus epochStable=false contextStable=true "
                  "foregroundStable=true processStable=true invalidation=requestChanged",
                  "Source context recovery rejected epochStable=false desktopStable=true foregroundStable=true "
                  "processStable=true anchorEstablished=true anchorStable=true anchorRejected=false"}));
}

// Apart from the first block, these cases have a stored receipt and no active preparation. The
// receipt survives as long as its context equals the current usable one and is cleared and logged
// otherwise.
TEST(WindowRegistryFocusCoordinatorTests, SourceContextDidChange) {
    const RegistrySourcePreparationContext context{1, 0, 0, {1}};
    {
        SCOPED_TRACE("neither receipt nor preparation");
        FocusHarness h;
        h.sourceState->context.desktopGeneration = 5;
        h.calls.clear();
        h.coordinator->sourceContextDidChange();
        // With nothing to check, the source state is looked up once and no other recorded callback
        // is called, although the desktop generation has changed.
        EXPECT_EQ(h.calls, std::vector<std::string>{"sourceState"});
        EXPECT_TRUE(h.messages().empty());
        EXPECT_EQ(h.inventoryRequests, 0);
        EXPECT_EQ(h.coordinator->epoch(), 0u);
    }
    {
        SCOPED_TRACE("two absent contexts keep the receipt");
        FocusHarness h;
        // The plain receipt has no context, and without a current inventory there is no usable one
        // now. Two absent contexts count as equal.
        h.sourceState->hasCurrentInventory = false;
        h.coordinator->setPreparationReceipt(h.receipt());
        h.coordinator->sourceContextDidChange();
        EXPECT_TRUE(h.coordinator->preparationReceipt());
        EXPECT_TRUE(h.messages().empty());
    }
    {
        SCOPED_TRACE("an equal context keeps the receipt");
        FocusHarness h;
        h.coordinator->setPreparationReceipt(h.verifiedReceipt());
        h.coordinator->sourceContextDidChange();
        EXPECT_TRUE(h.coordinator->preparationReceipt());
    }
    const std::vector<std::tuple<std::string, std::optional<RegistrySourcePreparationState>, std::string>> cleared{
        {"a change of the membership generation only", RegistrySourcePreparationState{{1, 0, 1, {1}}, true},
         "{client=1,desktop=0,membership=1,spaces=[1]}"},
        {"the tracking no longer ready", std::nullopt, "none"},
    };
    for (const auto& [name, state, newContext] : cleared) {
        SCOPED_TRACE(name);
        FocusHarness h;
        // The receipt is built before the state changes, so it holds the old context with
        // membership 0.
        h.coordinator->setPreparationReceipt(h.verifiedReceipt());
        h.sourceState = state;
        h.coordinator->sourceContextDidChange();
        EXPECT_FALSE(h.coordinator->preparationReceipt());
        EXPECT_EQ(h.messages(), std::vector<std::string>{
                                    "Source receipt cleared receipt=00000000-0000-0000-0000-0000000000AB "
                                    "rejectReason=sourceContext oldContext={client=1,desktop=0,membership=0,spaces=[1]} "
                                    "newContext=" + newContext});
    }
}

TEST(WindowRegistryFocusCoordinatorTests, ACallerCancelledEarlierSeesNoSecondCleanUp) {
    FocusHarness h;
    h.sourceState->hasCurrentInventory = false;
    TaskHandle<void> first;
    const auto firstDelivered = startPreparation(h, &first);
    h.executor.advance(0.5);
    first.cancel();
    h.settle();
    ASSERT_TRUE(firstDelivered->has_value());
    EXPECT_EQ(**firstDelivered, std::nullopt);

    h.executor.advance(0.5);
    const auto secondDelivered = startPreparation(h);
    const auto second = h.coordinator->activePreparation();
    ASSERT_TRUE(second);
    // The first preparation's two seconds are over: nothing happens to the second one.
    h.executor.advance(1.5);
    EXPECT_EQ(h.coordinator->activePreparation(), second);
    EXPECT_FALSE(secondDelivered->has_value());
    EXPECT_TRUE(h.messages().empty());
    // Its own two seconds end it.
    h.executor.advance(0.5);
    ASSERT_TRUE(secondDelivered->has_value());
    EXPECT_EQ(**secondDelivered, std::nullopt);
    EXPECT_EQ(h.messages(), std::vector<std::string>{"Source preparation expired after=2.000000 pending=freshSource"});
}

// The order of the checks decides which reason is logged and whether a revalidation is tried, so
// it is part of the behaviour. The rows must stay in the order in which the coordinator checks.
TEST(WindowRegistryFocusCoordinatorTests, PreparationRejectionsInCheckOrder) {
    using Rejection = WindowRegistryFocusCoordinator::PreparationRejection;
    using Break = std::function<void(FocusHarness&, RegistrySwitcherPreparationReceipt&, WindowSwitcherPreparationResult&)>;
    // Each row breaks its own check and every later one; the first broken check answers.
    const std::vector<std::pair<Rejection, Break>> checks{
        {Rejection::receiptID,
         [](FocusHarness&, RegistrySwitcherPreparationReceipt&, WindowSwitcherPreparationResult& r) {
             // Changes only the result passed in by the caller; the receipt keeps its own copy of
             // the token.
             r.token = Uuid::fromInteger(0xCD);
         }},
        {Rejection::epoch,
         [](FocusHarness&, RegistrySwitcherPreparationReceipt& receipt, WindowSwitcherPreparationResult&) {
             receipt.epoch += 1;
         }},
        {Rejection::sourceContext,
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt&, WindowSwitcherPreparationResult&) {
             h.sourceState->context.membershipGeneration = 1;
         }},
        {Rejection::frontmostPID,
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt&, WindowSwitcherPreparationResult&) {
             h.frontmost = otherPid;
         }},
        {Rejection::anchor,
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt&, WindowSwitcherPreparationResult&) {
             h.anchor = windowOf(pid, 2);
         }},
        {Rejection::processIdentity,
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt&, WindowSwitcherPreparationResult&) {
             h.applications[pid].launchDate = test_support::testDate(999);
         }},
        {Rejection::windowIdentity,
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt&, WindowSwitcherPreparationResult&) {
             h.identities[1].nodeID = testNode(4242);
         }},
        {Rejection::invalidBinding,
         [](FocusHarness&, RegistrySwitcherPreparationReceipt& receipt, WindowSwitcherPreparationResult&) {
             receipt.element->invalidate();
         }},
        {Rejection::sourceUnavailable,
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt&, WindowSwitcherPreparationResult&) {
             h.rejected.insert(1);
         }},
        {Rejection::revision,
         [](FocusHarness&, RegistrySwitcherPreparationReceipt& receipt, WindowSwitcherPreparationResult&) {
             receipt.revision += 1;
         }},
    };
    {
        FocusHarness h;
        EXPECT_EQ(h.coordinator->preparationRejection(h.verifiedReceipt().result), Rejection::missingReceipt);
    }
    // Runs one step beyond the last row. In that final round nothing is broken and no rejection is
    // expected, which shows that the starting receipt is valid.
    for (std::size_t first = 0; first <= checks.size(); ++first) {
        const std::optional<Rejection> expected =
            first < checks.size() ? std::optional<Rejection>(checks[first].first) : std::nullopt;
        SCOPED_TRACE(expected ? toString(*expected) : std::string("current"));
        FocusHarness h;
        auto receipt = h.verifiedReceipt();
        auto result = receipt.result;
        // With first = 3, for example, everything from the front process to the revision is broken
        // while token, epoch and source context still match, so frontmostPID must be the answer. A
        // check moved ahead of its place would report its own reason instead.
        for (std::size_t k = first; k < checks.size(); ++k) checks[k].second(h, receipt, result);
        h.coordinator->setPreparationReceipt(receipt);
        EXPECT_EQ(h.coordinator->preparationRejection(result), expected);
    }
    {
        SCOPED_TRACE("another outcome under the same token");
        FocusHarness h;
        const auto receipt = h.verifiedReceipt();
        h.coordinator->setPreparationReceipt(receipt);
        // The stored result has to match in both token and outcome; the token alone is not enough.
        EXPECT_EQ(h.coordinator->preparationRejection({receipt.result.token, WindowSwitcherPreparationOutcome::reconciledFallback}),
                  Rejection::receiptID);
    }
    using Edit = std::function<void(FocusHarness&, RegistrySwitcherPreparationReceipt&)>;
    // Compares what the two outcomes demand. A verified receipt needs an anchor, a context and an
    // element, and having them absent on both sides does not count as a match. A fallback receipt
    // makes no claim about the source, so it may lack all three and its window may be refused as a
    // source.
    const std::vector<std::tuple<std::string, Edit, std::optional<Rejection>>> receipts{
        {"a verified receipt without an anchor, none now",
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt& r) {
             r.anchor.reset();
             h.anchor.reset();
         },
         Rejection::anchor},
        {"a verified receipt without a context, none now",
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt& r) {
             r.context.reset();
             h.sourceState->hasCurrentInventory = false;
         },
         Rejection::anchor},
        {"a verified receipt without an element",
         [](FocusHarness&, RegistrySwitcherPreparationReceipt& r) { r.element = nullptr; }, Rejection::invalidBinding},
        {"a fallback receipt without element, anchor or context",
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt& r) {
             r.result.outcome = WindowSwitcherPreparationOutcome::reconciledFallback;
             r.element = nullptr;
             r.anchor.reset();
             r.context.reset();
             h.anchor.reset();
             h.sourceState->hasCurrentInventory = false;
             h.rejected.insert(1);
         },
         std::nullopt},
        {"a fallback receipt of a rejected source window",
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt& r) {
             r.result.outcome = WindowSwitcherPreparationOutcome::reconciledFallback;
             h.rejected.insert(1);
         },
         std::nullopt},
        {"no foreground process on either side",
         [](FocusHarness& h, RegistrySwitcherPreparationReceipt& r) {
             r.result.outcome = WindowSwitcherPreparationOutcome::reconciledFallback;
             r.foregroundPID.reset();
             r.application.reset();
             // No process in front then and none now is a match, so the fallback receipt stays
             // current.
             h.frontmost.reset();
         },
         std::nullopt},
    };
    for (const auto& [name, edit, expected] : receipts) {
        SCOPED_TRACE(name);
        FocusHarness h;
        auto receipt = h.verifiedReceipt();
        edit(h, receipt);
        h.coordinator->setPreparationReceipt(receipt);
        EXPECT_EQ(h.coordinator->preparationRejection(receipt.result), expected);
        EXPECT_EQ(h.coordinator->isSwitcherPreparationCurrent(receipt.result), !expected);
    }
}

// One rejection writes three info lines: counters, state and identity. The first row shows the
// values used when no receipt is stored: 0 for old counters, -1 for missing numbers and none for
// the rest.
TEST(WindowRegistryFocusCoordinatorTests, RejectionLogLines) {
    using Setup = std::function<void(FocusHarness&)>;
    const std::vector<std::tuple<std::string, Setup, WindowSwitcherPreparationResult, std::vector<std::string>>> cases{
        {"no receipt: the defaults", [](FocusHarness& h) { h.coordinator->setCountersForTesting(4, 9); },
         {Uuid::fromInteger(0xAB), WindowSwitcherPreparationOutcome::reconciledFallback},
         {"Source receipt rejected receipt=00000000-0000-0000-0000-0000000000AB rejectReason=missingReceipt "
          "oldRevision=0 newRevision=9 oldEpoch=0 newEpoch=4 invalidation=initial",
          "Source receipt state receipt=00000000-0000-0000-0000-0000000000AB storedReceipt=none "
          "outcome=reconciledFallback oldPID=-1 newPID=10 oldAnchor=-1 newAnchor=1 oldContext=none "
          "newContext={client=1,desktop=0,membership=0,spaces=[1]}",
          "Source receipt identity receipt=00000000-0000-0000-0000-0000000000AB oldNode=none "
          "registeredNode=none oldLaunch=none newLaunch=none"}},
        {"another result, another process instance and window, nothing in front now",
         [](FocusHarness& h) {
             h.frontmost.reset();
             h.anchor.reset();
             h.sourceState.reset();
             // The order matters. The invalidation raises the epoch to 1, the receipt built next
             // takes over that value, and the counters are then set to 0, which gives oldEpoch=1
             // and newEpoch=0. Launch date and node ID are changed last, so that the receipt still
             // holds the old ones.
             h.coordinator->invalidate("requestChanged");
             h.coordinator->setPreparationReceipt(h.verifiedReceipt(0xAB));
             h.coordinator->setCountersForTesting(0, 0);
             h.applications[pid].launchDate = test_support::testDate(333);
             h.identities[1].nodeID = testNode(0xEE);
         },
         {Uuid::fromInteger(0xCD), WindowSwitcherPreparationOutcome::verifiedSource},
         {"Source receipt rejected receipt=00000000-0000-0000-0000-0000000000CD rejectReason=receiptID "
          "oldRevision=0 newRevision=0 oldEpoch=1 newEpoch=0 invalidation=requestChanged",
          "Source receipt state receipt=00000000-0000-0000-0000-0000000000CD "
          "storedReceipt=00000000-0000-0000-0000-0000000000AB outcome=verifiedSource oldPID=10 newPID=-1 "
          "oldAnchor=1 newAnchor=-1 oldContext=none newContext=none",
          "Source receipt identity receipt=00000000-0000-0000-0000-0000000000CD "
          "oldNode=00000000-0000-0000-0000-000000002711 registeredNode=00000000-0000-0000-0000-0000000000EE "
          "oldLaunch=110.000 newLaunch=333.000"}},
    };
    for (const auto& [name, setup, result, lines] : cases) {
        SCOPED_TRACE(name);
        FocusHarness h;
        setup(h);
        // Removes messages written during the setup, so that just the lines of the rejection are
        // compared.
        h.logs.sink().clear();
        EXPECT_FALSE(h.coordinator->isSwitcherPreparationCurrent(result));
        EXPECT_EQ(h.messages(), lines);
        for (const auto& entry : h.logs.sink().entries()) {
            EXPECT_EQ(entry.level, LogLevel::info);
            EXPECT_EQ(entry.category, "WindowFocus");
        }
    }
}

namespace {

Task<void> runRevalidation(std::shared_ptr<WindowRegistryFocusCoordinator> coordinator,
                           WindowSwitcherPreparationResult result, std::shared_ptr<Delivered> into) {
    auto revalidating = coordinator->revalidateSwitcherPreparation(result);
    auto value = co_await std::move(revalidating);
    *into = value;
}

// Settling is enough for an answer when no fresh preparation is needed. Otherwise the revalidation
// is left waiting for a read that the test has to answer.
std::shared_ptr<Delivered> startRevalidation(FocusHarness& h, const WindowSwitcherPreparationResult& result) {
    auto delivered = std::make_shared<Delivered>();
    spawn(h.executor, runRevalidation(h.coordinator, result, delivered));
    h.settle();
    return delivered;
}

// A verified preparation of window 1 whose receipt a later read then made stale by revision only.
WindowSwitcherPreparationResult verifyThenReadAgain(FocusHarness& h) {
    const auto delivered = startPreparation(h);
    h.answer(FocusHarness::focusedSample(1));
    const auto result = delivered->value_or(std::nullopt);
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded here and the return below falls back to a default result.
    EXPECT_TRUE(result && result->outcome == WindowSwitcherPreparationOutcome::verifiedSource);
    // This read raises the revision past the one in the receipt and commits the same window, so
    // token, epoch, anchor and context still match and revision is the only reason left for a
    // rejection.
    h.startRead();
    h.answer(FocusHarness::sampleOf(1));
    return result.value_or(WindowSwitcherPreparationResult{});
}

}  // namespace

// A revision mismatch alone says that focus was read again, not that the source changed. The
// revalidation therefore runs a fresh preparation with exactly one more read and, since the same
// window is verified, answers the new result. Its token differs from the old one, so callers have
// to go on with the new result.
TEST(WindowRegistryFocusCoordinatorTests, RevalidationAfterARevisionRejectionAnswersTheFreshResult) {
    FocusHarness h;
    const auto old = verifyThenReadAgain(h);
    EXPECT_EQ(h.coordinator->preparationRejection(old), WindowRegistryFocusCoordinator::PreparationRejection::revision);
    const auto readsBefore = h.readPIDs.size();
    const auto delivered = startRevalidation(h, old);
    EXPECT_EQ(h.readPIDs.size(), readsBefore + 1);
    h.answer(FocusHarness::focusedSample(1));
    ASSERT_TRUE(delivered->has_value());
    ASSERT_TRUE(**delivered);
    EXPECT_EQ((**delivered)->outcome, WindowSwitcherPreparationOutcome::verifiedSource);
    EXPECT_NE((**delivered)->token, old.token);
    EXPECT_EQ(h.coordinator->preparationReceipt()->result, ***delivered);
    EXPECT_TRUE(h.coordinator->isSwitcherPreparationCurrent(***delivered));
}

// Two groups of cases end with none. In the first no fresh preparation is started, so reads and
// receipt stay as they were. In the second one does run, but its result cannot take the place of
// the old one.
TEST(WindowRegistryFocusCoordinatorTests, RevalidationAnswersNoneOtherwise) {
    using Rejection = WindowRegistryFocusCoordinator::PreparationRejection;
    // Without a fresh preparation.
    using Setup = std::function<WindowSwitcherPreparationResult(FocusHarness&)>;
    const std::vector<std::pair<std::string, Setup>> withoutPreparation{
        {"a result still current",
         [](FocusHarness& h) {
             const auto delivered = startPreparation(h);
             h.answer(FocusHarness::focusedSample(1));
             return delivered->value_or(std::nullopt).value_or(WindowSwitcherPreparationResult{});
         }},
        {"a result rejected for its epoch",
         [](FocusHarness& h) {
             auto receipt = h.verifiedReceipt();
             receipt.epoch += 1;
             // Epoch and revision are both off. The epoch is checked first, so the rejection is
             // not for the revision and no fresh preparation is tried.
             receipt.revision += 1;
             h.coordinator->setPreparationReceipt(receipt);
             return receipt.result;
         }},
        {"a fallback result rejected for its revision",
         [](FocusHarness& h) {
             auto receipt = h.verifiedReceipt();
             // The rejection is for the revision, but only a verified result is worth preparing
             // again; a fallback result is answered with none.
             receipt.result.outcome = WindowSwitcherPreparationOutcome::reconciledFallback;
             receipt.revision += 1;
             h.coordinator->setPreparationReceipt(receipt);
             EXPECT_EQ(h.coordinator->preparationRejection(receipt.result), Rejection::revision);
             return receipt.result;
         }},
    };
    for (const auto& [name, setup] : withoutPreparation) {
        SCOPED_TRACE(name);
        FocusHarness h;
        const auto result = setup(h);
        const auto receipt = h.coordinator->preparationReceipt();
        // Counted after the setup, because some setups read by themselves and only reads caused by
        // the revalidation matter.
        const auto reads = h.readPIDs.size();
        const auto delivered = startRevalidation(h, result);
        ASSERT_TRUE(delivered->has_value());
        EXPECT_EQ(**delivered, std::nullopt);
        EXPECT_EQ(h.readPIDs.size(), reads);
        EXPECT_EQ(h.coordinator->activePreparation(), nullptr);
        EXPECT_EQ(h.coordinator->preparationReceipt(), receipt);
    }
    // The fresh preparation's receipt stays.
    using Step = std::function<void(FocusHarness&)>;
    const std::vector<std::tuple<std::string, Step, WindowSwitcherPreparationOutcome, std::int64_t>> fresh{
        {"the fresh preparation verifies another window",
         [](FocusHarness& h) {
             // Anchor and focus move to window 2 together, so the fresh preparation succeeds, but
             // for another window than the caller's result was about.
             h.anchor = windowOf(pid, 2);
             h.answer(FocusHarness::focusedSample(2));
         },
         WindowSwitcherPreparationOutcome::verifiedSource, 2},
        {"the fresh preparation only falls back",
         [](FocusHarness& h) { h.executor.advance(0.08); },
         WindowSwitcherPreparationOutcome::reconciledFallback, 1},
    };
    for (const auto& [name, during, outcome, anchor] : fresh) {
        SCOPED_TRACE(name);
        FocusHarness h;
        const auto delivered = startRevalidation(h, verifyThenReadAgain(h));
        during(h);
        ASSERT_TRUE(delivered->has_value());
        EXPECT_EQ(**delivered, std::nullopt);
        ASSERT_TRUE(h.coordinator->preparationReceipt());
        // Although the caller gets none, the receipt of the fresh preparation remains stored with
        // its own outcome and anchor. A later query is measured against that one and not against
        // the old receipt.
        EXPECT_EQ(h.coordinator->preparationReceipt()->result.outcome, outcome);
        EXPECT_EQ(h.coordinator->preparationReceipt()->anchor, windowOf(pid, anchor));
    }
}
