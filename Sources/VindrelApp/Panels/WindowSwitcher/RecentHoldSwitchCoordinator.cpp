/*
 * Turns the presses, arrow keys, typing and release of a hold into one window switch or a search.
 * beginOrAdvance() queues a press, startCurrentGesture() prepares the source, preparationReady()
 * replays the collected steps, and commitReleasedGestureIfReady() activates the selection once the
 * modifiers are up and the source is accepted; activationCompleted() then starts the next queued
 * gesture. phase_ runs from idle through preparing and ready to activating, and stop() returns it
 * to idle. Late callbacks are recognised by the gesture pointer, the panel's generation and the
 * coordinator's own counters.
 */
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherSearchTyping.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/HoldModifierReleaseMonitor.hpp"
#include "VindrelCore/Domain/History/RecentHoldRelease.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

namespace {

bool isAllWindows(const RecentPanelScope& scope) {
    return std::holds_alternative<RecentPanelScope::AllWindows>(scope.value);
}

std::string receipt(const std::optional<WindowSwitcherPreparationResult>& preparation) {
    return preparation ? preparation->token.uuidString() : std::string("none");
}

}  // namespace

std::shared_ptr<RecentHoldSwitchCoordinator> RecentHoldSwitchCoordinator::make(MainExecutor& executor,
                                                                               Dependencies dependencies) {
    auto coordinator =
        std::shared_ptr<RecentHoldSwitchCoordinator>(new RecentHoldSwitchCoordinator(executor, std::move(dependencies)));
    // The capture's callbacks need weak_from_this(), which is still empty inside the constructor,
    // so this waits until a shared pointer owns the object.
    coordinator->installStandbySearchCapture();
    return coordinator;
}

RecentHoldSwitchCoordinator::RecentHoldSwitchCoordinator(MainExecutor& executor, Dependencies dependencies)
    : executor_(executor), dependencies_(std::move(dependencies)) {
    // Fills in what the caller left out. The preparation is used later without a test and so has
    // to be set here, while settingsRepository, preparationInputMonitor and
    // frontmostProcessIdentifier get no default and are tested where they are used.
    if (!dependencies_.router) dependencies_.router = GlobalKeyboardEventRouter::shared();
    if (!dependencies_.sourceUptime) dependencies_.sourceUptime = [&executor] { return executor.clock().now(); };
    if (!dependencies_.preparation) dependencies_.preparation = RecentHoldPreparation::make(executor);
    if (!dependencies_.delivery) dependencies_.delivery = GlobalHotkeyInputDelivery::shared();
    if (!dependencies_.capture) dependencies_.capture = DiagnosticCaptureController::shared();
    if (!dependencies_.makeReleaseMonitor) {
        // Copies the delivery, so this block has to stay behind the line that gives it its
        // default. The executor is held by reference and must outlive the coordinator.
        dependencies_.makeReleaseMonitor = [&executor, delivery = dependencies_.delivery](
                                               const std::string& description, const std::string& fallback,
                                               std::shared_ptr<GlobalKeyboardEventRouter> router,
                                               const GlobalHotkeyEventContext& eventContext,
                                               std::function<void()> release) -> std::shared_ptr<RecentHoldReleaseMonitoring> {
            HoldModifierReleaseMonitor::Configuration configuration;
            configuration.hotkeyDescription = description;
            configuration.fallbackHotkeyDescription = fallback;
            configuration.router = std::move(router);
            configuration.eventContext = eventContext;
            configuration.delivery = delivery;
            configuration.release = std::move(release);
            return HoldModifierReleaseMonitor::create(std::move(configuration), executor);
        };
    }
}

RecentHoldSwitchCoordinator::~RecentHoldSwitchCoordinator() {
    // Nothing of ours may stay registered with the router once we are gone.
    stopReleaseMonitoring();
    // The parts are released one by one, without stop(), because stop() ends by installing a new
    // standby capture, which would stay registered after the object is gone.
    releaseSearchCapture();
    releaseStandbySearchCapture();
    if (dependencies_.preparationInputMonitor) dependencies_.preparationInputMonitor->stop();
}

// MARK: Shortcuts and modifiers

std::string RecentHoldSwitchCoordinator::hotkeyDescription(const RecentPanelScope& scope) const {
    const AppSettings& settings =
        dependencies_.settingsRepository ? dependencies_.settingsRepository->current() : AppSettings::defaults();
    return isAllWindows(scope) ? settings.switcherHotkeyDescription : settings.switcherReverseHotkeyDescription;
}

std::string RecentHoldSwitchCoordinator::fallbackHotkeyDescription(const RecentPanelScope& scope) {
    const AppSettings& defaults = AppSettings::defaults();
    return isAllWindows(scope) ? defaults.switcherHotkeyDescription : defaults.switcherReverseHotkeyDescription;
}

// Read from the settings at each call, so a changed shortcut takes effect with the next press.
// modifiers_ keeps the set the current release watch was started with, and the two can differ for
// a while.
std::vector<HotkeyModifier> RecentHoldSwitchCoordinator::holdModifiers(const RecentPanelScope& scope) const {
    return RecentHoldRelease::holdModifiers(hotkeyDescription(scope), fallbackHotkeyDescription(scope));
}

bool RecentHoldSwitchCoordinator::releasedSince(const GlobalHotkeyEventContext& eventContext) const {
    if (!dependencies_.router) return false;
    // The largest time value asks for the timeline's latest state. Comparing its release counters
    // with those the press carried finds a release that the release monitor has not reported yet.
    // It depends on modifiers_, which startReleaseMonitoring() sets and stop() clears.
    const auto latest = dependencies_.router->timeline()->context(std::numeric_limits<TimeInterval>::max());
    return latest.releaseSnapshot.containsRelease(eventContext.releaseSnapshot, modifiers_);
}

// MARK: Presses

