/*
 * Runs the window activation transaction against scripted operations on a manual clock and checks
 * which operations it called, in what order, and what result it gave. A test fills a Script,
 * runTransaction hands the script's operations to the transaction and drives it to the end, and
 * the test then compares the recorded calls with an expected list. The script is shared by the
 * test, the operations and the running coroutines, so it carries both the planned answers and the
 * record. The last test stops the same kinds of run at each suspension in turn, which relies on a
 * completed run having counted them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowActivationTransaction.hpp"
#include "VindrelPlatformTests/Support/ScriptedAnswers.hpp"

using namespace vindrel;

namespace {

using Status = WindowFocusVerificationStatus;
using Evidence = WindowFocusVerificationEvidence;
using Reading = WindowFocusVerificationResult;
using Permit = RegistryFrontmostFallbackPermit;

// The transaction never looks inside an element, so a test names one by a stand-in object's address.
RegistryAXElementRef testElement() {
    auto standIn = std::make_shared<int>(0);
    // The aliasing constructor shares ownership of the int while exposing its address as an
    // element pointer. The address therefore stays valid and distinct for as long as a reference
    // lives, but dereferencing it would be undefined, because no element exists there.
    return RegistryAXElementRef(standIn, reinterpret_cast<RegistryAXElement*>(standIn.get()));
}

template <class T>
using Answers = test_support::ScriptedAnswers<T>;

// Scripted operations that record every call. Each asynchronous one suspends once (the pause sleeps the
// selection retry interval on the manual clock); `stopAt` stops the attempt at that suspension, by the
// request or by the task's cancellation.
struct Script {
    // By default the target already reads as focused, resolves, is selected and can be raised,
    // while its application is not frontmost. A test overrides just the answers its path depends
    // on. One answer can serve several calls: a single selection reading covers three reads in the
    // selection failure test.
    Answers<Reading> focus{Reading{Status::matched, Evidence::accessibilityFocusedWindow}};
    Answers<RegistryAXElementRef> resolutions{testElement()};
    // With these defaults selecting reports the target as made main and focused but not raised, so
    // a later raise still has work to do. Setting `raised` is how a test makes that step
    // unnecessary.
    RegistryWindowPreparationResult preparation{false, true, false, true};
    Answers<Reading> selections{Reading{Status::matched, Evidence::accessibilityFocusedWindow}};
    bool raiseSucceeds = true;
    // An empty value stands for an application that is no longer running, which is a different
    // outcome from an activation that was tried.
    std::optional<RegistryApplicationActivationResult> application = RegistryApplicationActivationResult{true, false, false};
    Answers<bool> frontmost{false};
    // False makes the directed activation fail, so a test of the successful path has to switch
    // this on as well as `allowsTargetActivation`.
    bool targetActivates = false;
    bool allowsTargetActivation = false;
    std::shared_ptr<Permit> previewPermit;
    Answers<bool> validations{true};

    // Operations append their name before they suspend, so the order here is the order in which
    // the transaction started them. The check `isCurrent` is left out of the record.
    std::vector<std::string> calls;
    int pauses = 0;
    // The store revokes the permit handed out for the recovery at this pause (0: never).
    int revokeAtPause = 0;
    // Kept after the claim so that `pause` can revoke the permit and a test can still ask whether
    // it was finished once the run is over.
    std::shared_ptr<Permit> handedOutPermit;
    int suspensions = 0;
    // Counts from 1, matching `suspensions`, which is raised before the comparison. Empty means
    // the run is never stopped.
    std::optional<int> stopAt;
    bool stopByTask = false;
    bool requestCancelled = false;
    // Has to be set before the first suspension ends, because `suspended` cancels through it when
    // the stop comes from the task.
    TaskHandle<std::optional<WindowActivationResult>> handle;
    // Length of `calls` at the moment of the stop. The operation that is suspended is already
    // included, so any growth afterwards means the transaction started something new.
    std::optional<std::size_t> callsAtStop;

    // Both ways of stopping end up here: the request flag belongs to the script, while the token
    // belongs to the task that is running when the check is made.
    bool isCurrent() const { return !requestCancelled && !currentStopToken().stop_requested(); }
    // Runs when an operation resumes, just before it returns its answer. A stop therefore arrives
    // together with a usable answer, and the transaction has to check again after the await
    // instead of acting on what it got.
    void suspended() {
        ++suspensions;
        if (stopAt != suspensions) return;
        callsAtStop = calls.size();
        if (stopByTask) {
            handle.cancel();
        } else {
            requestCancelled = true;
        }
    }

    // The lambdas capture the shared pointer, not `this`, so the script outlives every operation
    // that the transaction still holds. Asynchronous work is passed to static coroutines that take
    // the pointer by value: a parameter is copied into the coroutine frame, whereas a lambda's
    // capture would live only as long as the lambda.
    RegistryWindowActivationTransaction::Operations operations(const std::shared_ptr<Script>& self) {
        RegistryWindowActivationTransaction::Operations ops;
        ops.isCurrent = [self] { return self->isCurrent(); };
        // This read, `activateTarget` and `claimPreviewRecovery` answer synchronously. They are
        // recorded but add no suspension, so the stop test has no stopping point inside them.
        ops.isApplicationFrontmost = [self] {
            self->calls.push_back("isApplicationFrontmost");
            return self->frontmost.next();
        };
        ops.verifyFocus = [self](RegistryAXElementRef element) {
            // The label shows whether an element was passed. That separates the first reading,
            // made before the target is resolved, from the later one that checks a particular
            // window.
            return reading(self, element ? "verifyFocus(element)" : "verifyFocus", &Script::focus);
        };
        ops.resolveTarget = [self] { return resolve(self); };
        ops.selectTarget = [self](RegistryAXElementRef, std::shared_ptr<Permit> permit) { return select(self, permit); };
        ops.verifySelection = [self](RegistryAXElementRef) { return reading(self, "verifySelection", &Script::selections); };
        ops.raiseTarget = [self](RegistryAXElementRef) { return raise(self); };
        ops.activateApplication = [self] { return activateApplication(self); };
        ops.waitForSelectionRetry = [self] { return pause(self); };
        ops.activateTarget = [self] {
            self->calls.push_back("activateTarget");
            return self->targetActivates;
        };
        // Copied when the operations are built, unlike the answers above, which are read at call
        // time. Changing the script's flag after the run has begun has no effect.
        ops.allowsTargetActivation = allowsTargetActivation;
        ops.claimPreviewRecovery = [self] {
            self->calls.push_back("claimPreviewRecovery");
            // The exchange gives the permit away once and leaves null behind, so a second claim in
            // the same run would find nothing.
            self->handedOutPermit = std::exchange(self->previewPermit, nullptr);
            return self->handedOutPermit;
        };
        ops.validateUnresolvedTarget = [self] { return validate(self); };
        return ops;
    }

    // Shared by the focus and selection readings; the member pointer picks the list of answers.
    // The call is recorded before the yield and the answer is taken after `suspended`, so a
    // reading that was stopped still uses up its answer.
    static Task<Reading> reading(std::shared_ptr<Script> self, std::string call, Answers<Reading> Script::*answers) {
        self->calls.push_back(call);
        co_await yieldNow();
        self->suspended();
        co_return((*self).*answers).next();
    }
    static Task<RegistryAXElementRef> resolve(std::shared_ptr<Script> self) {
        self->calls.push_back("resolveTarget");
        co_await yieldNow();
        self->suspended();
        co_return self->resolutions.next();
    }
    // Only the presence of a permit is recorded. This tells the ordinary selection from the one
    // made during the Preview recovery.
    static Task<RegistryWindowPreparationResult> select(std::shared_ptr<Script> self, std::shared_ptr<Permit> permit) {
        self->calls.push_back(permit ? "selectTarget(permit)" : "selectTarget");
        co_await yieldNow();
        self->suspended();
        co_return self->preparation;
    }
    static Task<bool> raise(std::shared_ptr<Script> self) {
        self->calls.push_back("raiseTarget");
        co_await yieldNow();
        self->suspended();
        co_return self->raiseSucceeds;
    }
    static Task<std::optional<RegistryApplicationActivationResult>> activateApplication(std::shared_ptr<Script> self) {
        self->calls.push_back("activateApplication");
        co_await yieldNow();
        self->suspended();
        co_return self->application;
    }
    // Sleeps on the manual clock rather than yielding, so pauses show up in `elapsed`: two of them
    // make 0.08.
    static Task<void> pause(std::shared_ptr<Script> self) {
        self->calls.push_back("wait");
        co_await sleepFor(0.04);
        // The counter covers the whole run, including pauses taken before a permit was claimed. If
        // the chosen pause comes before the claim, nothing is revoked, and later pauses do not
        // make up for it.
        if (++self->pauses == self->revokeAtPause && self->handedOutPermit) self->handedOutPermit->revoke();
        self->suspended();
    }
    static Task<bool> validate(std::shared_ptr<Script> self) {
        self->calls.push_back("validateUnresolvedTarget");
        co_await yieldNow();
        self->suspended();
        co_return self->validations.next();
    }
};

WindowItem testItem(std::string bundleIdentifier = "org.example.editor") {
    WindowItem item;
    item.identity.bundleIdentifier = std::move(bundleIdentifier);
    item.identity.processIdentifier = 4242;
    item.identity.windowNumber = 7;
    item.applicationName = "Editor";
    item.title = "Notes";
    return item;
}

// The bundle identifier is the only difference from the ordinary item and is what leads the
// transaction into its Preview steps. The application name stays "Editor", which is why a Preview
// failure message below names Editor.
WindowItem previewItem() { return testItem("com.apple.Preview"); }

// `finished` and `result` are separate because a run may end without a result. A test that expects
// no result checks `finished` too, so that a run which never ended cannot pass for one.
struct Run {
    std::optional<WindowActivationResult> result;
    bool finished = false;
    TimeInterval elapsed = 0;
};

// Drives one attempt on its own executor and clock, so runs do not share time. The script is used
// up by it: its answers, counters and call record carry on from where they stand, and each run
// therefore needs a new one.
Run runTransaction(const std::shared_ptr<Script>& script, const WindowItem& item, bool applicationWasFrontmost = false,
                   bool applicationWasHidden = false) {
    ManualExecutor executor;
    const TimeInterval start = executor.clock().now();
    script->handle = spawn(executor, RegistryWindowActivationTransaction::run(item, applicationWasFrontmost,
                                                                              applicationWasHidden,
                                                                              WindowActivationRetryPolicy::standard(),
                                                                              script->operations(script)));
    // Ready work is drained first and time then moves by 0.01, so a pause of 0.04 takes four
    // steps. The limit of 200 steps, or 2 units of clock time, turns a transaction that hangs into
    // a failed expectation instead of an endless loop.
    for (int step = 0; step < 200 && !script->handle.isFinished(); ++step) {
        executor.runUntilIdle();
        if (!script->handle.isFinished()) executor.advance(0.01);
    }
    Run run;
    run.finished = script->handle.isFinished();
    run.elapsed = executor.clock().now() - start;
    // The outer optional tells whether the task has a value, the inner one whether the transaction
    // gave a result. Both empty forms end as an empty `result`.
    if (const auto value = script->handle.value()) run.result = *value;
    return run;
}

// Lets a test pin the order of the other steps without also pinning how often the frontmost state
// is read. Tests that compare the raw list do pin those reads.
std::vector<std::string> withoutFrontmostReads(const std::vector<std::string>& calls) {
    std::vector<std::string> kept;
    for (const auto& call : calls)
        if (call != "isApplicationFrontmost") kept.push_back(call);
    return kept;
}

using Calls = std::vector<std::string>;

// The two focus readings both go without an element, because the target is never resolved here.
// Success counts as the application fallback, and every flag for a window step stays false.
TEST(RegistryWindowActivationTransactionTests, FocusAlreadyExactSkipsEveryWindowStep) {
    auto script = std::make_shared<Script>();
    script->frontmost = {true};
    const auto run = runTransaction(script, testItem(), /*applicationWasFrontmost=*/true);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(withoutFrontmostReads(script->calls), (Calls{"verifyFocus", "verifyFocus"}));
    EXPECT_TRUE(run.result->success);
    EXPECT_TRUE(run.result->targetWindowFocused);
    EXPECT_TRUE(run.result->usedApplicationFallback);
    EXPECT_FALSE(run.result->usedAccessibility);
    EXPECT_FALSE(run.result->raisedWindow || run.result->madeMainWindow || run.result->setFocusedWindow ||
                 run.result->restoredMinimizedWindow);
    EXPECT_EQ(run.result->message, "Activated window.");
    EXPECT_TRUE(run.result->accessibilityTrusted);
}

