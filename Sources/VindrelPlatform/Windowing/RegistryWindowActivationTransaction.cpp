/*
 * Brings one window forward in a coroutine that reads the focus, selects and raises the window,
 * activates its application and reads the focus again. run takes these steps and leaves early when
 * a reading already settles the outcome; recoverPreviewSelection takes over when a Preview
 * window's selection and focus disagree, and works under a permit. Both act on the system through
 * Operations and ask isCurrent again after their waits, so an attempt that is no longer current
 * stops. An empty answer means the attempt was abandoned, while a failure is a filled-in result
 * made by the helpers below.
 */
#include "VindrelPlatform/Windowing/RegistryWindowActivationTransaction.hpp"

#include <utility>

#include "VindrelCore/Domain/Windowing/RegistryWindowFocusVerificationPolicy.hpp"

namespace vindrel {

namespace {

using Operations = RegistryWindowActivationTransaction::Operations;
using Status = WindowFocusVerificationStatus;
using Evidence = WindowFocusVerificationEvidence;
using OptionalResult = std::optional<WindowActivationResult>;

constexpr const char* couldNotActivateMessage = "Could not activate the app.";

// The application counts as active without a call of ours (it was frontmost, or a reading showed it so).
constexpr RegistryApplicationActivationResult alreadyActiveApplication{true, false, false};

bool isModal(const WindowFocusVerificationResult& reading) { return reading.status == Status::blockedByModalWindow; }

// A dialog that blocks the target is as good as the target itself here; finalResult counts both as
// success once the application is active.
bool confirmsOrModal(const WindowFocusVerificationResult& reading, const WindowItem& item) {
    return reading.confirmsTarget(item) || isModal(reading);
}

bool anyPreparation(const RegistryWindowPreparationResult& preparation, bool raised) {
    return preparation.restoredMinimized || preparation.madeMain || raised || preparation.setFocused;
}

// The base of the results built here; whatever a builder does not set keeps its default.
WindowActivationResult emptyResult(const WindowItem& item) {
    WindowActivationResult result;
    result.accessibilityTrusted = true;
    result.item = item;
    return result;
}

void copyWindowSteps(WindowActivationResult& result, const RegistryWindowPreparationResult& preparation, bool raised) {
    result.raisedWindow = raised;
    result.madeMainWindow = preparation.madeMain;
    result.setFocusedWindow = preparation.setFocused;
    result.restoredMinimizedWindow = preparation.restoredMinimized;
}

// After the application step and a focus reading.
WindowActivationResult finalResult(const WindowItem& item, const RegistryApplicationActivationResult& application,
                                   const RegistryWindowPreparationResult& preparation, bool raised,
                                   const WindowFocusVerificationResult& reading) {
    const bool confirmed = reading.confirmsTarget(item);
    const bool modal = isModal(reading);
    WindowActivationResult result = emptyResult(item);
    // Both halves are needed. An activated application whose reading neither confirms the target
    // nor shows a dialog gives success false, with the message that the exact window was not
    // available.
    result.success = application.activated && (modal || confirmed);
    result.targetWindowFocused = application.activated && confirmed;
    result.focusedModalWindow = application.activated && modal;
    result.usedAccessibility = application.usedAccessibility || anyPreparation(preparation, raised);
    result.usedApplicationFallback = application.activated;
    result.restoredHiddenApplication = application.restoredHidden;
    copyWindowSteps(result, preparation, raised);
    result.focusVerificationStatus = reading.status;
    result.focusVerificationEvidence = reading.evidence;
    // The order sets the precedence: an application that did not activate outranks even a
    // confirming reading, and a dialog is named before a confirmed window.
    if (!application.activated) {
        result.message = couldNotActivateMessage;
    } else if (modal) {
        result.message = "Activated app with its active dialog.";
    } else if (confirmed) {
        result.message = "Activated window.";
    } else {
        result.message = "Activated app; exact window was not available.";
    }
    return result;
}

// The target's element never resolved.
WindowActivationResult unresolvedResult(const WindowItem& item) {
    WindowActivationResult result = emptyResult(item);
    result.focusVerificationStatus = Status::targetUnavailable;
    result.message = couldNotActivateMessage;
    return result;
}

// The selection did not settle on the target.
WindowActivationResult selectionFailure(const WindowItem& item, const RegistryWindowPreparationResult& preparation,
                                        bool raised, const WindowFocusVerificationResult& reading) {
    WindowActivationResult result = emptyResult(item);
    result.usedAccessibility = anyPreparation(preparation, raised);
    copyWindowSteps(result, preparation, raised);
    result.focusVerificationStatus = reading.status;
    result.focusVerificationEvidence = reading.evidence;
    result.message = couldNotActivateMessage;
    return result;
}

// Carries a failure reason instead of a focus reading, because the run ends here before the final
// reading is taken.
WindowActivationResult applicationGone(const WindowItem& item, const RegistryWindowPreparationResult& preparation,
                                       bool raised) {
    WindowActivationResult result = emptyResult(item);
    result.usedAccessibility = anyPreparation(preparation, raised);
    result.failureReason = WindowActivationFailureReason::applicationUnavailable;
    result.message = "The application is no longer running.";
    return result;
}

// The recovery could not keep the target selected.
WindowActivationResult previewUnconfirmed(const WindowItem& item, const RegistryWindowPreparationResult& preparation,
                                          const Operations& operations) {
    WindowActivationResult result =
        selectionFailure(item, preparation, preparation.raised, WindowFocusVerificationResult{Status::differentWindow, Evidence::none});
    // Asked at this moment rather than taken from an earlier poll, since the front application can
    // change while the recovery waits.
    result.markWindowSelectionUnconfirmed(operations.isApplicationFrontmost());
    return result;
}

bool isLive(const RegistryFrontmostFallbackPermit& permit) { return !permit.isSpent(); }

// Every way out of the recovery, a cancelled one included, gives the permit back.
class PermitFinisher {
public:
    // The permit must not be null, as the destructor uses it without a test; the recovery checks
    // it before building this.
    explicit PermitFinisher(std::shared_ptr<RegistryFrontmostFallbackPermit> permit) : permit_(std::move(permit)) {}
    ~PermitFinisher() { permit_->finish(); }
    PermitFinisher(const PermitFinisher&) = delete;
    PermitFinisher& operator=(const PermitFinisher&) = delete;

private:
    std::shared_ptr<RegistryFrontmostFallbackPermit> permit_;
};

}  // namespace

// The parameters are taken by value so that the coroutine's frame owns them; references could
// dangle once the caller goes on after a suspension.
Task<OptionalResult> RegistryWindowActivationTransaction::run(WindowItem item, bool applicationWasFrontmost,
                                                              bool applicationWasHidden,
                                                              WindowActivationRetryPolicy policy,
                                                              Operations operations) {
    // Every await goes through a named task (temporaries inside an await are not safe on g++ 12).
    if (!operations.isCurrent()) co_return std::nullopt;
    auto initialRead = operations.verifyFocus(nullptr);
    const auto initialFocus = co_await std::move(initialRead);
    if (!operations.isCurrent()) co_return std::nullopt;
    // Decides how much patience the item gets below: rereads when its element does not resolve,
    // and the recovery under a permit when its selection does not hold.
    const bool isPreview = requiresKeyboardFocusEvidence(item);

    bool skip = false;
    // The steps can be skipped only if the application was already in front. A minimized window,
    // one on another desktop or a hidden application is passed to the policy as needing
    // restoration.
    if (applicationWasFrontmost) {
        const bool requiresRestoration = item.isMinimized || !item.isOnCurrentSpace || applicationWasHidden;
        skip = RegistryWindowFocusVerificationPolicy::canSkipWindowActions(initialFocus, requiresRestoration);
    }

    RegistryAXElementRef element;
    RegistryWindowPreparationResult preparation;
    bool raised = false;
    // With a dialog in the way, or nothing to do, the run goes straight to the application step
    // with a null element and an empty preparation.
    if (!isModal(initialFocus) && !skip) {
        auto resolving = operations.resolveTarget();
        element = co_await std::move(resolving);
        if (!operations.isCurrent()) co_return std::nullopt;
        if (!element) {
            auto validating = operations.validateUnresolvedTarget();
            const auto valid = co_await std::move(validating);
            // A target that no longer validates ends the run without a result, whereas one that
            // validates but has no element is reported as a failure.
            if (!valid) co_return std::nullopt;
            if (!operations.isCurrent()) co_return std::nullopt;
            if (!isPreview) co_return unresolvedResult(item);
            // Preview's windows can take a moment to appear to Accessibility: read again a few times.
            for (std::int64_t reread = 1; reread <= policy.unresolvedTargetRereads; ++reread) {
                // The pause comes first because a lookup has just failed. With 3 rereads the
                // target is looked up at most four times, counting the first.
                auto pausing = operations.waitForSelectionRetry();
                co_await std::move(pausing);
                if (!operations.isCurrent()) co_return std::nullopt;
                auto resolvingAgain = operations.resolveTarget();
                element = co_await std::move(resolvingAgain);
                if (!operations.isCurrent()) co_return std::nullopt;
                // Asked even when the element was found, so the element is used only for a target
                // that still validates.
                auto validatingAgain = operations.validateUnresolvedTarget();
                const auto stillValid = co_await std::move(validatingAgain);
                if (!stillValid) co_return std::nullopt;
                if (!operations.isCurrent()) co_return std::nullopt;
                if (element) break;
                // The focus can already be right although no element was found. The front
                // application is tested before and after the reading, because it can change during
                // the await.
                if (operations.isApplicationFrontmost()) {
                    auto reading = operations.verifyFocus(nullptr);
                    const auto focus = co_await std::move(reading);
                    if (!operations.isCurrent()) co_return std::nullopt;
                    if (operations.isApplicationFrontmost() && confirmsOrModal(focus, item))
                        co_return finalResult(item, alreadyActiveApplication, preparation, false, focus);
                }
            }
            if (!element) co_return unresolvedResult(item);
        }

        // Select the target, then check over a few reads that the selection holds.
        auto selecting = operations.selectTarget(element, nullptr);
        preparation = co_await std::move(selecting);
        // From here raised follows the latest raise, while preparation.raised keeps what the
        // selection itself did.
        raised = preparation.raised;
        if (!operations.isCurrent()) co_return std::nullopt;
        // Without reads nothing can confirm the selection, so the run reports it as indeterminate
        // instead of carrying on unchecked.
        if (policy.selectionReads == 0)
            co_return selectionFailure(item, preparation, raised,
                                       WindowFocusVerificationResult{Status::indeterminate, Evidence::none});
        bool raiseAfterDifferentWindow = false;
        for (std::int64_t read = 1; read <= policy.selectionReads; ++read) {
            // A match, a dialog or an unavailable target settles the loop at once; other statuses
            // are read again after a pause. With 3 reads there are at most two pauses, none after
            // the last read.
            auto checking = operations.verifySelection(element);
            const auto selection = co_await std::move(checking);
            if (!operations.isCurrent()) co_return std::nullopt;
            if (selection.status == Status::matched) {
                if (preparation.raised) {
                    raised = true;
                } else {
                    // Only needed when the selection did not raise the window itself. A failed
                    // raise does not end the run, as the final reading still decides.
                    auto raising = operations.raiseTarget(element);
                    raised = co_await std::move(raising);
                    if (!operations.isCurrent()) co_return std::nullopt;
                }
                break;
            }
            // The dialog holds the selection, so the target is not raised again and the run moves
            // on to the application.
            if (selection.status == Status::blockedByModalWindow) {
                raised = preparation.raised;
                break;
            }
            if (selection.status == Status::targetUnavailable)
                co_return selectionFailure(item, preparation, raised, selection);
            if (read < policy.selectionReads) {
                auto pausing = operations.waitForSelectionRetry();
                co_await std::move(pausing);
                if (!operations.isCurrent()) co_return std::nullopt;
                continue;
            }
            // Another window of a visible application kept the selection: raising ours may still win.
            if (selection.status == Status::differentWindow && item.isOnCurrentSpace && !applicationWasHidden) {
                // Reached on the last read only, so the selection had its full number of tries
                // first.
                raiseAfterDifferentWindow = true;
                break;
            }
            // Left for the other statuses, and for a different window when the target is on
            // another desktop or its application was hidden.
            co_return selectionFailure(item, preparation, raised, selection);
        }

        if (raiseAfterDifferentWindow) {
            auto raising = operations.raiseTarget(element);
            raised = co_await std::move(raising);
            if (!operations.isCurrent()) co_return std::nullopt;
            auto reading = operations.verifyFocus(element);
            const auto focus = co_await std::move(reading);
            if (!operations.isCurrent()) co_return std::nullopt;
            // Enough to finish without the application step; otherwise the selection is read as
            // well and the two readings are weighed together.
            if (operations.isApplicationFrontmost() && confirmsOrModal(focus, item))
                co_return finalResult(item, alreadyActiveApplication, preparation, raised, focus);
            auto checking = operations.verifySelection(element);
            const auto selection = co_await std::move(checking);
            if (!operations.isCurrent()) co_return std::nullopt;
            // A match resting on other evidence does not count, which keeps the branch that
            // activates the target directly closed to it.
            const bool focusNamedTarget =
                focus.status == Status::matched &&
                (focus.evidence == Evidence::coreGraphicsFrontmostWindow || focus.evidence == Evidence::accessibilityFocusedWindow);
            // A match needs a successful raise to pass here, a dialog does not. Both go on to the
            // application step.
            if ((selection.status == Status::matched && raised) || selection.status == Status::blockedByModalWindow) {
                // Accepted as it stands.
            } else if (selection.status == Status::matched) {
                // The selection holds but the raise failed: one more try, and the run goes on
                // whatever it returns.
                auto raisingAgain = operations.raiseTarget(element);
                raised = co_await std::move(raisingAgain);
                if (!operations.isCurrent()) co_return std::nullopt;
            } else if (selection.status == Status::differentWindow && operations.allowsTargetActivation &&
                       focusNamedTarget && raised) {
                if (isPreview) {
                    // The raise happened after the selection, so preparation still says otherwise;
                    // the copy is corrected because the recovery reports from preparation.raised.
                    RegistryWindowPreparationResult raisedPreparation = preparation;
                    raisedPreparation.raised = true;
                    // The operations are moved into shared ownership for the recovery, so the
                    // local object must not be used after this; the branch returns the recovery's
                    // answer directly.
                    auto recovering = recoverPreviewSelection(
                        item, element, raisedPreparation, policy.previewFrontmostPolls, policy.previewSelectionReads,
                        std::make_shared<const Operations>(std::move(operations)));
                    auto recovered = co_await std::move(recovering);
                    co_return recovered;
                }
                // A refusal is not an early exit: the focus is still read, and finalResult turns
                // the false value into the message that the application could not be activated.
                const bool targetActivated = operations.activateTarget();
                if (!operations.isCurrent()) co_return std::nullopt;
                auto rereading = operations.verifyFocus(element);
                const auto directedFocus = co_await std::move(rereading);
                if (!operations.isCurrent()) co_return std::nullopt;
                co_return finalResult(item, RegistryApplicationActivationResult{targetActivated, false, true},
                                      preparation, true, directedFocus);
            } else {
                co_return selectionFailure(item, preparation, raised, selection);
            }
        }
    }

    // The application, then the final reading.
    RegistryApplicationActivationResult application = alreadyActiveApplication;
    // An application already in front needs no activation unless it was hidden when the run began.
    if (operations.isApplicationFrontmost() && !applicationWasHidden) {
        if (!operations.isCurrent()) co_return std::nullopt;
    } else {
        auto activating = operations.activateApplication();
        const auto activated = co_await std::move(activating);
        if (!operations.isCurrent()) co_return std::nullopt;
        // An empty answer means there is no application left to activate; a present answer with
        // activated false goes on to finalResult instead.
        if (!activated) co_return applicationGone(item, preparation, raised);
        application = *activated;
    }
    // The element is still null here if a dialog or the skip bypassed the selection.
    auto finalRead = operations.verifyFocus(element);
    const auto focus = co_await std::move(finalRead);
    if (!operations.isCurrent()) co_return std::nullopt;
    co_return finalResult(item, application, preparation, raised, focus);
}

// Gets the application to the front, selects the target again under the permit and polls until the
// selection confirms it. Losing the permit or no longer being current gives an empty answer;
// running out of tries gives an unconfirmed result.
Task<OptionalResult> RegistryWindowActivationTransaction::recoverPreviewSelection(
    WindowItem item, RegistryAXElementRef element, RegistryWindowPreparationResult preparation,
    std::int64_t frontmostPolls, std::int64_t selectionReads, std::shared_ptr<const Operations> operations) {
    auto validating = operations->validateUnresolvedTarget();
    const auto valid = co_await std::move(validating);
    if (!valid || !operations->isCurrent()) co_return std::nullopt;
    // Claimed after the validation, so a target that is no longer valid takes no permit.
    const auto permit = operations->claimPreviewRecovery();
    if (!permit) {
        if (!operations->isCurrent()) co_return std::nullopt;
        co_return previewUnconfirmed(item, preparation, *operations);
    }
    const PermitFinisher finisher(permit);
    // Asks all three conditions afresh at every call. It captures by reference, which holds
    // because the locals live in this coroutine's frame and the lambda does not leave it.
    const auto stillAllowed = [&operations, &permit] {
        return operations->isCurrent() && isLive(*permit) && operations->isApplicationFrontmost();
    };

    // The short circuit leaves an application already in front alone; the recovery gives up here
    // only when activation was needed and refused.
    bool gaveUp = !operations->isApplicationFrontmost() && !operations->activateTarget();
    if (gaveUp && !operations->isCurrent()) co_return std::nullopt;
    if (!gaveUp) {
        // Wait for the application to come to the front; the selection only sticks there.
        for (std::int64_t waits = 0;; ++waits) {
            if (!operations->isCurrent() || !isLive(*permit)) co_return std::nullopt;
            if (operations->isApplicationFrontmost()) {
                if (!operations->isCurrent() || !isLive(*permit)) co_return std::nullopt;
                break;
            }
            // The limit counts pauses, not checks: with frontmostPolls 2 the front is checked
            // three times, with two pauses between, before giving up.
            if (waits == frontmostPolls) {
                // Giving up does not return at once, so the target is still validated below before
                // it is reported as unconfirmed.
                gaveUp = true;
                break;
            }
            auto pausing = operations->waitForSelectionRetry();
            co_await std::move(pausing);
        }
    }
    if (!gaveUp) {
        auto selecting = operations->selectTarget(element, permit);
        // The returned preparation is dropped: the reads below judge the selection, and the result
        // reports the steps made before the recovery.
        co_await std::move(selecting);
        for (std::int64_t read = 1; read <= selectionReads; ++read) {
            // Tested on both sides of the read, because the permit or the front can be lost during
            // the pause as well as during the read. Either loss abandons the recovery even if the
            // selection would match.
            if (!stillAllowed()) co_return std::nullopt;
            auto checking = operations->verifySelection(element);
            const auto selection = co_await std::move(checking);
            if (!stillAllowed()) co_return std::nullopt;
            if (confirmsOrModal(selection, item))
                co_return finalResult(item, RegistryApplicationActivationResult{true, false, true}, preparation,
                                      preparation.raised, selection);
            if (read < selectionReads) {
                auto pausing = operations->waitForSelectionRetry();
                co_await std::move(pausing);
            }
        }
        if (!operations->isCurrent()) co_return std::nullopt;
    }
    // The waits may have outlasted the target, so it is validated again; one that is gone gives no
    // result rather than an unconfirmed one.
    auto revalidating = operations->validateUnresolvedTarget();
    const auto stillValid = co_await std::move(revalidating);
    if (!stillValid || !operations->isCurrent()) co_return std::nullopt;
    co_return previewUnconfirmed(item, preparation, *operations);
}

}  // namespace vindrel