void RecentHoldSwitchCoordinator::beginOrAdvance(const std::shared_ptr<RecentHoldControlling>& controller,
                                                 std::int64_t initialDelta, const RecentPanelScope& proposedScope,
                                                 const GlobalHotkeyEventContext& eventContext,
                                                 std::optional<std::uint32_t> currentDisplayID) {
    if (!eventContext.isValid || !controller) return;
    // The user moved on from a search begun by an earlier hold.
    endSearchHandOver();
    // The time the press took from the key event to the main thread.
    SwitcherPerformanceTelemetry::recordHoldMain(executor_.clock().now() - eventContext.eventTime);
    controller_ = controller;
    // A release of the hold modifiers since the newest gesture's latest press means that its hold
    // is over, even if the release monitor has not said so yet. Keys typed in that hold then
    // decide: if there are some, the search opens and this press is used up; if not, its capture
    // is switched off before the press is queued.
    if (!gestures_.gestures().empty() &&
        eventContext.releaseSnapshot.containsRelease(gestures_.gestures().back()->latestEventContext.releaseSnapshot,
                                                     modifiers_)) {
        if (searchInput_ && searchInput_->isRequested()) {
            // The press belongs to the search the typing asked for.
            enterSearchIfRequested(controller);
            return;
        }
        if (searchInput_) searchInput_->disable();
    }
    // Remembered to find out whether append() added a gesture: the last identifier then differs
    // from this one. A press that just advances the newest gesture leaves it the same, and the
    // running release watch is kept.
    const std::optional<Uuid> previousLastID =
        gestures_.gestures().empty() ? std::nullopt : std::optional<Uuid>(gestures_.gestures().back()->id);
    auto result =
        gestures_.append(initialDelta, proposedScope, eventContext, currentDisplayID, holdModifiers(proposedScope));
    if (result == RecentHoldGestureSequence::AppendResult::scopeMismatch) {
        // One panel session cannot serve two scopes, so the old hold is cancelled and the same
        // press is appended again to the emptied queue. previousLastID still names the old
        // gesture, so the comparison below sees a new one and starts its release watch.
        controller->cancelSwitcherSession();
        stop(false);
        result = gestures_.append(initialDelta, proposedScope, eventContext, currentDisplayID,
                                  holdModifiers(proposedScope));
    }
    if (gestures_.gestures().empty()) return;
    const GesturePtr last = gestures_.gestures().back();
    if (!previousLastID || *previousLastID != last->id) {
        // The release watch always follows the newest gesture.
        startReleaseMonitoring(controller, last->scope, last->firstEventContext);
    }
    switch (result) {
    case RecentHoldGestureSequence::AppendResult::started:
        startCurrentGesture(controller);
        break;
    case RecentHoldGestureSequence::AppendResult::advanced:
        if (phase_ == Phase::ready) {
            controller->switcherView().moveSelection(initialDelta);
            // moveSelection() can lead to a stop that empties the queue, so front() must not be
            // read before this test.
            if (gestures_.gestures().empty()) break;
            const GesturePtr first = gestures_.gestures().front();
            if (first->released) {
                commitReleasedGestureIfReady(controller);
            } else if (!presentationWork_ && !wasPresented_ && !recheckTask_) {
                // A further press shows the panel without waiting for the delay, but never before the delay after
                // the preparation started, so a quick double tap still switches hidden.
                presentNowOrAfterDelay(controller, first);
            }
        } else if (phase_ == Phase::activating) {
            // The selection has already been handed over for activation, so a press that still
            // lands in this gesture can no longer change the target and ends the hold.
            controller->cancelSwitcherSession();
            stop(false);
            return;
        }
        // While preparing, the step waits in the gesture and is replayed once the content is ready.
        break;
    // The new gesture waits its turn. The attempt is for the first one, which may be released and
    // ready by now.
    case RecentHoldGestureSequence::AppendResult::queued:
        commitReleasedGestureIfReady(controller);
        break;
    case RecentHoldGestureSequence::AppendResult::scopeMismatch:
        break;
    }
    // A release that happened before this press was handled is delivered now.
    if (releaseMonitor_) releaseMonitor_->checkCurrentState();
}

// MARK: Gesture start and preparation

void RecentHoldSwitchCoordinator::startCurrentGesture(const std::shared_ptr<RecentHoldControlling>& controller) {
    if (gestures_.gestures().empty()) return;
    const GesturePtr gesture = gestures_.gestures().front();
    // Everything learned about the former gesture's source is cleared here as well as in stop(),
    // because a queued gesture starts straight from activationCompleted() with no stop in between.
    phase_ = Phase::preparing;
    didRecheckSource_ = false;
    sourceSettled_ = false;
    sourcePreparation_.reset();
    sourcePhase_ = WindowSwitcherPreparationPhase::readingFocus;
    sourceDeadlineExpired_ = false;
    needsHiddenRebase_ = false;
    wasPresented_ = false;
    controller->beginDiagnosticHold(gesture->scope, executor_.clock().now() - gesture->firstEventContext.eventTime);
    // The presentation delay counts from here, not from the key event.
    const double startedAt = executor_.clock().now();
    preparationStartedAt_ = startedAt;
    // Two start times are kept: preparationStartedAt_, on the executor's clock, for the
    // presentation delay, and this one, on the source's clock, for the revalidation window. They
    // must not be mixed, since sourceUptime can be supplied from outside.
    sourcePreparationStartedAt_ = dependencies_.sourceUptime();
    recordDiagnostic(DiagnosticEventName::preparationStarted, controller->switcherView().diagnosticInteraction());
    // Later steps compare the panel's generation with this number. Once it differs, the panel has
    // moved on from this gesture, and the hold must not act on it.
    const std::uint64_t panelGeneration = controller->presentationGeneration();
    gesturePanelGeneration_ = panelGeneration;
    logger_.debug("Source preparation started gesture=" + gesture->id.uuidString() + " phase=readingFocus");

    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller;
    // The closures hold the coordinator and the controller weakly but the gesture strongly.
    // isFirst() compares pointers, and a gesture kept alive cannot have its address reused by a
    // later one.
    const auto prepare = [weakSelf, weakController, gesture, panelGeneration, startedAt] {
        return runPreparation(weakSelf, weakController, gesture, panelGeneration, startedAt);
    };
    dependencies_.preparation->start(
        prepare,
        [weakSelf, weakController, gesture, panelGeneration, startedAt](bool validationPending) {
            auto self = weakSelf.lock();
            auto target = weakController.lock();
            if (self && target) self->preparationReady(target, gesture, panelGeneration, startedAt, validationPending);
        },
        [weakSelf, weakController, gesture, panelGeneration] {
            auto self = weakSelf.lock();
            auto target = weakController.lock();
            if (self && target) self->preparationSettled(target, gesture, panelGeneration);
        },
        [weakSelf, weakController, gesture, panelGeneration, startedAt] {
            auto self = weakSelf.lock();
            auto target = weakController.lock();
            if (self && target) self->preparationExpired(target, gesture, panelGeneration, startedAt);
        });
    // Dated from the key event and not from now, so a click made between the press and its
    // handling still ends the hold. Switches of application count too while the source is being
    // prepared.
    startInputMonitor(controller, gesture->firstEventContext.eventTime, true);
    // Typed keys are taken from the first press on, shown or not: while the hold modifiers are down a typed
    // key is the user's search, and would otherwise reach the window in front as a Super shortcut. The press
    // armed the waiting capture on the keyboard thread already; the gesture takes it with what it holds.
    installSearchCapture(controller, gesture->scope);
}

void RecentHoldSwitchCoordinator::startInputMonitor(const std::shared_ptr<RecentHoldControlling>& controller,
                                                    TimeInterval startedAt, bool observesApplicationChanges) {
    if (!dependencies_.preparationInputMonitor) return;
    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller;
    dependencies_.preparationInputMonitor->start(startedAt, observesApplicationChanges, [weakSelf, weakController] {
        auto self = weakSelf.lock();
        auto target = weakController.lock();
        if (!self || !target) return;
        // stop() hides a panel that was presented; a hold still hidden has a session that must be
        // cancelled as well, which the next call does. The coordinator is reset first, so anything
        // the cancellation calls back finds it idle.
        self->stop(false);
        target->cancelSwitcherSession();
    });
}