// Matched focus is not enough when the window is minimised, on another desktop or in a hidden
// application: each case must still select and raise it.
TEST(RegistryWindowActivationTransactionTests, MinimisedOrHiddenTargetRunsTheWindowStepsEvenWithExactFocus) {
    struct Case {
        const char* name;
        bool minimized;
        bool onCurrentSpace;
        bool hidden;
    };
    for (const Case& c : {Case{"minimised", true, true, false}, Case{"other desktop", false, false, false},
                          Case{"hidden", false, true, true}}) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<Script>();
        script->frontmost = {true};
        WindowItem item = testItem();
        item.isMinimized = c.minimized;
        item.isOnCurrentSpace = c.onCurrentSpace;
        const auto run = runTransaction(script, item, true, c.hidden);
        ASSERT_TRUE(run.result);
        // The application is scripted as frontmost, so the minimised and other-desktop cases skip
        // its activation. The hidden case activates it all the same, since being frontmost does
        // not make a hidden application visible.
        const Calls expected = c.hidden ? Calls{"verifyFocus", "resolveTarget", "selectTarget", "verifySelection",
                                                "raiseTarget", "activateApplication", "verifyFocus(element)"}
                                        : Calls{"verifyFocus", "resolveTarget", "selectTarget", "verifySelection",
                                                "raiseTarget", "verifyFocus(element)"};
        EXPECT_EQ(withoutFrontmostReads(script->calls), expected);
        EXPECT_TRUE(run.result->success);
        EXPECT_TRUE(run.result->raisedWindow);
    }
}

