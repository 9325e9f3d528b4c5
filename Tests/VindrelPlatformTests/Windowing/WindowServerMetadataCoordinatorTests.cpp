/*
 * Checks a coordinator that turns lists of window candidates into enrichment requests per process,
 * then files the answers under native window keys and in the registry store. A test feeds
 * candidates through reconcile, answers by hand or through enricher->answer, lets the world
 * settle, and then looks at the coordinator's maps, the registry windows and the recorded
 * eligibility changes. All of this shares one simulated desktop, clock and store, so the order of
 * reconcile, answer and settle decides the outcome. Later tests cover the timed retries, title
 * reads and liveness checks that run beside this path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataCoordinator.hpp"
#include "VindrelPlatformTests/Support/MetadataRegistryFixture.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

using Coordinator = WindowServerMetadataCoordinator;
using Result = WindowServerMetadataEnrichmentResult;
using Reason = WindowActivationCancellationReason;
using Candidates = std::vector<WindowServerMetadataCandidate>;

// Windows 100 and 101 of the editor (pid 10) and 200 of the viewer (pid 20), in the registry and on the desktop.
// The enricher is answered by hand.
struct MetadataTests : MetadataRegistryFixture {
    // The coordinator is given this member's address. Being declared before the coordinator, it is
    // destroyed after the fixture has let go of its reference.
    RegistryActivationTraceSwitches traceOff;
    // Collects the eligibility callbacks in order; tests compare the whole list, so an extra or
    // repeated callback fails them too.
    std::vector<std::pair<WindowNodeID, Reason>> eligibility;
    std::shared_ptr<Coordinator> coordinator;

    MetadataTests() {
        open(100);
        open(101);
        open(200, otherPid);
        install();
        Coordinator::Dependencies dependencies;
        dependencies.stateStore = store;
        dependencies.enricher = enricher;
        dependencies.accessibility = world.interfaces().accessibility;
        dependencies.executor = &world.executor();
        dependencies.titleExecutor = &world.axExecutor("Vindrel.AXTitles");
        dependencies.titleSubscriptionExecutor = &world.axExecutor("Vindrel.AXTitleSubscriptions");
        dependencies.livenessExecutor = &world.axExecutor("Vindrel.AXLiveness");
        dependencies.traceSwitches = &traceOff;
        coordinator = Coordinator::make(std::move(dependencies));
        coordinator->setActivationEligibilityChanged(
            [this](const WindowNodeID& id, Reason reason) { eligibility.emplace_back(id, reason); });
        // Presence is looked up on the desktop at the moment of asking, so closing a window there
        // is enough to change the answer.
        coordinator->setRefreshLivenessNativeState([this](WindowNodeID, NativeWindowKey asked) {
            return presenceNow(desktop.hasWindow(static_cast<std::uint32_t>(asked.windowNumber))
                                   ? RegistryNativeWindowPresence::present
                                   : RegistryNativeWindowPresence::absent);
        });
    }

    Candidates candidates(std::initializer_list<std::int64_t> numbers) const {
        Candidates list;
        for (const auto number : numbers) list.push_back(candidate(number));
        return list;
    }
    // Settling lets the scheduled work run up to the point where an answer is awaited. Tests that
    // must look at the state before that call coordinator->reconcile directly.
    void reconcile(const Candidates& list, bool allowsRemoval = true) {
        coordinator->reconcile(list, allowsRemoval, false);
        world.settle();
    }
    // Every requested window of the editor found live and ordinary; the process verified.
    static Result found(const WindowServerMetadataRequest& request, const std::string& title = "Found") {
        Result result;
        for (const auto number : request.windowIDs)
            result.metadata.push_back(record(number, element(number, request.processIdentifier),
                                             WindowPresentationState::ordinary, title));
        result.verifiedProcessIdentifiers = {request.processIdentifier};
        return result;
    }
    // Answers every waiting enrichment with `found`.
    void answerAll() {
        while (!enricher->waiting.empty()) {
            // The requests list keeps answered entries while waiting holds only open ones, so the
            // difference of the sizes is the index of the oldest open request: with three made and
            // two waiting, index 1. This relies on the open ones being the newest. Requests that
            // start while settling are answered by the same loop.
            const auto request = enricher->requests[enricher->requests.size() - enricher->waiting.size()];
            enricher->resolve(found(request));
            world.settle();
        }
    }
    std::size_t enrichments() const { return enricher->requests.size(); }
};

}  // namespace

TEST_F(MetadataTests, ReconcileReplacesWithRemovalAndMergesWithout) {
    reconcile(candidates({100, 101, 200}));
    answerAll();
    EXPECT_EQ(coordinator->metadataByNativeKey().size(), 3u);
    EXPECT_EQ(window(100).title, "Found");

    // Without removal an empty list changes nothing, and a partial one merges.
    reconcile({}, false);
    reconcile(candidates({100}), false);
    EXPECT_EQ(coordinator->candidatesByPID().at(pid).size(), 2u);
    EXPECT_EQ(coordinator->metadataByNativeKey().size(), 3u);

    // With removal allowed the list is the whole truth: window 101 goes, and so does the viewer's
    // process, along with their metadata.
    reconcile(candidates({100}));
    EXPECT_EQ(coordinator->candidatesByPID().size(), 1u);
    EXPECT_EQ(coordinator->candidatesByPID().at(pid).size(), 1u);
    EXPECT_EQ(coordinator->metadataByNativeKey().size(), 1u);
    EXPECT_TRUE(coordinator->metadata(key(100)));
}

TEST_F(MetadataTests, AListRepeatingAWindowIsToleratedAndTheLaterCandidateWins) {
    ScopedLogCapture logs;
    auto first = candidate(100);
    auto second = candidate(100);
    second.childWindowIDs = {900};
    reconcile({first, second, candidate(101)}, false);
    const auto& list = coordinator->candidatesByPID().at(pid);
    // Three entries for two windows leave two candidates. Window 100 stays in front, and the child
    // 900 shows that its later entry was the one kept.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().childWindowIDs, (std::set<std::int64_t>{900}));
    const auto messages = logs.sink().messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const std::string& line) { return line.find("repeat") != std::string::npos; }));
    answerAll();
    EXPECT_EQ(window(100).title, "Found");
}

TEST_F(MetadataTests, ANewNodeDropsTheKeysMetadataAndNewChildrenUnverifyTheProcess) {
    reconcile(candidates({100, 101}));
    answerAll();
    ASSERT_TRUE(coordinator->verifiedNodesByPID().contains(pid));

    auto children = candidates({100, 101});
    children[1].childWindowIDs = {555};
    // Checked without settling, so the effect comes from reconcile itself and not from a later
    // answer. A new child makes the process unverified but leaves the metadata already found for
    // window 101 in place.
    coordinator->reconcile(children, true, false);
    EXPECT_FALSE(coordinator->verifiedNodesByPID().contains(pid));
    EXPECT_TRUE(coordinator->metadata(key(101)));

    auto moved = candidates({100, 101});
    // The native key stays the same while the node behind it changes. Metadata is looked up by
    // key, so the old node's record has to go or it would be taken for the new node's.
    moved[0].nodeID = node(777);
    coordinator->reconcile(moved, true, false);
    EXPECT_FALSE(coordinator->metadata(key(100)));
}

TEST_F(MetadataTests, SpaceTransitionsStopWorkRaiseTheGenerationAndHoldBackScheduling) {
    reconcile(candidates({100, 101}));
    ASSERT_TRUE(coordinator->pendingRequest(pid));
    coordinator->beginSpaceTransition();
    // Each call raises the generation, even when no reconcile came between them, hence the 2
    // below.
    coordinator->beginSpaceTransition();
    EXPECT_EQ(coordinator->spaceGeneration(), 2u);
    EXPECT_FALSE(coordinator->pendingRequest(pid));
    EXPECT_TRUE(coordinator->verifiedNodesByPID().empty());

    // During the transition nothing is scheduled, not even for an activation.
    const auto before = enrichments();
    coordinator->applicationActivated(pid);
    // The last argument is true here and the hold on scheduling stays. The helper passes false,
    // and the same candidates then get a pending request.
    coordinator->reconcile(candidates({100, 101}), true, true);
    world.settle();
    EXPECT_EQ(enrichments(), before);
    EXPECT_FALSE(coordinator->pendingRequest(pid));

    reconcile(candidates({100, 101}));
    EXPECT_TRUE(coordinator->pendingRequest(pid));
    // A reset empties the candidates but does not wind the generation back.
    coordinator->reset();
    EXPECT_EQ(coordinator->spaceGeneration(), 2u);
    EXPECT_TRUE(coordinator->candidatesByPID().empty());
}

TEST_F(MetadataTests, ApplicationActivatedRereadsOnlyAnUnverifiedProcess) {
    reconcile(candidates({100, 101, 200}));
    answerAll();
    const auto before = enrichments();
    // The answer has verified the process, so its activation has nothing to read again.
    coordinator->applicationActivated(pid);
    world.settle();
    EXPECT_EQ(enrichments(), before);

    // The transition clears the verification, and the reconcile after it leaves fresh requests
    // unanswered. Activation then adds exactly one request, for the activated process alone.
    coordinator->beginSpaceTransition();
    reconcile(candidates({100, 101, 200}));
    const auto pending = enrichments();
    coordinator->applicationActivated(pid);
    world.settle();
    // Restarted even though one was pending.
    EXPECT_EQ(enrichments(), pending + 1);
    // No candidate belongs to this process, so there is nothing to request.
    coordinator->applicationActivated(12345);
    world.settle();
    EXPECT_EQ(enrichments(), pending + 1);
}

TEST_F(MetadataTests, ForgetAndForgetProcessDropTheirData) {
    reconcile(candidates({100, 101, 200}));
    answerAll();
    NativeWindowKey unknown = key(100);
    // Only the number differs from a tracked key, so this shows that a match on the process alone
    // removes nothing.
    unknown.windowNumber = 4242;
    coordinator->forget(unknown);
    EXPECT_EQ(coordinator->candidatesByPID().at(pid).size(), 2u);

    coordinator->forget(key(100));
    EXPECT_FALSE(coordinator->metadata(key(100)));
    EXPECT_EQ(coordinator->candidatesByPID().at(pid).size(), 1u);
    // Forgetting one window also takes away the verified state of its whole process, although
    // window 101 is still a candidate.
    EXPECT_FALSE(coordinator->verifiedNodesByPID().contains(pid));

    coordinator->forgetProcess(pid);
    EXPECT_FALSE(coordinator->candidatesByPID().contains(pid));
    EXPECT_FALSE(coordinator->metadata(key(101)));
    EXPECT_TRUE(coordinator->metadata(key(200)));
}

TEST_F(MetadataTests, CancelAllStopsWorkButKeepsData) {
    reconcile(candidates({100, 101}));
    answerAll();
    // The viewer is new and unanswered, so it has a request to cancel. The editor's metadata and
    // verification come from the earlier answer and must outlive the cancellation.
    reconcile(candidates({100, 101, 200}));
    ASSERT_TRUE(coordinator->pendingRequest(otherPid));
    coordinator->cancelAll();
    EXPECT_FALSE(coordinator->pendingRequest(otherPid));
    EXPECT_EQ(coordinator->candidatesByPID().size(), 2u);
    EXPECT_TRUE(coordinator->metadata(key(100)));
    EXPECT_TRUE(coordinator->verifiedNodesByPID().contains(pid));
}

TEST_F(MetadataTests, AWindowIsReadWhenItsRecordOrShapeAsksForIt) {
    // Each case alters a fresh candidate for an already answered window; reads tells whether that
    // change alone must cause another enrichment.
    struct Case {
        std::string name;
        std::function<void(WindowServerMetadataCandidate&)> change;
        bool reads;
    };
    const std::vector<Case> cases{
        {"good record", [](WindowServerMetadataCandidate&) {}, false},
        {"tags say 2", [](WindowServerMetadataCandidate& c) { c.rawWindow.tags = 2; }, true},
        {"space type mask", [](WindowServerMetadataCandidate& c) { c.rawWindow.spaceTypeMask = 4; }, true},
    };
    reconcile(candidates({200}));
    answerAll();
    for (const auto& c : cases) {
        auto lone = candidate(200);
        c.change(lone);
        const auto before = enrichments();
        reconcile({lone}, false);
        EXPECT_EQ(enrichments() > before, c.reads) << c.name;
        // A request left pending could absorb the next case's schedule, so each case ends its own.
        coordinator->cancelAll();
    }
    // Two windows of one process are always read whole.
    reconcile(candidates({100, 101}));
    answerAll();
    const auto before = enrichments();
    // The process is verified and the list unchanged, yet one more request goes out, and it names
    // both windows.
    reconcile(candidates({100, 101}), false);
    EXPECT_EQ(enrichments(), before + 1);
    EXPECT_EQ(enricher->requests.back().windowIDs, (std::set<std::int64_t>{100, 101}));
}

TEST_F(MetadataTests, APendingRequestSurvivesTheSameBatchAndIsReplacedByAChangedOne) {
    reconcile(candidates({100, 101, 200}));
    // One request for each of the two processes; the repeated batch below matches them and adds
    // none.
    ASSERT_EQ(enrichments(), 2u);
    reconcile(candidates({100, 101, 200}));
    EXPECT_EQ(enrichments(), 2u);

    // Without removal, a process absent from the batch keeps its request.
    reconcile(candidates({100, 101}), false);
    EXPECT_EQ(enrichments(), 2u);
    EXPECT_TRUE(coordinator->pendingRequest(otherPid));

    auto moved = candidates({100, 101});
    // A different set of spaces makes the editor's batch differ from the one being read, so its
    // request is replaced and the total rises from 2 to 3.
    moved[1].rawWindow.spaceIDs = {1, 2};
    reconcile(moved, false);
    EXPECT_EQ(enrichments(), 3u);

    // An authoritative batch without the viewer cancels its request.
    reconcile(moved);
    EXPECT_FALSE(coordinator->pendingRequest(otherPid));
}

TEST_F(MetadataTests, AStaleAnswerReschedulesAndAnAnswerTheEngineCannotTakeEndsItsRequest) {
    reconcile(candidates({100, 101}));
    // The registry renumbers window 101 while it is read.
    update(101, [](WindowRegistryWindowSeed& seed) { seed.spaceIDs = {1}; });
    currentSpaces = {1, 2};
    install();
    // This answer belongs to the state before the update. It is dropped, which leaves the old
    // title in place, and a second request takes over.
    enricher->resolve(found(enricher->requests.back()));
    world.settle();
    EXPECT_EQ(window(100).title, "Window 100");
    EXPECT_EQ(enrichments(), 2u);

    // While the engine is starting, the answer is not installed and no new request follows by
    // itself; the count moves to 3 only with the next reconcile.
    setEngine(WindowEngineStatus::starting());
    enricher->resolve(found(enricher->requests.back()));
    world.settle();
    EXPECT_FALSE(coordinator->pendingRequest(pid));
    EXPECT_EQ(window(100).title, "Window 100");
    setEngine(WindowEngineStatus::ready());
    reconcile(candidates({100, 101}));
    // A later identical schedule starts a new request.
    EXPECT_EQ(enrichments(), 3u);
    answerAll();
    EXPECT_EQ(window(100).title, "Found");
}

TEST_F(MetadataTests, PhantomAndFallbackRecordsInstallWithoutElements) {
    reconcile(candidates({100, 101}));
    Result result;
    // Window 101 is missing from an answer that verifies its process, and that absence is what
    // classifies it as phantom. Its node still counts among the verified ones, and its eligibility
    // change is reported once.
    result.metadata = {record(100, element(100))};
    result.verifiedProcessIdentifiers = {pid};
    enricher->resolve(result);
    world.settle();
    EXPECT_EQ(window(101).presentationState, WindowPresentationState::phantom);
    EXPECT_FALSE(coordinator->metadata(key(101))->element);
    EXPECT_EQ(eligibility, (std::vector<std::pair<WindowNodeID, Reason>>{{node(101), Reason::targetUnavailable}}));
    EXPECT_EQ(coordinator->verifiedNodesByPID().at(pid), (std::unordered_set<WindowNodeID>{node(100), node(101)}));

    // An unverified process: a window the registry holds as phantom but the answer represents goes back to
    // ordinary through a fallback record.
    coordinator->cancelAll();
    reconcile(candidates({100, 101}), false);
    Result partial;
    partial.metadata = {record(100, element(100))};
    // Being represented is weaker than having a record: it is enough to lift window 101 out of
    // phantom, but the process is not listed as verified and so stays unverified.
    partial.representedWindowIDs = {101};
    enricher->resolve(partial);
    world.settle();
    EXPECT_EQ(window(101).presentationState, WindowPresentationState::ordinary);
    EXPECT_FALSE(coordinator->verifiedNodesByPID().contains(pid));
}

TEST_F(MetadataTests, WhileAClosureIsPendingOnlyALiveClassifiedElementInstalls) {
    reconcile(candidates({100, 101}));
    answerAll();
    const auto bound = coordinator->metadata(key(100))->element;
    bound->invalidate();  // as a destruction report would, without the check finishing yet
    ASSERT_TRUE(coordinator->liveness()->isCheckingInvalidatedBinding(node(100)));
    coordinator->cancelAll();
    // Binding the same invalidated element again does not end the check on the node.
    coordinator->liveness()->binding(bound, node(100));
    ASSERT_TRUE(coordinator->liveness()->isCheckingInvalidatedBinding(node(100)));

    coordinator->reconcile(candidates({100, 101}), false, false);
    coordinator->liveness()->stop();
    coordinator->liveness()->binding(bound, node(100));
    world.settle();
    Result result;
    // One answer carries both outcomes: the record without an element must not overwrite window
    // 100, while window 101 still takes its new title. The decision is made per window, not per
    // answer.
    result.metadata = {record(100, nullptr, WindowPresentationState::ordinary, "No element"),
                       record(101, element(101), WindowPresentationState::ordinary, "Kept")};
    result.verifiedProcessIdentifiers = {pid};
    enricher->resolve(result);
    world.settle();
    EXPECT_EQ(window(100).title, "Found");
    EXPECT_EQ(window(101).title, "Kept");
}

TEST_F(MetadataTests, UnmatchedWindowsAreRetriedAfter150450And1200Milliseconds) {
    // Answers every request at once and leaves out window 101, so each read ends with the same
    // window unmatched.
    enricher->answer = [](const WindowServerMetadataRequest& request) {
        Result result;
        result.metadata = {record(100, element(100))};
        result.verifiedProcessIdentifiers = {request.processIdentifier};
        return result;
    };
    // Window 101 stays on the other desktop, so it is never classified phantom and keeps being retried.
    update(101, [](WindowRegistryWindowSeed& seed) { seed.spaceIDs = {3}; });
    auto list = candidates({100, 101});
    list[1].rawWindow.spaceIDs = {3};
    const double start = world.clock().now();
    std::vector<double> readTimes;
    // The first answer is copied before the member is replaced. Calling enricher->answer from
    // inside the new function would call that function again without end.
    const auto answer = enricher->answer;
    enricher->answer = [&, answer](const WindowServerMetadataRequest& request) {
        readTimes.push_back(world.clock().now() - start);
        return answer(request);
    };
    reconcile(list);
    EXPECT_EQ(coordinator->retryCount(node(101)), 1);
    // A retry planned while another waits is not counted.
    reconcile(list, false);
    EXPECT_EQ(coordinator->retryCount(node(101)), 1);
    world.advance(5);
    // Two reads come from the reconciles and three from retries. The delays add up from one read
    // to the next: 0.150, then 0.150 + 0.450 = 0.600, then 0.600 + 1.200 = 1.800 seconds.
    ASSERT_EQ(readTimes.size(), 5u);
    EXPECT_NEAR(readTimes[2], 0.150, 1e-9);
    EXPECT_NEAR(readTimes[3], 0.600, 1e-9);
    EXPECT_NEAR(readTimes[4], 1.800, 1e-9);
    // Five seconds were allowed, 3.2 more than the last retry needed, so the count of 3 shows that
    // retrying has stopped.
    EXPECT_EQ(coordinator->retryCount(node(101)), 3);
    EXPECT_FALSE(coordinator->hasRetry(pid));
}

TEST_F(MetadataTests, ABurstOfTitleChangesGivesOneFollowUpReadAndAnEmptyTitleNeverBlanks) {
    reconcile(candidates({200}));
    answerAll();
    ASSERT_TRUE(coordinator->titleObserverIfMade()->isRegistered(otherPid));
    // The answer above caused accessibility calls of its own; clearing the log makes the counts
    // below start from the first retitle.
    desktop.clearLog();

    desktop.retitle(200, "First");
    world.settle();
    EXPECT_EQ(window(200).title, "First");
    // Counts title reads by their log lines, over everything logged since the log was cleared.
    const auto reads = [&] {
        const auto log = world.log();
        return std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.starts_with("copyAttributeValue") && line.find("AXTitle") != std::string::npos;
        });
    };
    EXPECT_EQ(reads(), 1);

    // Three changes while a read is in flight: one more read.
    coordinator->titleChanged(node(200));
    for (int change = 0; change < 3; ++change) coordinator->titleChanged(node(200));
    EXPECT_TRUE(coordinator->isTitlePending(node(200)));
    desktop.retitle(200, "Second");
    world.settle();
    // The total includes the read for the first title: one then, one in flight, and one follow-up
    // that stands for all the later changes and already sees the second title.
    EXPECT_EQ(reads(), 3);
    EXPECT_EQ(window(200).title, "Second");

    // The desktop really reports an empty title here, and the registry keeps the last one that had
    // text.
    desktop.retitle(200, "");
    world.settle();
    EXPECT_EQ(window(200).title, "Second");
}

TEST_F(MetadataTests, AClosedWindowTurnsPhantomAndStaysUntilTrackingRemovesIt) {
    reconcile(candidates({100, 101}));
    answerAll();
    // Taken before the window closes, because the metadata no longer holds the element afterwards
    // and its invalidation could not be checked.
    const auto bound = coordinator->metadata(key(101))->element;
    // The liveness pass finds what the desktop still shows.
    enricher->answer = [this](const WindowServerMetadataRequest& request) {
        Result result;
        for (const auto number : request.windowIDs)
            if (desktop.hasWindow(static_cast<std::uint32_t>(number)))
                result.metadata.push_back(record(number, element(number)));
        result.verifiedProcessIdentifiers = {request.processIdentifier};
        return result;
    };
    desktop.closeWindow(101);
    world.advance(1);
    EXPECT_TRUE(bound->isInvalidated());
    EXPECT_TRUE(coordinator->liveness()->closedNodes().contains(node(101)));
    EXPECT_EQ(window(101).presentationState, WindowPresentationState::phantom);
    EXPECT_EQ(window(101).title, "Found");
    EXPECT_FALSE(coordinator->metadata(key(101))->element);
    // The reason is targetClosed, unlike the targetUnavailable given when a window is merely
    // missing from a verified answer.
    EXPECT_EQ(eligibility, (std::vector<std::pair<WindowNodeID, Reason>>{{node(101), Reason::targetClosed}}));
    // Only the closed window leaves the set of observed titles; the process keeps its entry, which
    // is why the result can be dereferenced.
    EXPECT_FALSE(coordinator->titleObserverIfMade()->desired(pid)->contains(node(101)));
    EXPECT_TRUE(store->state().windows().contains(node(101)));
}

TEST_F(MetadataTests, AdoptedRecordsPublishAtOnceAndKeepTheRegistryTitle) {
    reconcile(candidates({100, 101}));
    answerAll();
    const auto bound = coordinator->metadata(key(100))->element;
    // Invalidating the element while its window stays open makes the recheck look for a
    // replacement, which the answer below supplies.
    bound->invalidate();
    enricher->answer = [](const WindowServerMetadataRequest& request) {
        Result result;
        for (const auto number : request.windowIDs)
            result.metadata.push_back(record(number, element(number), WindowPresentationState::auxiliary, "Re-read"));
        result.verifiedProcessIdentifiers = {request.processIdentifier};
        return result;
    };
    auto verdict = spawn(world.executor(), RegistryWindowLivenessCoordinator::recheck(coordinator->liveness(), identity(100)));
    world.advance(1);
    // A new element was found, yet the verdict for this recheck is uncertain and not a plain
    // confirmation.
    EXPECT_EQ(verdict.value(), RegistryActivationTargetAvailability::uncertain);
    const auto* adopted = coordinator->metadata(key(100));
    ASSERT_TRUE(adopted);
    EXPECT_NE(adopted->element, bound);
    // The adopted record takes its element and presentation state from the new read but not its
    // title, so "Re-read" shows up neither here nor in the registry.
    EXPECT_EQ(adopted->title, "Found");
    EXPECT_EQ(window(100).title, "Found");
    EXPECT_EQ(window(100).presentationState, WindowPresentationState::auxiliary);
    // Nothing is left waiting to be published, so readers of the store already see the auxiliary
    // state.
    EXPECT_FALSE(store->hasPendingPublish());
}