Task<void> RecentHoldSwitchCoordinator::runPreparation(std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf,
                                                       std::weak_ptr<RecentHoldControlling> weakController,
                                                       GesturePtr gesture, std::uint64_t panelGeneration,
                                                       double startedAt) {
    auto controller = weakController.lock();
    if (!controller) co_return;
    const auto onProgress = [weakSelf, weakController, gesture, panelGeneration](WindowSwitcherPreparationPhase phase) {
        auto self = weakSelf.lock();
        auto target = weakController.lock();
        if (!self || !target || !self->isFirst(gesture) || target->presentationGeneration() != panelGeneration) return;
        self->sourcePhase_ = phase;
        self->logger_.debug("Source preparation progress gesture=" + gesture->id.uuidString() +
                            " phase=" + std::string(toString(phase)));
    };
    auto request = controller->prepareRecentFocus(onProgress);
    // Dropped before the wait, so a slow read of the focus does not keep the controller alive.
    controller.reset();
    auto result = co_await std::move(request);
    auto self = weakSelf.lock();
    auto target = weakController.lock();
    // The hold may have been stopped or overtaken during the wait. A result stored now would then
    // be taken for the source of another gesture.
    if (!self || !target || !self->isFirst(gesture) || target->presentationGeneration() != panelGeneration) co_return;
    // An empty result is stored too. The step counts as finished, and validateHiddenSource() later
    // discards the hold because there is no preparation to check.
    self->sourcePreparation_ = std::move(result);
    const auto& prepared = self->sourcePreparation_;
    self->logger_.debug("Source preparation finished gesture=" + gesture->id.uuidString() +
                        " outcome=" + (prepared ? std::string(toString(prepared->outcome)) : std::string("superseded")) +
                        " duration=" + std::to_string(self->executor_.clock().now() - startedAt));
}

bool RecentHoldSwitchCoordinator::isFirst(const GesturePtr& gesture) const {
    return !gestures_.gestures().empty() && gestures_.gestures().front() == gesture;
}

// Two cases answer false. If the gesture is no longer first, the queue has already moved on and
// nothing is touched; if the panel's generation has changed, the hold is stopped here. After false
// the caller has to return at once, because the queue, the phase and the prepared source may be
// gone.
bool RecentHoldSwitchCoordinator::ownsGesture(const GesturePtr& gesture, std::uint64_t panelGeneration,
                                              RecentHoldControlling& controller) {
    if (!isFirst(gesture)) return false;
    if (controller.presentationGeneration() != panelGeneration) {
        stop(false);
        return false;
    }
    return true;
}

bool RecentHoldSwitchCoordinator::replayDeltas(const GesturePtr& gesture, std::uint64_t panelGeneration,
                                               RecentHoldControlling& controller) {
    // A step can stop the hold and reset the queue, so replay a copy.
    const std::vector<std::int64_t> deltas = gesture->deltas;
    // The steps are applied one at a time, as the presses were: deltas of 1, 1 and -1 make three
    // moves, not one move by 1. Ownership is asked after each, since a single move may end the
    // hold.
    for (const auto delta : deltas) {
        controller.switcherView().moveSelection(delta);
        if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    }
    return true;
}

void RecentHoldSwitchCoordinator::preparationReady(const std::shared_ptr<RecentHoldControlling>& controller,
                                                   const GesturePtr& gesture, std::uint64_t panelGeneration,
                                                   double startedAt, bool validationPending) {
    // Reached at the preparation's first deadline or, if the step was quicker, when it finished. A
    // gesture that is no longer first is simply dropped, while a changed panel generation stops
    // the hold.
    if (!isFirst(gesture)) return;
    if (controller->presentationGeneration() != panelGeneration) {
        stop(false);
        return;
    }
    phase_ = Phase::ready;
    // If the step has finished, the content rests on its result and needs no second build. If it
    // is still running, the content is provisional: a hold that stays hidden is then rebuilt by
    // rebaseHiddenGestureIfNeeded() once the source has settled.
    sourceSettled_ = !validationPending;
    needsHiddenRebase_ = validationPending;
    controller->prepareRecentHold(gesture->scope);
    if (!ownsGesture(gesture, panelGeneration, *controller)) return;
    if (!replayDeltas(gesture, panelGeneration, *controller)) return;
    if (controller->isPanelVisible() && controller->switcherView().isRecentHoldMode(gesture->scope)) {
        // Still on screen for this scope from the gesture before: it counts as shown.
        wasPresented_ = true;
        searchCaptureController_ = controller;
        installDismissSearchCapture(controller);
        installSearchCapture(controller, gesture->scope);
    }
    recordDiagnostic(DiagnosticEventName::preparationFinished, controller->switcherView().diagnosticInteraction());
    const double elapsed = executor_.clock().now() - startedAt;
    SwitcherPerformanceTelemetry::recordHoldPrepared(elapsed, validationPending);
    // Once the panel shows, clicks and application switches no longer end the hold.
    if (wasPresented_ && dependencies_.preparationInputMonitor) dependencies_.preparationInputMonitor->stop();
    // The modifiers may have gone up while the source was being prepared. The commit then takes
    // over: with a settled source it can switch at once, otherwise preparationSettled() or
    // preparationExpired() tries again.
    if (gesture->released) {
        commitReleasedGestureIfReady(controller);
        return;
    }
    // Preparation time counts towards the delay. If it took 0.05 s, the panel appears after
    // presentationDelay less 0.05 s; if it took longer than the whole delay, the result would be
    // negative and max() makes it 0.
    if (!wasPresented_) schedulePresentation(controller, gesture, std::max(0.0, presentationDelay - elapsed));
}

void RecentHoldSwitchCoordinator::preparationSettled(const std::shared_ptr<RecentHoldControlling>& controller,
                                                     const GesturePtr& gesture, std::uint64_t panelGeneration) {
    // Within a run the ready callback comes before this one, so any other phase means that the
    // hold has moved on.
    if (!isFirst(gesture) || phase_ != Phase::ready) return;
    if (controller->presentationGeneration() != panelGeneration || controller->preparedRecentHoldScope() != gesture->scope) {
        stop(false);
        return;
    }
    // Set before the checks below, because the rebase and the commit both wait for this flag. A
    // held gesture is validated and rebased here already, and the commit then returns without
    // activating anything until the release.
    sourceSettled_ = true;
    if (!validateHiddenSource(*controller)) return;
    if (wasPresented_ && dependencies_.preparationInputMonitor) dependencies_.preparationInputMonitor->stop();
    if (rebaseHiddenGestureIfNeeded(*controller, gesture)) commitReleasedGestureIfReady(controller);
}