// A dialog that blocks the target counts as success although the target itself is not focused.
// Only the application is activated, and selecting or raising the window behind the dialog is left
// out.
TEST(RegistryWindowActivationTransactionTests, ModalDialogHoldingFocusSkipsTheWindowSteps) {
    auto script = std::make_shared<Script>();
    script->focus = {Reading{Status::blockedByModalWindow, Evidence::accessibilityFocusedWindow}};
    const auto run = runTransaction(script, testItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(withoutFrontmostReads(script->calls), (Calls{"verifyFocus", "activateApplication", "verifyFocus"}));
    EXPECT_TRUE(run.result->success);
    EXPECT_TRUE(run.result->focusedModalWindow);
    EXPECT_FALSE(run.result->targetWindowFocused);
    EXPECT_EQ(run.result->message, "Activated app with its active dialog.");
}

// An ordinary target gets one resolution and one validation. Preview gets two further rounds, each
// being a pause, a resolution, a validation and a frontmost read. The different-window status of
// the first reading is not reported: the result says the target was unavailable, with no evidence.
TEST(RegistryWindowActivationTransactionTests, UnresolvedTargetEndsAtOnceExceptForPreviewWhichRereadsTwice) {
    auto script = std::make_shared<Script>();
    script->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow}};
    script->resolutions = {nullptr};
    auto run = runTransaction(script, testItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(script->calls, (Calls{"verifyFocus", "resolveTarget", "validateUnresolvedTarget"}));
    EXPECT_FALSE(run.result->success);
    EXPECT_EQ(run.result->focusVerificationStatus, Status::targetUnavailable);
    EXPECT_EQ(run.result->focusVerificationEvidence, Evidence::none);
    EXPECT_EQ(run.result->message, "Could not activate the app.");

    auto preview = std::make_shared<Script>();
    preview->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow}};
    preview->resolutions = {nullptr};
    run = runTransaction(preview, previewItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(preview->calls,
              (Calls{"verifyFocus", "resolveTarget", "validateUnresolvedTarget", "wait", "resolveTarget",
                     "validateUnresolvedTarget", "isApplicationFrontmost", "wait", "resolveTarget",
                     "validateUnresolvedTarget", "isApplicationFrontmost"}));
    // Two pauses of 0.04 each, with none after the last attempt.
    EXPECT_NEAR(run.elapsed, 0.08, 1e-9);
    EXPECT_EQ(run.result->focusVerificationStatus, Status::targetUnavailable);
    EXPECT_FALSE(run.result->usedApplicationFallback);
}

