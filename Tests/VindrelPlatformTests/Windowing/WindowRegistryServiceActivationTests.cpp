/*
 * Exercises how WindowRegistryService begins, continues, runs, verifies and finalises a window
 * activation on a simulated desktop. Most tests build an Activation, which puts a
 * ScriptedCoordinator in front of the harness's real coordinator; it takes its answers from a
 * ScriptedChecks that the test fills beforehand and inspects afterwards. A ScriptedActions can
 * also replace the platform half, so that the number of attempts can be counted. The scripts are
 * consumed while the service runs, so they have to be filled before the call handed to run. The
 * closing tests substitute nothing, or just the activator, to check what the service wires in by
 * itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>

#include "VindrelPlatformTests/Support/ForwardingRegistryCoordinator.hpp"
#include "VindrelPlatformTests/Support/RegistryServiceHarness.hpp"

using namespace vindrel;
using test_support::RegistryServiceHarness;
using test_support::SimulatedDesktop;
using Availability = RegistryActivationTargetAvailability;
using Cancel = WindowActivationCancellationReason;

namespace {

// Wraps an answer that is already decided in a task. The parameter is taken by value so that the
// coroutine frame owns its copy however late the task is resumed.
Task<Availability> answer(Availability availability) { co_return availability; }

// The window-server tracking's target checks, scripted: the element the registry holds, the adjudications in
// order (then `available`), and whether validation finds the window gone. Everything else is the real
// coordinator's.
struct ScriptedChecks {
    // Taken from the front, one for each read. Once the queue is empty, lastElement is returned
    // again and again.
    std::deque<RegistryAXElementRef> elements;
    // Null until a first element is taken, so a test that queues nothing gets a target without an
    // element.
    RegistryAXElementRef lastElement;
    std::deque<Availability> adjudications;
    // Counts scripted and default answers alike, so a test can tell how many failures were put to
    // adjudication.
    int adjudicated = 0;
    // Reads that find the queue empty count too. Zero therefore shows that an activation ended
    // before it looked for an element.
    mutable int elementReads = 0;
};

// Cancellations go through the real coordinator's activationRequests, so the service sees them on
// the very request it holds.
class ScriptedCoordinator final : public test_support::ForwardingRegistryCoordinator {
public:
    // The checks are held by reference and must outlive this coordinator; the owner has to declare
    // them before whatever keeps the coordinator alive.
    ScriptedCoordinator(std::shared_ptr<WindowServerRegistryCoordinator> real, ScriptedChecks& checks)
        : ForwardingRegistryCoordinator(std::move(real)), checks_(checks) {}

    // The cancelled test comes first so that a request keeps the reason it already has. A window
    // missing from the state store then cancels the current request as closed, which is what lets
    // the service word the result.
    bool validateActivationTarget(const RequestPointer& request) override {
        if (request->isCancelled()) return false;
        if (real().stateStore()->containsWindow(request->item().identity)) return true;
        real().activationRequests()->cancelCurrent(Cancel::targetClosed);
        return false;
    }
    // The window asked about is ignored: the script counts reads, not windows, so a test has to
    // queue elements in the order the service will read them.
    RegistryAXElementRef cachedElement(const std::optional<WindowNodeID>&) const override {
        ++checks_.elementReads;
        if (!checks_.elements.empty()) {
            checks_.lastElement = checks_.elements.front();
            checks_.elements.pop_front();
        }
        return checks_.lastElement;
    }
    // An answer of closed also cancels the request, while uncertain is merely returned and leaves
    // it to the service to act on.
    Task<Availability> adjudicateActivationTarget(RequestPointer request) override {
        ++checks_.adjudicated;
        Availability next = Availability::available;
        if (!checks_.adjudications.empty()) {
            next = checks_.adjudications.front();
            checks_.adjudications.pop_front();
        }
        // Compared with the current request first, because cancelCurrent takes no request: a late
        // answer about an old request would otherwise cancel its successor.
        if (next == Availability::closed && real().activationRequests()->current() == request)
            real().activationRequests()->cancelCurrent(Cancel::targetClosed);
        return answer(next);
    }

private:
    ScriptedChecks& checks_;
};

// The platform half of activation, scripted: each attempt answers the next result (then the last one again).
class ScriptedActions final : public WindowRegistryActionCoordinating {
public:
    // Needs at least one entry before the first attempt, since front on an empty deque is
    // undefined.
    mutable std::deque<WindowActivationResult> results;
    mutable int attempts = 0;

    // Neither the element nor the validation and permit arguments influence the answer, so the
    // number of attempts depends on the service alone.
    Task<WindowActivationResult> activateWindow(RequestPointer request, RegistryAXElementRef, FocusIdentities,
                                                PreviewRecoveryClaim, UnresolvedTargetValidation,
                                                FrontmostFallbackPermitSource) const override {
        ++attempts;
        WindowActivationResult result = results.front();
        // The last entry stays in place. One scripted failure therefore answers every further
        // attempt in the same way.
        if (results.size() > 1) results.pop_front();
        // The script is written without knowing the window, so the request's own item is filled in
        // here.
        result.item = request->item();
        return answered(result);
    }
    Task<WindowActionResult> performWindowAction(WindowAction, WindowItem, RegistryAXElementRef) const override {
        return answered(WindowActionResult{});
    }
    Task<WindowFocusVerificationResult> verifyFocusedWindow(RequestPointer, FocusIdentities,
                                                            RegistryAXElementRef) const override {
        return answered(WindowFocusVerificationResult{WindowFocusVerificationStatus::indeterminate,
                                                      WindowFocusVerificationEvidence::none});
    }

private:
    // By value for the same reason as answer above: the result lives in the coroutine frame and
    // not in the caller's locals.
    template <class T>
    static Task<T> answered(T value) {
        co_return value;
    }
};

// Member order matters. The harness is given a lambda that uses checks and a copy of actions, so
// both come before it; draft and photo open windows through the harness, so they follow.
// Destruction runs the other way and takes the harness down before the checks its coordinator
// refers to. As the lambda captures this, the object must stay where it was built.
struct Activation {
    ScriptedChecks checks;
    std::shared_ptr<ScriptedActions> actions;
    RegistryServiceHarness harness{{},
                                   [this](std::shared_ptr<WindowServerRegistryCoordinator> real) {
                                       return std::make_shared<ScriptedCoordinator>(std::move(real), checks);
                                   },
                                   actions};
    std::uint32_t draft = harness.open(RegistryServiceHarness::editor, "Draft");
    std::uint32_t photo = harness.open(RegistryServiceHarness::viewer, "Photo");

    // Leaves the editor's Draft in front, so that Photo, in the viewer, is a target in another
    // application. The tests rely on this starting position.
    explicit Activation(std::shared_ptr<ScriptedActions> scripted = nullptr) : actions(std::move(scripted)) {
        harness.startReady();
        harness.desktop.focus(draft);
        // Gives the registry time to take in the focus change before a test begins a request.
        harness.advance(1.0);
    }
    // Every call makes a new object. A test that wants the registry to hold the same element twice
    // has to queue the same pointer twice.
    static RegistryAXElementRef element(std::uint64_t id) {
        return std::make_shared<RegistryAXElement>(AXElement{RegistryServiceHarness::editor, id});
    }
};

// The wording comes from the request's cancellation reason and not from the base result, which may
// be present or absent.
TEST(WindowRegistryServiceActivation, CancelledResultsWordTheCancellation) {
    Activation fixture;
    auto& service = *fixture.harness.service;
    const WindowItem item = *fixture.harness.item(fixture.draft);
    // Starts from a full success, so that the expectations below show which fields a cancellation
    // overrides and which it leaves.
    WindowActivationResult base;
    base.success = true;
    base.raisedWindow = true;
    base.targetWindowFocused = true;
    base.message = "Switched.";
    base.item = item;
    struct Row {
        std::optional<Cancel> reason;
        WindowActivationFailureReason failure;
        std::string message;
    };
    // The last row has no reason at all, and it is expected to be worded like a superseded
    // request.
    for (const Row& row : {Row{Cancel::superseded, WindowActivationFailureReason::superseded, "Window activation was superseded."},
                           Row{Cancel::targetClosed, WindowActivationFailureReason::targetClosed, "This window has closed."},
                           Row{Cancel::targetUnavailable, WindowActivationFailureReason::targetUnavailable,
                               "This window is temporarily unavailable."},
                           Row{std::nullopt, WindowActivationFailureReason::superseded, "Window activation was superseded."}}) {
        auto request = service.activationRequests()->begin(item);
        // Finishing ends the request without giving it a reason, which is how the row without one
        // is produced.
        if (row.reason)
            service.activationRequests()->cancelCurrent(*row.reason);
        else
            service.activationRequests()->finish(request);
        const auto built = service.cancelledActivationResult(*request, base);
        EXPECT_FALSE(built.success);
        EXPECT_FALSE(built.targetWindowFocused);
        EXPECT_TRUE(built.raisedWindow) << "the rest of the base is kept";
        EXPECT_EQ(built.failureReason, row.failure);
        EXPECT_EQ(built.message, row.message);
        // With no base the item has to come from the request, and Accessibility counts as trusted,
        // so the result does not look like a missing permission.
        const auto blank = service.cancelledActivationResult(*request, std::nullopt);
        EXPECT_FALSE(blank.raisedWindow);
        EXPECT_TRUE(blank.accessibilityTrusted);
        EXPECT_EQ(blank.item, item);
        EXPECT_EQ(blank.message, row.message);
    }
}

// Beginning a request for a window the registry has already dropped still returns a request,
// cancelled from the start, so callers get a worded result through the normal path.
TEST(WindowRegistryServiceActivation, ARemovedWindowGivesAClosedRequestWithoutAnAttempt) {
    Activation fixture;
    auto& harness = fixture.harness;
    // Copied while the window is still listed; after the close the registry has no item to begin a
    // request with.
    const WindowItem item = *harness.item(fixture.draft);
    harness.desktop.closeWindow(fixture.draft);
    // Lets the registry notice the close. Without this step the request would begin alive, as in
    // the default wiring test further down.
    harness.advance(1.0);
    ASSERT_FALSE(harness.item(fixture.draft));
    auto request = harness.service->beginActivationRequest(item);
    EXPECT_EQ(request->cancellationReason(), Cancel::targetClosed);
    EXPECT_EQ(request->foregroundProcessIdentifierAtStart, RegistryServiceHarness::editor);
    // The closed window belonged to the editor, which is still in front, so the target's
    // application counts as seen already.
    EXPECT_TRUE(request->hasObservedTargetApplication);
    const auto result = harness.run(harness.service->activateWindow(request));
    EXPECT_EQ(result.message, "This window has closed.");
    EXPECT_EQ(fixture.checks.elementReads, 0) << "the action coordinator was not asked";
}

// Continuing carries an activation on to another window after its target has closed. It is refused
// when the front has moved to an application that is neither the old target's nor the new one's.
TEST(WindowRegistryServiceActivation, ContinuationRefusedWithAThirdApplicationInFront) {
    Activation fixture;
    auto& harness = fixture.harness;
    SimulatedDesktop::Process third;
    third.pid = 30;
    third.bundleIdentifier = "org.example.Third";
    harness.desktop.launch(third);
    const auto other = harness.open(30, "Other");
    harness.advance(1.0);
    auto previous = harness.service->beginActivationRequest(*harness.item(fixture.draft));
    // Ends the first request as a closing target would, so that there is something to continue
    // from.
    harness.service->activationRequests()->cancelCurrent(Cancel::targetClosed);
    // The front moves from the editor to process 30 after the request began; the new target
    // belongs to the viewer, so neither side of the chain explains it.
    harness.desktop.focus(other);
    harness.settle();
    EXPECT_EQ(harness.service->continueActivationRequest(previous, *harness.item(fixture.photo)), nullptr);
    // A refusal leaves no request current, so nothing later can act on a half-started one.
    EXPECT_EQ(harness.service->activationRequests()->current(), nullptr);
    EXPECT_EQ(harness.coordinator().focusCoordinator().readingPID(), 30) << "focus tracking re-armed for the front";

    // With the previous target's application in front the chain goes on, stamped.
    auto again = harness.service->beginActivationRequest(*harness.item(fixture.draft));
    // No focus changes in this half: process 30 was in front when this request began and still is.
    // The continuation is therefore accepted and stamped with 30.
    harness.service->activationRequests()->cancelCurrent(Cancel::targetClosed);
    auto next = harness.service->continueActivationRequest(again, *harness.item(fixture.photo));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->foregroundProcessIdentifierAtStart, 30);
    // Photo belongs to the viewer, which has not been in front since the request began.
    EXPECT_FALSE(next->hasObservedTargetApplication);
}

// Our own window in front when the activation starts (the search panel): as it closes the window manager focuses
// what stood behind it. That hand-back is ours, not the user's choice; another application, or the one behind
// once the target has come, still supersedes.
TEST(WindowRegistryServiceActivation, TheFocusHandedBackAsOurWindowClosesDoesNotSupersede) {
    constexpr std::int32_t ownPid = 1;
    constexpr std::int32_t thirdPid = 30;
    struct Row {
        const char* name;
        // Order is significant: editor then viewer is a hand-back followed by the target, while
        // viewer then editor is a departure from the target.
        std::vector<std::int32_t> frontAfterwards;  // the applications focused after the request began, in order
        bool superseded;
    };
    // The request targets Photo with the editor standing behind our window. In the first row the
    // editor is the expected hand-back and the viewer the target, so nothing supersedes. In the
    // second the viewer has already arrived, so the editor's return counts as a choice. Process 30
    // is neither, so it supersedes whether or not a hand-back came before it.
    for (const Row& row : {Row{"hand-back, then the target", {RegistryServiceHarness::editor, RegistryServiceHarness::viewer}, false},
                           Row{"the one behind after the target", {RegistryServiceHarness::viewer, RegistryServiceHarness::editor}, true},
                           Row{"a third application", {thirdPid}, true},
                           Row{"hand-back, then a third application", {RegistryServiceHarness::editor, thirdPid}, true}}) {
        SCOPED_TRACE(row.name);
        Activation fixture;
        auto& harness = fixture.harness;
        for (auto [pid, bundle] : {std::pair{ownPid, "app.vindrel.Vindrel"}, std::pair{thirdPid, "org.example.Third"}}) {
            SimulatedDesktop::Process process;
            process.pid = pid;
            process.bundleIdentifier = bundle;
            harness.desktop.launch(process);
        }
        const std::map<std::int32_t, std::uint32_t> windows{{RegistryServiceHarness::editor, fixture.draft},
                                                            {RegistryServiceHarness::viewer, fixture.photo},
                                                            {thirdPid, harness.open(thirdPid, "Other")}};
        // Draft had the focus until now, which makes the editor the application behind our window
        // and the one expected in focusHandBackProcessIdentifier.
        harness.desktop.focus(harness.open(ownPid, "Vindrel Search Windows"));
        harness.advance(1.0);

        auto request = harness.service->beginActivationRequest(*harness.item(fixture.photo));
        EXPECT_EQ(request->foregroundProcessIdentifierAtStart, ownPid);
        EXPECT_EQ(request->focusHandBackProcessIdentifier, RegistryServiceHarness::editor);
        for (const std::int32_t pid : row.frontAfterwards) {
            harness.desktop.focus(windows.at(pid));
            // Settled after each step so that the service sees every focus change by itself and in
            // order, not just the final front.
            harness.settle();
        }
        EXPECT_EQ(request->isCancelled(), row.superseded);
        if (row.superseded) {
            EXPECT_EQ(request->cancellationReason(), Cancel::superseded);
        }
    }

    // With another program's window in front nothing is handed back.
    Activation fixture;
    auto request = fixture.harness.service->beginActivationRequest(*fixture.harness.item(fixture.photo));
    EXPECT_EQ(request->foregroundProcessIdentifierAtStart, RegistryServiceHarness::editor);
    EXPECT_FALSE(request->focusHandBackProcessIdentifier);
}

// A failure for a window of our own process is settled from the failure reason it carries; the
// target checks are not asked.
TEST(WindowRegistryServiceActivation, OwnWindowClosedIsFinalisedWithoutAdjudication) {
    Activation fixture;
    auto& harness = fixture.harness;
    WindowItem own = *harness.item(fixture.draft);
    // Just the process is changed, to that of the running test, which is how the service can
    // recognise the window as its own.
    own.identity.processIdentifier = static_cast<std::int32_t>(::getpid());
    auto request = harness.service->beginActivationRequest(own);
    WindowActivationResult failed;
    failed.accessibilityTrusted = true;
    // This reason is what the finalisation turns into both the message and the request's
    // cancellation.
    failed.failureReason = WindowActivationFailureReason::targetClosed;
    failed.item = own;
    const auto result = harness.run(harness.service->finalizeActivationFailure(request, failed));
    EXPECT_EQ(result.message, "This window has closed.");
    EXPECT_EQ(request->cancellationReason(), Cancel::targetClosed);
    EXPECT_EQ(fixture.checks.adjudicated, 0);
}

// After a failed attempt that adjudication calls available, the service reads the element again
// and tries once more only if it is a different, still valid one.
TEST(WindowRegistryServiceActivation, AFailureGetsOneExtraAttemptOnlyWithAFreshValidElement) {
    struct Row {
        std::string name;
        std::deque<RegistryAXElementRef> elements;
        std::deque<Availability> adjudications;
        // One adjudication follows each failed attempt, so 2 means that the extra attempt was
        // made.
        int adjudications_made;
        // Empty where the text is not checked, because the failed attempt then words its own
        // result.
        std::string message;
    };
    const auto a = Activation::element(7001);
    const auto b = Activation::element(7002);
    const auto dead = Activation::element(7003);
    // Differs from the first element but is no longer valid, which shows that being new is not
    // enough.
    dead->invalidate();
    // The first three rows begin with the same two reads and part at the third, so the third read
    // decides about the extra attempt: the same element or a dead one stops there, while b leads
    // to a second failure and a second adjudication. In the last two rows the first answer already
    // settles the matter.
    const std::vector<Row> rows = {
        {"same element: no extra attempt", {a, a, a}, {Availability::available}, 1, ""},
        {"invalidated element: no extra attempt", {a, a, dead}, {Availability::available}, 1, ""},
        {"fresh element, then closed", {a, a, b, b}, {Availability::available, Availability::closed}, 2,
         "This window has closed."},
        {"closed at once", {a, a}, {Availability::closed}, 1, "This window has closed."},
        {"uncertain at once", {a, a}, {Availability::uncertain}, 1, "This window is temporarily unavailable."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Activation fixture;
        auto& harness = fixture.harness;
        // Any attempt fails: the Accessibility interface lists no window to select.
        harness.desktop.addFault(test_support::SimulatedFault{.call = "copyAttributeValue", .error = -25204, .times = 1000});
        fixture.checks.elements = row.elements;
        fixture.checks.adjudications = row.adjudications;
        auto request = harness.service->beginActivationRequest(*harness.item(fixture.photo));
        const auto result = harness.run(harness.service->activateWindow(request), 10.0);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(fixture.checks.adjudicated, row.adjudications_made);
        if (!row.message.empty()) {
            EXPECT_EQ(result.message, row.message);
        }
    }
}

// Counts attempts directly instead of inferring them from adjudications, and checks that a
// vanished application is not retried or adjudicated.
TEST(WindowRegistryServiceActivation, ThroughASubstitutedActionCoordinatorAFailureIsRetriedOnceAtMost) {
    WindowActivationResult unconfirmed;
    unconfirmed.accessibilityTrusted = true;
    unconfirmed.failureReason = WindowActivationFailureReason::windowSelectionUnconfirmed;
    unconfirmed.message = "Could not confirm the window.";
    WindowActivationResult gone = unconfirmed;
    gone.failureReason = WindowActivationFailureReason::applicationUnavailable;
    gone.message = "The application is no longer running.";
    struct Row {
        std::string name;
        WindowActivationResult result;
        int attempts;
        int adjudications;
    };
    // In the first row each failure is adjudicated available: attempt, adjudication, attempt,
    // adjudication, then stop. In the second the reason is final, so there is one attempt and no
    // adjudication.
    for (const Row& row : {Row{"a fresh element each time: one extra attempt, never two", unconfirmed, 2, 2},
                           Row{"application gone: passed through untouched", gone, 1, 0}}) {
        SCOPED_TRACE(row.name);
        auto actions = std::make_shared<ScriptedActions>();
        actions->results = {row.result};
        Activation fixture(actions);
        // Six different elements are more than two attempts need, so a third attempt would not be
        // held back by a stale element. The limit has to come from the service.
        for (std::uint64_t id = 1; id <= 6; ++id) fixture.checks.elements.push_back(Activation::element(8000 + id));
        auto request = fixture.harness.service->beginActivationRequest(*fixture.harness.item(fixture.photo));
        const auto result = fixture.harness.run(fixture.harness.service->activateWindow(request));
        EXPECT_EQ(actions->attempts, row.attempts);
        EXPECT_EQ(fixture.checks.adjudicated, row.adjudications);
        EXPECT_EQ(result.message, row.result.message) << "available twice: the last attempt's own answer";
        // A failed activation is not a cancelled one: with the target still available, the request
        // keeps no cancellation.
        EXPECT_FALSE(request->isCancelled());
    }
}

// One request is verified three times: with its target not found, with the target adjudicated
// closed, and after that cancellation.
TEST(WindowRegistryServiceActivation, VerificationOnlyReadsAndTurnsACancellationIntoIndeterminate) {
    Activation fixture;
    auto& harness = fixture.harness;
    // Without an element of the target the read cannot find it: the adjudication is asked and, when it
    // leaves the request alone, the verification itself is the answer.
    auto request = harness.service->beginActivationRequest(*harness.item(fixture.photo));
    const auto unavailable = harness.run(harness.service->verifyFocusedWindowWithoutBlocking(request));
    EXPECT_EQ(unavailable.status, WindowFocusVerificationStatus::targetUnavailable);
    EXPECT_EQ(fixture.checks.adjudicated, 1);
    EXPECT_EQ(harness.desktop.frontmostProcess(), RegistryServiceHarness::editor) << "nothing was activated";

    // Queued just before the call that is to consume it. The scripted coordinator also cancels the
    // request on this answer, which is why the result becomes indeterminate rather than
    // targetUnavailable.
    fixture.checks.adjudications = {Availability::closed};
    const auto closed = harness.run(harness.service->verifyFocusedWindowWithoutBlocking(request));
    EXPECT_EQ(closed.status, WindowFocusVerificationStatus::indeterminate);
    EXPECT_EQ(closed.evidence, WindowFocusVerificationEvidence::none);

    const auto cancelled = harness.run(harness.service->verifyFocusedWindowWithoutBlocking(request));
    EXPECT_EQ(cancelled.status, WindowFocusVerificationStatus::indeterminate);
    EXPECT_EQ(fixture.checks.adjudicated, 2) << "a cancelled request is not read";
}

// A process identifier can be reused, so availability also depends on the launch date in the
// record.
TEST(WindowRegistryServiceActivation, AnApplicationRelaunchedUnderTheSamePidIsNotAvailable) {
    Activation fixture;
    auto& harness = fixture.harness;
    const auto before = harness.item(fixture.draft)->identity;
    ApplicationRecord record;
    record.processIdentifier = before.processIdentifier;
    record.bundleIdentifier = before.bundleIdentifier;
    // Taken from the running application so that the record matches it exactly; otherwise the
    // first expectation could fail for the wrong reason.
    record.launchDate = harness.world.desktop().interfaces().workspace->runningApplication(record.processIdentifier)->launchDate;
    EXPECT_TRUE(harness.service->isApplicationAvailable(record));
    harness.desktop.terminate(RegistryServiceHarness::editor);
    harness.advance(1.0);
    EXPECT_FALSE(harness.service->isApplicationAvailable(record));
    SimulatedDesktop::Process relaunched;
    relaunched.pid = RegistryServiceHarness::editor;
    relaunched.bundleIdentifier = "org.example.Editor";
    // Five seconds later than the recorded launch. The identifier is the same again, so it is this
    // date that gives the new process away.
    relaunched.launchDate = record.launchDate->addingTimeInterval(5);
    harness.desktop.launch(relaunched);
    EXPECT_FALSE(harness.service->isApplicationAvailable(record));
}

}  // namespace

// No check or activator substituted: the registry coordinator's own checks and the directed activator are
// wired in. The window-number lookup is on so that the registry binds elements to windows.
struct DefaultWiring {
    RegistryServiceHarness harness{[](WindowRegistryService::Dependencies& d) {
        d.nativeWindowIDProvider = NativeWindowIDProvider({}, false, *d.interfaces.accessibility);
    }};
    std::uint32_t draft = harness.open(RegistryServiceHarness::editor, "Draft");
    std::uint32_t photo = harness.open(RegistryServiceHarness::viewer, "Photo");

    // Same starting position as Activation: the editor's Draft in front and the viewer's Photo
    // behind.
    DefaultWiring() {
        harness.startReady();
        harness.desktop.focus(draft);
        harness.advance(1.0);
    }
    // Matches the beginning of an entry, so text after the prefix does not matter.
    bool logged(const std::string& prefix) const {
        const auto lines = harness.desktop.log();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
    }
};

// Unlike a window the registry has already dropped, this one is closed with no time for the
// registry to notice, so the request begins normally and the closing has to be found during the
// activation.
TEST(WindowRegistryServiceActivation, ByDefaultAWindowClosedUnderTheRegistryIsFoundClosed) {
    DefaultWiring fixture;
    auto& harness = fixture.harness;
    // Kept as a copy, because the request is begun with it after the window itself is gone.
    const WindowItem item = *harness.item(fixture.photo);
    harness.desktop.closeWindow(fixture.photo);
    auto request = harness.service->beginActivationRequest(item);
    const auto result = harness.run(harness.service->activateWindow(request));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.failureReason, WindowActivationFailureReason::targetClosed);
    EXPECT_EQ(result.message, "This window has closed.");
    EXPECT_EQ(request->cancellationReason(), Cancel::targetClosed);
}

// The success path with real checks: the application has to come to the front and the requested
// window has to be the focused one within it.
TEST(WindowRegistryServiceActivation, ByDefaultAnotherApplicationsWindowIsRaisedThroughTheRegistrysBinding) {
    DefaultWiring fixture;
    auto& harness = fixture.harness;
    EXPECT_TRUE(fixture.logged("loadFrontProcess")) << "the directed activator is built over the system's loader";
    auto request = harness.service->beginActivationRequest(*harness.item(fixture.photo));
    const auto result = harness.run(harness.service->activateWindow(request));
    EXPECT_TRUE(result.success) << result.message;
    EXPECT_EQ(harness.desktop.frontmostProcess(), RegistryServiceHarness::viewer);
    EXPECT_EQ(harness.desktop.focusedWindow(RegistryServiceHarness::viewer), fixture.photo);
}

// The entry points are loaded while the service is being built, so constructing a harness is
// enough to tell; no start or activation is needed.
TEST(WindowRegistryServiceActivation, ASubstitutedActivatorLeavesTheFrontProcessEntryPointsUnloaded) {
    // Exists to fill the activator slot. The test activates nothing, so its answer plays no part.
    struct Refusing final : WindowServerTargetActivating {
        bool activate(std::uint32_t, std::int32_t, const std::function<bool()>&) override { return false; }
    };
    RegistryServiceHarness harness{
        [](WindowRegistryService::Dependencies& d) { d.targetActivator = std::make_shared<Refusing>(); }};
    const auto lines = harness.desktop.log();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "loadFrontProcess"), 0);
}