void RecentHoldSwitchCoordinator::preparationExpired(const std::shared_ptr<RecentHoldControlling>& controller,
                                                     const GesturePtr& gesture, std::uint64_t panelGeneration,
                                                     double startedAt) {
    if (!isFirst(gesture) || sourceSettled_) return;
    if (controller->presentationGeneration() != panelGeneration) {
        stop(false);
        return;
    }
    // A note for the commit, which does not end a gesture still held. While the panel has not been
    // shown, a release before the source settles ends with the timeout message. If the step does
    // finish later, sourceSettled_ outweighs this flag and a release commits in the usual way.
    sourceDeadlineExpired_ = true;
    const double elapsed = executor_.clock().now() - startedAt;
    SwitcherPerformanceTelemetry::recordHoldSourceDeadline(elapsed, gesture->released, sourcePhase_);
    logger_.info("Hold source verification exceeded commit budget duration=" + std::to_string(elapsed) +
                 " phase=" + std::string(toString(sourcePhase_)));
    commitReleasedGestureIfReady(controller);
}

// MARK: Hidden validation

bool RecentHoldSwitchCoordinator::validateHiddenSource(RecentHoldControlling& controller) {
    // True means that the selection may be committed. False has two meanings: the hold has ended,
    // or a recheck is running, and that recheck calls the commit again when it succeeds. Callers
    // therefore just return on false and clean up nothing.
    if (wasPresented_) return true;  // The user saw the list.
    if (gestures_.gestures().empty() || !gesturePanelGeneration_) return false;
    const GesturePtr gesture = gestures_.gestures().front();
    const std::uint64_t panelGeneration = *gesturePanelGeneration_;
    if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    const auto registry = controller.windowRegistryService();
    const bool current = sourcePreparation_ && registry && registry->isSwitcherPreparationCurrent(*sourcePreparation_);
    // Asked again because the call into the registry lies in between; the gesture must still be
    // ours before its state is used or changed.
    if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    if (current) return true;
    if (recheckTask_) return false;  // Its outcome decides.
    const auto selected = controller.switcherView().selectedWindowIdentity();
    // A recheck is allowed once per gesture and needs a preparation to renew and a selected window
    // to compare with. While a rebase is pending the selection still comes from the provisional
    // list, so confirming it would prove nothing, and the hold is discarded.
    if (didRecheckSource_ || needsHiddenRebase_ || !sourcePreparation_ || !selected) {
        discardHiddenSource(controller, gesture);
        return false;
    }
    didRecheckSource_ = true;
    // What is left of the window that began with the preparation: started at 100.0 and now at
    // 100.3, it is revalidationWindow less 0.3 s. The test below is written as a negation so that
    // a NaN ends the hold as well.
    const double remaining = sourcePreparationStartedAt_ - dependencies_.sourceUptime() + revalidationWindow;
    if (!(remaining > 0)) {
        discardHiddenSource(controller, gesture);
        return false;
    }
    cancelPresentation();  // No panel while revalidating.
    logger_.info("Source recheck started gesture=" + gesture->id.uuidString() + " receipt=" + receipt(sourcePreparation_));
    // Shared by the timer and the task below. Whichever answers first calls cancelRecheck(), which
    // raises the number, so the other finds itself outdated and does nothing.
    const std::uint64_t generation = ++recheckGeneration_;
    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller_;
    recheckDeadline_ = executor_.schedule(remaining, [weakSelf, weakController, gesture, panelGeneration, generation] {
        auto self = weakSelf.lock();
        auto target = weakController.lock();
        if (!self || !target || self->recheckGeneration_ != generation) return;
        self->cancelRecheck();
        if (self->ownsGesture(gesture, panelGeneration, *target)) self->endWithFeedback(*target, true);
    });
    // The preparation and the selected window go in as copies, since both may change or be reset
    // while the recheck is waiting.
    recheckTask_ = spawn(executor_,
                         runRecheck(weakSelf, weakController, gesture, panelGeneration, generation, *sourcePreparation_,
                                    *selected),
                         SpawnOptions{.owner = std::weak_ptr<const void>(weakSelf), .label = "hold source recheck"});
    return false;
}

void RecentHoldSwitchCoordinator::discardHiddenSource(RecentHoldControlling& controller, const GesturePtr& gesture) {
    // Logged before endWithFeedback(), whose stop() resets the preparation that the message
    // quotes.
    logger_.info("Source preparation discarded before hidden commit gesture=" + gesture->id.uuidString() +
                 " receipt=" + receipt(sourcePreparation_) +
                 " rejectReason=" + (sourcePreparation_ ? "registryRejected" : "missingPreparation"));
    SwitcherPerformanceTelemetry::recordHoldSourceDiscarded();
    endWithFeedback(controller, false);
}

Task<void> RecentHoldSwitchCoordinator::runRecheck(std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf,
                                                   std::weak_ptr<RecentHoldControlling> weakController,
                                                   GesturePtr gesture, std::uint64_t panelGeneration,
                                                   std::uint64_t generation, WindowSwitcherPreparationResult preparation,
                                                   WindowIdentity selected) {
    // The registry is held for the whole wait, while the controller is released again at the end
    // of the next line.
    std::shared_ptr<WindowListRegistry> registry;
    if (auto controller = weakController.lock()) registry = controller->windowRegistryService();
    if (!registry) co_return;
    auto request = registry->revalidateSwitcherPreparation(preparation);
    auto renewed = co_await std::move(request);
    auto self = weakSelf.lock();
    auto target = weakController.lock();
    // A deadline that already passed, or a stop, made this answer stale.
    if (!self || !target || self->recheckGeneration_ != generation) co_return;
    if (!self->ownsGesture(gesture, panelGeneration, *target)) co_return;
    // Must come before the commit below: validateHiddenSource() refuses as long as recheckTask_ is
    // set. It also takes the timer away. The coroutine cancels its own handle here, but it awaits
    // nothing after this point.
    self->cancelRecheck();
    const bool current = renewed && registry->isSwitcherPreparationCurrent(*renewed);
    if (!self->ownsGesture(gesture, panelGeneration, *target)) co_return;
    // The renewed preparation must be current, the selection must still be the same window, and
    // the window of time must not have run out; an answer exactly at revalidationWindow is
    // refused. Anything else ends the hold with the message that the source changed.
    const bool accepted = renewed && target->switcherView().selectedWindowIdentity() == std::optional{selected} &&
                          current &&
                          self->dependencies_.sourceUptime() - self->sourcePreparationStartedAt_ < revalidationWindow;
    if (!accepted) {
        self->endWithFeedback(*target, false);
        co_return;
    }
    self->sourcePreparation_ = std::move(renewed);
    self->logger_.info("Source recheck accepted gesture=" + gesture->id.uuidString() +
                       " receipt=" + receipt(self->sourcePreparation_));
    // A released gesture is activated by this call. One still held lost its pending presentation
    // when the recheck began, so it is scheduled again below, provided that the commit has not
    // ended or advanced the hold.
    self->commitReleasedGestureIfReady(target);
    if (self->phase_ == Phase::ready && self->isFirst(gesture) && !gesture->released && self->scope_) {
        self->presentNowOrAfterDelay(target, gesture);
    }
}