// After one pause the target is still unresolved, but the application is now frontmost, so the
// focus is read again and the matched answer ends the attempt. The second of the two permitted
// rounds is not used.
TEST(RegistryWindowActivationTransactionTests, PreviewRereadEndsWithTheReadingWhenItsApplicationHoldsFocus) {
    auto script = std::make_shared<Script>();
    script->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow},
                     Reading{Status::matched, Evidence::accessibilityFocusedWindow}};
    script->resolutions = {nullptr};
    script->frontmost = {true};
    const auto run = runTransaction(script, previewItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(withoutFrontmostReads(script->calls), (Calls{"verifyFocus", "resolveTarget", "validateUnresolvedTarget",
                                                           "wait", "resolveTarget", "validateUnresolvedTarget",
                                                           "verifyFocus"}));
    EXPECT_TRUE(run.result->success);
    EXPECT_TRUE(run.result->usedApplicationFallback);
    EXPECT_FALSE(run.result->usedAccessibility);
}

// A refused validation differs from a failed activation: the run ends with no result at all, where
// an accepted one would have produced a failure result.
TEST(RegistryWindowActivationTransactionTests, UnresolvedTargetThatMayNotGoOnGivesNoResult) {
    auto script = std::make_shared<Script>();
    script->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow}};
    script->resolutions = {nullptr};
    script->validations = {false};
    const auto run = runTransaction(script, testItem());
    EXPECT_TRUE(run.finished);
    EXPECT_FALSE(run.result);
}