void RecentHoldSwitchCoordinator::cancelRecheck() {
    ++recheckGeneration_;
    if (recheckDeadline_) recheckDeadline_->cancel();
    recheckDeadline_.reset();
    if (recheckTask_) recheckTask_->cancel();
    recheckTask_.reset();
}

bool RecentHoldSwitchCoordinator::rebaseHiddenGestureIfNeeded(RecentHoldControlling& controller,
                                                              const GesturePtr& gesture) {
    // True means that the caller may go on, and this includes the cases where nothing had to be
    // rebuilt. False means that the gesture has been lost on the way.
    if (!gesturePanelGeneration_) return false;
    const std::uint64_t panelGeneration = *gesturePanelGeneration_;
    if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    if (!needsHiddenRebase_ || !sourceSettled_ || wasPresented_) return true;
    // Cleared before the work, so the list is rebuilt once, and so that a later validation may use
    // its recheck, which it refuses while this flag is set.
    needsHiddenRebase_ = false;
    controller.rebasePreparedRecentHold(gesture->scope);
    if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    // All the steps are applied again to the rebuilt list, also those made since the content was
    // first ready, because stepSelection() keeps them in the gesture. With deltas of 1 and 1 the
    // selection is moved twice from its new start.
    return replayDeltas(gesture, panelGeneration, controller);
}

void RecentHoldSwitchCoordinator::endWithFeedback(RecentHoldControlling& controller, bool timedOut) {
    // Phase and duration are read before stop(), which sets the phase back to readingFocus.
    const auto phase = sourcePhase_;
    const double duration = std::max(0.0, dependencies_.sourceUptime() - sourcePreparationStartedAt_);
    stop(false);
    controller.cancelSwitcherSession();
    if (timedOut) {
        controller.showSourceVerificationTimeout(phase, duration);
    } else {
        controller.showSourceChangedFeedback(phase, duration);
    }
}

// MARK: Commit

void RecentHoldSwitchCoordinator::commitReleasedGestureIfReady(const std::shared_ptr<RecentHoldControlling>& controller) {
    // Called whenever one of the conditions for a switch may have been met: a release, a settled
    // source, a passed deadline, a queued press or an accepted recheck. If something is still
    // lacking it returns without a change, and the event that supplies it calls again. During
    // activation it does nothing, so a gesture is not committed twice.
    if (phase_ != Phase::preparing && phase_ != Phase::ready) return;
    if (gestures_.gestures().empty() || !gestures_.gestures().front()->released) return;
    const GesturePtr gesture = gestures_.gestures().front();
    if (!gesturePanelGeneration_ || *gesturePanelGeneration_ != controller->presentationGeneration()) {
        stop(false);
        return;
    }
    // This comes before the phase test below, since a hidden hold whose source is too late should
    // end with its message and not go on waiting.
    if (sourceDeadlineExpired_ && !sourceSettled_ && !wasPresented_) {
        endWithFeedback(*controller, true);
        return;
    }
    // A presented panel may be committed before the source has settled, because the user chose
    // from the list on screen. A hidden one has to wait.
    if (phase_ != Phase::ready || (!sourceSettled_ && !wasPresented_)) return;
    if (controller->preparedRecentHoldScope() != gesture->scope) {
        stop(false);
        return;
    }
    // The order matters. The first validation keeps an outdated source from being rebuilt, the
    // rebase brings the selection into line with the accepted source, and the second validation
    // covers changes that came about during the rebase. Each of them can end the hold, so the
    // gesture's state is not used after a false.
    if (!validateHiddenSource(*controller) || !rebaseHiddenGestureIfNeeded(*controller, gesture) ||
        !validateHiddenSource(*controller)) {
        return;
    }
    // Set before the calls below, so none of them can lead back into a second commit. The
    // preparation is cancelled because a presented hold may get here while its step is still
    // running.
    phase_ = Phase::activating;
    dependencies_.preparation->cancel();
    // While the window is brought forward a click still cancels; switching applications is what we do now.
    startInputMonitor(controller, gesture->firstEventContext.eventTime, false);
    cancelPresentation();
    // From here on the hold takes no more typing. This also puts a standby capture back for the
    // next press.
    clearSearchCapture(false);
    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller;
    controller->completeRecentHold(
        [weakSelf, weakController, gesture](std::optional<CoordinatedWindowActivation> activation) {
            auto self = weakSelf.lock();
            auto target = weakController.lock();
            if (self && target) self->activationCompleted(target, gesture, activation);
        });
}

void RecentHoldSwitchCoordinator::activationCompleted(const std::shared_ptr<RecentHoldControlling>& controller,
                                                      const GesturePtr& gesture,
                                                      const std::optional<CoordinatedWindowActivation>& activation) {
    // Ignores an answer that arrives after the hold was stopped or the queue moved on.
    if (phase_ != Phase::activating || !isFirst(gesture)) return;
    // Focus on the target is not enough: the window must also have been identified, exactly or by
    // inference. Without that the rest of the queue is dropped, because its gestures would count
    // from an uncertain window.
    const bool confirmed = activation && activation->result.targetWindowFocused &&
                           (activation->resolution == WindowActivationResolution::exactWindow ||
                            activation->resolution == WindowActivationResolution::inferredWindow);
    if (!confirmed) {
        stop(false);
        return;
    }
    if (gestures_.gestures().size() > 1) {
        // The next gesture steps back from the new focus, so it waits until the activated application is in front.
        const auto frontmost =
            dependencies_.frontmostProcessIdentifier ? dependencies_.frontmostProcessIdentifier() : std::nullopt;
        if (!frontmost || *frontmost != activation->result.item.identity.processIdentifier) {
            stop(false);
            return;
        }
    }
    gestures_.completeFirst(gesture->id);
    if (gestures_.gestures().empty()) {
        // The phase is still activating, so stop() resets the state without cancelling the panel
        // session.
        stop(false);
        return;
    }
    // The next gesture may have been released long ago. Its flag is kept in the gesture, so
    // preparationReady() passes it straight on to the commit. The release watch already follows
    // the newest gesture and is not restarted.
    startCurrentGesture(controller);
}

// MARK: Presentation

void RecentHoldSwitchCoordinator::schedulePresentation(const std::shared_ptr<RecentHoldControlling>& controller,
                                                       const GesturePtr& gesture, TimeInterval delay) {
    // Keeps at most one presentation pending, and raises the number that the new timer has to
    // match when it fires.
    cancelPresentation();
    const std::uint64_t generation = presentationGeneration_;
    const auto interaction = controller->switcherView().diagnosticInteraction();
    recordDiagnostic(DiagnosticEventName::delayScheduled, interaction);
    recordDiagnostic(DiagnosticEventName::delayStarted, interaction);
    const TimeInterval sleptFrom = executor_.clock().now();
    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller;
    presentationWork_ = executor_.schedule(delay, [weakSelf, weakController, gesture, generation, interaction, delay,
                                                   sleptFrom] {
        auto self = weakSelf.lock();
        if (!self) return;
        const TimeInterval slept = self->executor_.clock().now() - sleptFrom;
        self->recordDiagnostic(DiagnosticEventName::delayFinished, interaction);
        SwitcherPerformanceTelemetry::recordHoldDelay(slept, delay);
        auto target = weakController.lock();
        if (!target || self->presentationGeneration_ != generation) return;
        // The panel has since been prepared for something else, or for nothing, so this timer has
        // nothing to show.
        if (target->preparedRecentHoldScope() != gesture->scope) {
            self->presentationWork_.reset();
            return;
        }
        // A release already on the timeline is being handled: showing the panel now would only flash it.
        if (self->releasedSince(gesture->firstEventContext)) {
            self->presentationWork_.reset();
        } else {
            self->logger_.info("Presenting hold switcher after delay eventTime=" +
                               std::to_string(gesture->firstEventContext.eventTime));
            self->presentPreparedHold(target, gesture->scope);
        }
        // Asks the monitor to look now, so a release found on the timeline leads to the commit and
        // not just to a panel left out.
        if (self->releaseMonitor_) self->releaseMonitor_->checkCurrentState();
        // The calls above may have cancelled this presentation or scheduled another.
        // presentationWork_ then belongs to the newer number and has to stay.
        if (self->presentationGeneration_ == generation) self->presentationWork_.reset();
    });
}

void RecentHoldSwitchCoordinator::cancelPresentation() {
    presentationGeneration_ += 1;
    if (presentationWork_) presentationWork_->cancel();
    presentationWork_.reset();
}

void RecentHoldSwitchCoordinator::presentNowOrAfterDelay(const std::shared_ptr<RecentHoldControlling>& controller,
                                                         const GesturePtr& gesture) {
    // Measured from the start of the preparation: if 0.05 s have passed, presentationDelay less
    // 0.05 s remains. At zero or below, the panel is shown at once.
    const TimeInterval remaining = presentationDelay - (executor_.clock().now() - preparationStartedAt_);
    if (remaining > 0) {
        schedulePresentation(controller, gesture, remaining);
    } else {
        presentPreparedHold(controller, gesture->scope);
    }
}

void RecentHoldSwitchCoordinator::presentPreparedHold(const std::shared_ptr<RecentHoldControlling>& controller,
                                                      const RecentPanelScope& scope) {
    // Only while the hold lasts: a released gesture is committed hidden, never flashed.
    if (gestures_.gestures().empty()) return;
    const GesturePtr first = gestures_.gestures().front();
    // released is set on the main thread after the monitor has reported, while releasedSince()
    // asks the router's timeline directly. Together they also catch a release whose report is
    // still on its way.
    if (first->released || releasedSince(first->firstEventContext)) return;
    // Only a panel the gesture still owns, prepared for its scope: anything else would count as shown and
    // show nothing.
    if (!gesturePanelGeneration_ || !ownsGesture(first, *gesturePanelGeneration_, *controller)) return;
    const std::optional<RecentPanelScope>& prepared = controller->preparedRecentHoldScope();
    if (!prepared || !(*prepared == scope)) {
        stop(false);
        return;
    }
    // Set before the controller is called, so a stop() during the presentation knows that there is
    // a panel to hide.
    wasPresented_ = true;
    if (dependencies_.preparationInputMonitor) dependencies_.preparationInputMonitor->stop();
    searchCaptureController_ = controller;
    installDismissSearchCapture(controller);
    controller->presentPreparedRecentHold();
    // Does nothing when the gesture took its capture at the start, as it usually has. It is a
    // second chance for one that could not be installed then.
    installSearchCapture(controller, scope);
}

void RecentHoldSwitchCoordinator::installDismissSearchCapture(const std::shared_ptr<RecentHoldControlling>& controller) {
    controller->switcherView().setDismissSearchCapture([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) self->stop(false);
    });
}

// MARK: Release watch and session keys

void RecentHoldSwitchCoordinator::startReleaseMonitoring(const std::shared_ptr<RecentHoldControlling>& controller,
                                                         const RecentPanelScope& scope,
                                                         const GlobalHotkeyEventContext& eventContext) {
    // The former gesture's watch and key handlers go first. Raising the number below then turns
    // away key events that those handlers had already queued for the main thread.
    stopReleaseMonitoring();
    inputGeneration_ += 1;
    const std::string description = hotkeyDescription(scope);
    const std::string fallback = fallbackHotkeyDescription(scope);
    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller;
    auto monitor = dependencies_.makeReleaseMonitor(description, fallback, dependencies_.router, eventContext,
                                                    [weakSelf, weakController] {
                                                        auto self = weakSelf.lock();
                                                        auto target = weakController.lock();
                                                        if (self && target) self->releaseWatchedGesture(target);
                                                    });
    // Both are set before the key handlers are registered, which use modifiers_ for the arrow
    // keys. The monitor is stored before it is started, so a release reported from inside start()
    // would find the new gesture's state complete.
    scope_ = scope;
    modifiers_ = RecentHoldRelease::holdModifiers(description, fallback);
    registerSessionKeyDownHandlers(controller);
    releaseMonitor_ = std::move(monitor);
    if (releaseMonitor_) releaseMonitor_->start();
}

void RecentHoldSwitchCoordinator::stopReleaseMonitoring() {
    if (dependencies_.router) {
        for (const Uuid& identifier : sessionKeyDownRegistrationIDs_) dependencies_.router->unregisterKeyDown(identifier);
    }
    sessionKeyDownRegistrationIDs_.clear();
    if (releaseMonitor_) {
        // Cleared first: stopping may drop the last other owner of what calls back into us.
        auto monitor = std::move(releaseMonitor_);
        releaseMonitor_.reset();
        monitor->stop();
    }
}

void RecentHoldSwitchCoordinator::releaseWatchedGesture(const std::shared_ptr<RecentHoldControlling>& controller) {
    // Typing takes precedence over the release: with keys captured, letting go opens the search
    // and switches no window.
    if (searchInput_ && searchInput_->isRequested()) {
        enterSearchIfRequested(controller);
        return;
    }
    if (searchInput_) searchInput_->disable();
    // A stop may have emptied the queue since the release was seen.
    if (gestures_.gestures().empty()) return;
    // The watch belongs to the newest gesture, so the flag goes on the last one, while the commit
    // looks at the first. With a single gesture they are the same; with two, the second is marked
    // and waits for the first to finish.
    gestures_.gestures().back()->released = true;
    commitReleasedGestureIfReady(controller);
}