// A target that is gone ends the reads at once, while a different window may still change and is
// read up to three times. In both cases the flags keep what selecting did, although the attempt
// failed.
TEST(RegistryWindowActivationTransactionTests, SelectionReadsDecideTheSelectionFailure) {
    // The target gone on the first read: at once, no pause.
    auto script = std::make_shared<Script>();
    script->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow}};
    script->selections = {Reading{Status::targetUnavailable, Evidence::none}};
    auto run = runTransaction(script, testItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(script->calls, (Calls{"verifyFocus", "resolveTarget", "selectTarget", "verifySelection"}));
    EXPECT_FALSE(run.result->success);
    EXPECT_EQ(run.result->focusVerificationStatus, Status::targetUnavailable);
    EXPECT_TRUE(run.result->usedAccessibility);
    EXPECT_TRUE(run.result->madeMainWindow);
    EXPECT_TRUE(run.result->setFocusedWindow);
    EXPECT_FALSE(run.result->usedApplicationFallback);

    // Another window on every read, target on another desktop: three reads, two pauses, never raised.
    script = std::make_shared<Script>();
    script->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow}};
    script->selections = {Reading{Status::differentWindow, Evidence::accessibilityMainWindow}};
    WindowItem elsewhere = testItem();
    elsewhere.isOnCurrentSpace = false;
    run = runTransaction(script, elsewhere);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(script->calls, (Calls{"verifyFocus", "resolveTarget", "selectTarget", "verifySelection", "wait",
                                    "verifySelection", "wait", "verifySelection"}));
    // Status and evidence come from the selection readings, since the first focus reading gave a
    // different kind of evidence.
    EXPECT_EQ(run.result->focusVerificationStatus, Status::differentWindow);
    EXPECT_EQ(run.result->focusVerificationEvidence, Evidence::accessibilityMainWindow);
    EXPECT_FALSE(run.result->raisedWindow);
    EXPECT_EQ(run.result->message, "Could not activate the app.");
}