void RecentHoldSwitchCoordinator::registerSessionKeyDownHandlers(const std::shared_ptr<RecentHoldControlling>& controller) {
    const auto& router = dependencies_.router;
    const auto& delivery = dependencies_.delivery;
    if (!router || !delivery) return;
    // The handlers carry this number to the main thread, where a key pressed during an earlier
    // hold no longer matches and is dropped.
    const std::uint64_t generation = inputGeneration_;
    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller;
    // On the tap thread: only hand the key to the main thread.
    sessionKeyDownRegistrationIDs_.push_back(
        router->registerKeyDown(escapeKeyCode, {}, [delivery, weakSelf, weakController, generation] {
            delivery->enqueue([weakSelf, weakController, generation] {
                auto self = weakSelf.lock();
                auto target = weakController.lock();
                if (self && target && self->inputGeneration_ == generation) target->cancelSwitcherSession();
            });
        }));
    // Up steps by -1 and Down by 1, and both go the same way as the presses' own steps.
    for (const auto& [keyCode, step] : {std::pair<std::uint32_t, std::int64_t>{upArrowKeyCode, -1},
                                        std::pair<std::uint32_t, std::int64_t>{downArrowKeyCode, 1}}) {
        const std::int64_t delta = step;
        sessionKeyDownRegistrationIDs_.push_back(
            router->registerKeyDown(keyCode, modifiers_, [delivery, weakSelf, generation, delta] {
                delivery->enqueue([weakSelf, generation, delta] {
                    auto self = weakSelf.lock();
                    if (self && self->inputGeneration_ == generation && self->scope_) self->stepSelection(delta);
                });
            }));
    }
}

void RecentHoldSwitchCoordinator::stepSelection(std::int64_t delta) {
    // Recorded first, even when the selection moves at once. If the list is rebuilt later, the
    // replay includes this step: {1} followed by Down is replayed as {1, 1}.
    gestures_.appendNavigationDelta(delta);
    // Only a lone ready gesture moves at once; otherwise the step waits in its gesture for the replay.
    if (phase_ != Phase::ready || gestures_.gestures().size() != 1) return;
    if (auto controller = controller_.lock()) controller->switcherView().moveSelection(delta);
}

// MARK: Typing capture

void RecentHoldSwitchCoordinator::installStandbySearchCapture() {
    const auto& router = dependencies_.router;
    const auto& delivery = dependencies_.delivery;
    // Does nothing while a capture is already waiting, so callers need not check first.
    if (!router || !delivery || standbySearch_) return;
    // Made for the all-windows shortcut, because installSearchCapture() accepts typing for that
    // scope alone. The modifiers are remembered so that a later change of the shortcut can be
    // noticed.
    standbyModifiers_ = holdModifiers(RecentPanelScope::allWindows(std::nullopt));
    auto search = std::make_shared<PendingSwitcherSearch>(standbyModifiers_);
    standbySearch_ = search;
    standbyArmed_ = false;
    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    // On the tap thread: the capture works under its own lock; the main thread learns of each captured key,
    // and of the arming after the press that armed it.
    standbyRegistrationID_ = router->registerStandbyTextInputInterceptor(
        SwitcherSearchTyping::keyCodes(),
        [search, delivery, weakSelf](std::uint32_t keyCode, std::uint64_t flags) {
            // The closure keeps the capture alive and sends its pointer along with the message,
            // which lets the main thread tell a report by this capture from one by its successor.
            if (!search->capture(keyCode, flags)) return false;
            delivery->enqueue([weakSelf, search] {
                if (auto self = weakSelf.lock()) self->searchKeyCaptured(search);
            });
            return true;
        },
        [search, delivery, weakSelf] {
            delivery->enqueue([weakSelf, search] {
                if (auto self = weakSelf.lock()) self->standbySearchCaptureArmed(search);
            });
        },
        // A key with another of Super, Alt and Control is never the search's: no need to watch for it.
        standbyModifiers_.empty() ? std::vector<HotkeyModifier>{HotkeyModifier::command} : standbyModifiers_);
}

void RecentHoldSwitchCoordinator::releaseStandbySearchCapture() {
    // Disabled before it is unregistered, because the interceptor's closure shares this object and
    // may be running on the tap thread.
    if (standbySearch_) standbySearch_->disable();
    if (standbyRegistrationID_ && dependencies_.router)
        dependencies_.router->unregisterTextInputInterceptor(*standbyRegistrationID_);
    standbySearch_.reset();
    standbyRegistrationID_.reset();
    standbyArmed_ = false;
}

void RecentHoldSwitchCoordinator::standbySearchCaptureArmed(const std::shared_ptr<PendingSwitcherSearch>& search) {
    if (standbySearch_ != search) return;  // Adopted by its gesture, or replaced.
    if (phase_ != Phase::idle) {
        // A gesture is under way (a press queued behind an activation): it adopts the capture when it starts,
        // or its stop lets the capture go.
        standbyArmed_ = true;
        return;
    }
    // The press started nothing that takes typing: keys must reach the focused window again.
    releaseStandbySearchCapture();
    // A new capture starts out unarmed and empty, and whatever the old one had taken goes with it.
    installStandbySearchCapture();
}

void RecentHoldSwitchCoordinator::searchKeyCaptured(const std::shared_ptr<PendingSwitcherSearch>& search) {
    // Turns away reports from a capture that has been released, and those for a gesture the
    // release watch has left since. During a hand-over the number is unchanged, so keys still get
    // through to the search.
    if (searchInput_ != search || searchInputGeneration_ != inputGeneration_) return;
    if (auto controller = searchCaptureController_.lock()) typedKeyCaptured(controller);
}

void RecentHoldSwitchCoordinator::installSearchCapture(const std::shared_ptr<RecentHoldControlling>& controller,
                                                       const RecentPanelScope& scope) {
    // A hold for another scope leaves typing alone. A second call for the same hold, at the
    // presentation, finds searchInput_ set and keeps what has been captured.
    if (!isAllWindows(scope) || searchInput_) return;
    const auto& router = dependencies_.router;
    if (!router || !dependencies_.delivery) return;
    // The waiting capture holds what was typed since the press; one made for other hold modifiers (the
    // shortcut changed meanwhile) is replaced.
    if (standbySearch_ && standbyModifiers_ != modifiers_) releaseStandbySearchCapture();
    installStandbySearchCapture();
    // If the capture cannot be armed, the hold goes on without typing, and the next stop()
    // installs a new standby capture.
    if (!standbySearch_ || !standbyRegistrationID_ || !router->armStandbyTextInputInterceptor(*standbyRegistrationID_)) {
        releaseStandbySearchCapture();
        return;
    }
    // The waiting capture changes owner without being registered again, so no key is lost in
    // between. With standbySearch_ empty, an arming message that arrives late for it is ignored by
    // standbySearchCaptureArmed().
    searchInput_ = std::move(standbySearch_);
    searchInputRegistrationID_ = standbyRegistrationID_;
    standbySearch_.reset();
    standbyRegistrationID_.reset();
    standbyArmed_ = false;
    // Ties the capture to the present release watch; searchKeyCaptured() compares the two numbers.
    searchInputGeneration_ = inputGeneration_;
    searchCaptureController_ = controller;
    // Keys captured before the press reached us are the search's first.
    if (searchInput_->isRequested()) {
        const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
        // Posted and not called here, because opening the search stops the hold, and the callers
        // further up are still working with its state.
        executor_.post([weakSelf, search = searchInput_] {
            if (auto self = weakSelf.lock()) self->searchKeyCaptured(search);
        });
    }
}