// In the first run selecting leaves the window unraised, so one raise follows. In the second,
// selecting reports it raised, the separate step disappears, and `raisedWindow` is still true.
TEST(RegistryWindowActivationTransactionTests, MatchedSelectionRaisesOnceUnlessSelectingRaisedIt) {
    auto script = std::make_shared<Script>();
    script->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow},
                     Reading{Status::matched, Evidence::accessibilityFocusedWindow}};
    auto run = runTransaction(script, testItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(script->calls, (Calls{"verifyFocus", "resolveTarget", "selectTarget", "verifySelection", "raiseTarget",
                                    "isApplicationFrontmost", "activateApplication", "verifyFocus(element)"}));
    EXPECT_TRUE(run.result->success);
    EXPECT_TRUE(run.result->raisedWindow);
    EXPECT_TRUE(run.result->usedAccessibility);
    EXPECT_EQ(run.result->message, "Activated window.");

    script = std::make_shared<Script>();
    script->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow},
                     Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow}};
    script->preparation.raised = true;
    run = runTransaction(script, testItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(withoutFrontmostReads(script->calls), (Calls{"verifyFocus", "resolveTarget", "selectTarget",
                                                           "verifySelection", "activateApplication",
                                                           "verifyFocus(element)"}));
    // The application was activated but the last focus reading names another window, so this is a
    // failure with its own message, distinct from the one for an application that could not be
    // activated.
    EXPECT_FALSE(run.result->success);
    EXPECT_TRUE(run.result->raisedWindow);
    EXPECT_EQ(run.result->message, "Activated app; exact window was not available.");
}

// Activation finds no application, so the attempt ends there without a second focus reading, and
// the result has no verification status. It still reports that accessibility was used, while the
// flags for raising, making main and the application fallback are false.
TEST(RegistryWindowActivationTransactionTests, ApplicationGoneKeepsWhatTheSelectionDid) {
    auto script = std::make_shared<Script>();
    script->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow}};
    script->application = std::nullopt;
    const auto run = runTransaction(script, testItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->failureReason, WindowActivationFailureReason::applicationUnavailable);
    EXPECT_EQ(run.result->message, "The application is no longer running.");
    EXPECT_TRUE(run.result->usedAccessibility);
    EXPECT_FALSE(run.result->focusVerificationStatus);
    EXPECT_FALSE(run.result->raisedWindow || run.result->madeMainWindow || run.result->usedApplicationFallback);
    EXPECT_EQ(script->calls.back(), "activateApplication");
}

// Selection held by another window of a visible application, then the raise and a reading that names the
// target by the window order.
std::shared_ptr<Script> differentWindowKeptScript() {
    auto script = std::make_shared<Script>();
    // The window order says the target is in front, while the selection still belongs to another
    // window. This disagreement is what sends the transaction on to directed activation or to the
    // Preview recovery.
    script->focus = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow},
                     Reading{Status::matched, Evidence::coreGraphicsFrontmostWindow}};
    script->selections = {Reading{Status::differentWindow, Evidence::accessibilityFocusedWindow}};
    script->allowsTargetActivation = true;
    return script;
}

// Three selection reads with two pauses fail, the raise follows, and a fourth read still shows
// another window, so the target is activated directly. That call returns false here, and the
// matched focus reading after it does not turn the attempt into a success.
TEST(RegistryWindowActivationTransactionTests, DirectedActivationThatFailsReportsTheAppNotActivated) {
    auto script = differentWindowKeptScript();
    const auto run = runTransaction(script, testItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(withoutFrontmostReads(script->calls),
              (Calls{"verifyFocus", "resolveTarget", "selectTarget", "verifySelection", "wait", "verifySelection", "wait",
                     "verifySelection", "raiseTarget", "verifyFocus(element)", "verifySelection", "activateTarget",
                     "verifyFocus(element)"}));
    EXPECT_FALSE(run.result->success);
    EXPECT_FALSE(run.result->usedApplicationFallback);
    EXPECT_TRUE(run.result->raisedWindow);
    EXPECT_TRUE(run.result->usedAccessibility);
    EXPECT_EQ(run.result->message, "Could not activate the app.");
}

// The raised flag shows that the last call is the selection read after the raise, not one of the
// first three. Without permission for directed activation the attempt ends on that reading.
TEST(RegistryWindowActivationTransactionTests, WithoutDirectedActivationTheKeptSelectionFails) {
    auto script = differentWindowKeptScript();
    script->allowsTargetActivation = false;
    const auto run = runTransaction(script, testItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(withoutFrontmostReads(script->calls).back(), "verifySelection");
    EXPECT_EQ(run.result->focusVerificationStatus, Status::differentWindow);
    EXPECT_TRUE(run.result->raisedWindow);
}

// The script holds no permit, so the claim returns null and nothing is called after it. The result
// gives the different-window status but no evidence, along with a failure reason of its own.
TEST(RegistryWindowActivationTransactionTests, PreviewRecoveryWithoutPermitReportsTheSelectionUnconfirmed) {
    auto script = differentWindowKeptScript();
    const auto run = runTransaction(script, previewItem());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(withoutFrontmostReads(script->calls).back(), "claimPreviewRecovery");
    EXPECT_EQ(run.result->failureReason, WindowActivationFailureReason::windowSelectionUnconfirmed);
    EXPECT_EQ(run.result->message, "Could not focus the selected window in Editor.");
    EXPECT_EQ(run.result->focusVerificationStatus, Status::differentWindow);
    EXPECT_EQ(run.result->focusVerificationEvidence, Evidence::none);
    EXPECT_TRUE(run.result->raisedWindow);
}

// Covers the ways out of the recovery: success, refusal, polls or reads used up, and revocation. A
// permit left unfinished on any of them would fail here. Running out of attempts gives a failed
// result, whereas a revoked permit gives none.
TEST(RegistryWindowActivationTransactionTests, EveryPreviewRecoveryExitFinishesThePermit) {
    const Reading held{Status::matched, Evidence::accessibilityFocusedWindow};
    const Reading other{Status::differentWindow, Evidence::accessibilityFocusedWindow};
    struct Case {
        const char* name;
        Answers<bool> frontmost;
        bool targetActivates;
        Answers<Reading> selections;
        // The store revokes the permit at this pause (the first two belong to the selection reads).
        int revokeAtPause;
        bool selectsWithPermit;
        bool expectsResult;
        bool expectsSuccess;
    };
    // In the first case four readings name another window: three before the raise and one after
    // it. The fifth, taken once the target is selected with the permit, is the first to match. The
    // two revoked cases both use pause 3: with the application never frontmost it falls before
    // that selection, and with it frontmost on the third read it falls after.
    std::vector<Case> cases{
        {"selection held", {false, false, true}, true, {other, other, other, other, held}, 0, true, true, true},
        {"never frontmost, window server refuses", {false}, false, {other}, 0, false, true, false},
        {"never frontmost within the polls", {false}, true, {other}, 0, false, true, false},
        {"permit revoked while polling", {false}, true, {other}, 3, false, false, false},
        {"permit revoked between selection reads", {false, false, true}, true, {other}, 3, true, false, false},
        {"selection never held", {false, false, true}, true, {other}, 0, true, true, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = differentWindowKeptScript();
        script->frontmost = c.frontmost;
        script->targetActivates = c.targetActivates;
        script->selections = c.selections;
        // The test keeps its own reference because claiming empties `previewPermit` in the script.
        const auto permit = std::make_shared<Permit>();
        script->previewPermit = permit;
        script->revokeAtPause = c.revokeAtPause;
        const auto run = runTransaction(script, previewItem());
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.result.has_value(), c.expectsResult);
        if (run.result) {
            EXPECT_EQ(run.result->success, c.expectsSuccess);
        }
        EXPECT_TRUE(permit->isFinished());
        EXPECT_EQ(std::count(script->calls.begin(), script->calls.end(), "selectTarget(permit)"),
                  c.selectsWithPermit ? 1 : 0);
    }
}

// An uninterrupted run counts the suspensions, and new scripts are then stopped at each of them,
// once by the request and once by the task. The common path suspends seven times: two focus
// readings, the resolution, the selection, its reading, the raise and the application's
// activation. That gives fourteen stopped runs.
TEST(RegistryWindowActivationTransactionTests, StoppingAtAnySuspensionGivesNoResultAndCallsNothingMore) {
    const Reading held{Status::matched, Evidence::accessibilityFocusedWindow};
    const Reading other{Status::differentWindow, Evidence::accessibilityFocusedWindow};
    struct Scenario {
        const char* name;
        std::function<std::shared_ptr<Script>()> make;
        WindowItem item;
    };
    const std::vector<Scenario> scenarios{
        {"common path",
         [other] {
             auto script = std::make_shared<Script>();
             script->focus = {other, Reading{Status::matched, Evidence::accessibilityFocusedWindow}};
             return script;
         },
         testItem()},
        {"unresolved preview",
         [other] {
             auto script = std::make_shared<Script>();
             script->focus = {other};
             script->resolutions = {nullptr};
             script->frontmost = {true};
             return script;
         },
         previewItem()},
        {"directed activation",
         [] {
             auto script = differentWindowKeptScript();
             script->targetActivates = true;
             return script;
         },
         testItem()},
        {"preview recovery",
         [other, held] {
             auto script = differentWindowKeptScript();
             // One more unsuccessful frontmost read and one more unmatched selection reading than
             // in the successful recovery case above, so that stops also land between the retries
             // of both loops.
             script->frontmost = {false, false, false, true};
             script->targetActivates = true;
             script->selections = {other, other, other, other, other, held};
             script->previewPermit = std::make_shared<Permit>();
             return script;
         },
         previewItem()},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        auto baseline = scenario.make();
        const auto completed = runTransaction(baseline, scenario.item);
        ASSERT_TRUE(completed.result);
        ASSERT_GT(baseline->suspensions, 3);
        // The last suspension is included, so a stop that arrives with the final reading must
        // still discard the result.
        for (int k = 1; k <= baseline->suspensions; ++k) {
            for (const bool byTask : {false, true}) {
                SCOPED_TRACE("stop at suspension " + std::to_string(k) + (byTask ? " by the task" : " by the request"));
                auto script = scenario.make();
                script->stopAt = k;
                script->stopByTask = byTask;
                const auto run = runTransaction(script, scenario.item);
                EXPECT_TRUE(run.finished);
                EXPECT_FALSE(run.result);
                // Proves that the stop took place. Without it, a run that ended early for another
                // reason could satisfy the checks around it.
                ASSERT_TRUE(script->callsAtStop);
                EXPECT_EQ(script->calls.size(), *script->callsAtStop) << "then called " << script->calls.back();
                if (script->handedOutPermit) {
                    EXPECT_TRUE(script->handedOutPermit->isFinished());
                }
            }
        }
    }
}

}  // namespace