void RecentHoldSwitchCoordinator::clearSearchCapture(bool preservingSearchSession) {
    // When the hold turns into a search, the view keeps its dismissal callback, since closing the
    // search must still end the capture. In the other cases the callback is taken back along with
    // the controller.
    if (!preservingSearchSession) {
        if (auto controller = searchCaptureController_.lock()) controller->switcherView().setDismissSearchCapture(nullptr);
        searchCaptureController_.reset();
    }
    // The search begun from the hold still takes its keys through the capture until its panel has the focus.
    if (preservingSearchSession && searchHandOver_) return;
    releaseSearchCapture();
    waitForNextPress();
}

void RecentHoldSwitchCoordinator::releaseSearchCapture() {
    searchHandOver_ = false;
    if (searchInput_) searchInput_->disable();
    if (searchInputRegistrationID_ && dependencies_.router)
        dependencies_.router->unregisterTextInputInterceptor(*searchInputRegistrationID_);
    searchInput_.reset();
    searchInputRegistrationID_.reset();
}

void RecentHoldSwitchCoordinator::waitForNextPress() {
    // An armed capture no gesture adopted would keep swallowing keys.
    if (standbyArmed_) releaseStandbySearchCapture();
    installStandbySearchCapture();
}

bool RecentHoldSwitchCoordinator::enterSearchIfRequested(const std::shared_ptr<RecentHoldControlling>& controller) {
    // Without captured keys nothing changes, and false tells the caller that the hold goes on.
    if (!searchInput_ || !searchInput_->isRequested()) return false;
    // X gives the panel the focus later; until then keys typed go on through the capture into the field.
    searchHandOver_ = true;
    searchCaptureController_ = controller;
    // Typing may have begun while the hold was hidden: the search's dismissal ends the capture too.
    installDismissSearchCapture(controller);
    // The hand-over flag and the controller are set before this point, because focus may reach the
    // panel while the search is opening, and endSearchHandOver() then needs both.
    const std::string text = searchInput_->takeTypedText();
    // Reads modifiers_ before stop(true) clears them. An empty set is replaced by command, as it
    // is for the standby capture.
    controller->beginInlineSearch(modifiers_.empty() ? std::vector<HotkeyModifier>{HotkeyModifier::command} : modifiers_,
                                  text);
    // Ends the hold but keeps the capture while searchHandOver_ is set, and leaves
    // inputGeneration_ unchanged, so keys captured from now on are still accepted.
    stop(true);
    if (controller->panelHoldsInputFocus()) endSearchHandOver();
    return true;
}

void RecentHoldSwitchCoordinator::typedKeyCaptured(const std::shared_ptr<RecentHoldControlling>& controller) {
    // The first key turns the hold into a search, and later ones go to its field. Typing a, b and
    // c opens the search with a, then appends b and c until the panel has the focus.
    if (!searchHandOver_) {
        enterSearchIfRequested(controller);
        return;
    }
    if (!searchInput_) return;
    const std::string text = searchInput_->takeTypedText();
    // Several keys may be captured before the first of their messages is handled. That message
    // then takes them all, and the others find an empty text.
    if (!text.empty()) controller->switcherView().appendInlineSearchText(text);
    if (controller->panelHoldsInputFocus()) endSearchHandOver();
}

void RecentHoldSwitchCoordinator::panelInputFocusDidChange(bool holdsFocus) {
    if (holdsFocus) endSearchHandOver();
}

void RecentHoldSwitchCoordinator::endSearchHandOver() {
    // Called on each press and each gain of focus, so it has to do nothing when no search is
    // waiting for the focus.
    if (!searchHandOver_) return;
    // What was captured but not yet handed over still belongs to the field.
    if (searchInput_) {
        const std::string text = searchInput_->takeTypedText();
        if (auto controller = searchCaptureController_.lock(); controller && !text.empty())
            controller->switcherView().appendInlineSearchText(text);
    }
    // clearSearchCapture() left the capture in place for the hand-over, so its release and the
    // next standby capture are due here.
    releaseSearchCapture();
    waitForNextPress();
}

// MARK: Stop

void RecentHoldSwitchCoordinator::stop(bool preservingSearchSession) {
    // A panel this hold showed would otherwise stay on screen with no key left to dismiss it; once activating,
    // the panel's own activation dismisses it, a panel used elsewhere is no longer ours, and a panel whose
    // session is being cancelled (its prepared scope goes first) is already on its way down.
    auto controller = controller_.lock();
    // Worked out before anything is reset, since it reads the phase, the presented flag and the
    // panel generation that are cleared below.
    const bool hidePanel = !preservingSearchSession && controller && wasPresented_ &&
                           (phase_ == Phase::preparing || phase_ == Phase::ready) && gesturePanelGeneration_ &&
                           *gesturePanelGeneration_ == controller->presentationGeneration() &&
                           controller->preparedRecentHoldScope().has_value();
    clearSearchCapture(preservingSearchSession);
    // Cancelling raises the preparation's generation, so its callbacks can no longer reach a hold
    // that is being taken down.
    dependencies_.preparation->cancel();
    cancelRecheck();
    if (dependencies_.preparationInputMonitor) dependencies_.preparationInputMonitor->stop();
    gestures_.reset();
    phase_ = Phase::idle;
    gesturePanelGeneration_.reset();
    sourceSettled_ = false;
    sourcePreparation_.reset();
    sourcePhase_ = WindowSwitcherPreparationPhase::readingFocus;
    sourceDeadlineExpired_ = false;
    needsHiddenRebase_ = false;
    wasPresented_ = false;
    didRecheckSource_ = false;
    cancelPresentation();
    // Makes arrow and Escape keys still queued for the main thread outdated. When a search carries
    // on, the number must stay, because the capture's reports are checked against it.
    if (!preservingSearchSession) inputGeneration_ += 1;
    stopReleaseMonitoring();
    scope_.reset();
    modifiers_.clear();
    // Left to the end, with the state already idle: a stop() reached from this cancellation finds
    // wasPresented_ false and does not cancel a second time.
    if (hidePanel) controller->cancelSwitcherSession();
}

void RecentHoldSwitchCoordinator::recordDiagnostic(DiagnosticEventName name,
                                                   const std::optional<DiagnosticInteraction>& interaction) const {
    const auto& capture = dependencies_.capture;
    // Events count just while a capture is recording and the view has an interaction to attach
    // them to; otherwise the call has no effect.
    if (!capture || !interaction || !capture->isRecording()) return;
    capture->record(name, interaction);
    capture->finishCaptureIfNeeded();
}

}  // namespace vindrel
