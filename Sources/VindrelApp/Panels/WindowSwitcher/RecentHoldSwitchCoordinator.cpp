#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"

#include <algorithm>
#include <utility>

namespace vindrel {

std::shared_ptr<RecentHoldSwitchCoordinator> RecentHoldSwitchCoordinator::make(
    MainExecutor& executor, std::function<double()> sourceUptime, std::shared_ptr<RecentHoldPreparation> preparation,
    HoldModifiers holdModifiers) {
    return std::shared_ptr<RecentHoldSwitchCoordinator>(new RecentHoldSwitchCoordinator(
        executor, std::move(sourceUptime), std::move(preparation), std::move(holdModifiers)));
}

RecentHoldSwitchCoordinator::RecentHoldSwitchCoordinator(MainExecutor& executor, std::function<double()> sourceUptime,
                                                         std::shared_ptr<RecentHoldPreparation> preparation,
                                                         HoldModifiers holdModifiers)
    : executor_(executor), sourceUptime_(std::move(sourceUptime)), preparation_(std::move(preparation)),
      holdModifiers_(std::move(holdModifiers)) {}

void RecentHoldSwitchCoordinator::beginOrAdvance(const std::shared_ptr<RecentHoldControlling>& controller,
                                                 std::int64_t initialDelta, const RecentPanelScope& proposedScope,
                                                 const GlobalHotkeyEventContext& eventContext,
                                                 std::optional<std::uint32_t> currentDisplayID) {
    if (!eventContext.isValid || !controller) return;
    controller_ = controller;
    auto result =
        gestures_.append(initialDelta, proposedScope, eventContext, currentDisplayID, holdModifiers_(proposedScope));
    if (result == RecentHoldGestureSequence::AppendResult::scopeMismatch) {
        controller->cancelSwitcherSession();
        stop(false);
        result = gestures_.append(initialDelta, proposedScope, eventContext, currentDisplayID,
                                  holdModifiers_(proposedScope));
    }
    if (gestures_.gestures().empty()) return;
    switch (result) {
    case RecentHoldGestureSequence::AppendResult::started:
        startCurrentGesture(controller);
        break;
    case RecentHoldGestureSequence::AppendResult::advanced:
        if (phase_ == Phase::ready) {
            controller->switcherView().moveSelection(initialDelta);
            if (gestures_.gestures().front()->released) {
                commitReleasedGestureIfReady(controller);
            } else if (!presentationWork_ && !wasPresented_ && !recheckTask_) {
                // A further press shows the panel without waiting for the delay, but never earlier than the
                // delay after the preparation started, so a quick double tap still switches hidden.
                const TimeInterval remaining = presentationDelay - (executor_.clock().now() - preparationStartedAt_);
                if (remaining > 0) {
                    schedulePresentation(controller, gestures_.gestures().front(), remaining);
                } else {
                    presentPreparedHold(*controller);
                }
            }
        } else if (phase_ == Phase::activating) {
            controller->cancelSwitcherSession();
            stop(false);
        }
        // While preparing, the step waits in the gesture and is replayed once the content is ready.
        break;
    case RecentHoldGestureSequence::AppendResult::queued:
        commitReleasedGestureIfReady(controller);
        break;
    case RecentHoldGestureSequence::AppendResult::scopeMismatch:
        break;
    }
}

void RecentHoldSwitchCoordinator::modifiersReleased() {
    // Only a held gesture can be released; the queue may have been emptied by a stop meanwhile.
    if (gestures_.gestures().empty()) return;
    gestures_.gestures().back()->released = true;
    if (auto controller = controller_.lock()) commitReleasedGestureIfReady(controller);
}

void RecentHoldSwitchCoordinator::startCurrentGesture(const std::shared_ptr<RecentHoldControlling>& controller) {
    if (gestures_.gestures().empty()) return;
    const GesturePtr gesture = gestures_.gestures().front();
    phase_ = Phase::preparing;
    sourceSettled_ = false;
    sourcePreparation_.reset();
    sourcePhase_ = WindowSwitcherPreparationPhase::readingFocus;
    sourceDeadlineExpired_ = false;
    needsHiddenRebase_ = false;
    wasPresented_ = false;
    didRecheckSource_ = false;
    controller->beginDiagnosticHold(gesture->scope, executor_.clock().now() - gesture->firstEventContext.eventTime);
    // The presentation delay counts from here, not from the key event.
    const double startedAt = executor_.clock().now();
    preparationStartedAt_ = startedAt;
    sourcePreparationStartedAt_ = sourceUptime_();
    const std::uint64_t panelGeneration = controller->presentationGeneration();
    gesturePanelGeneration_ = panelGeneration;

    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller;
    const auto prepare = [weakSelf, weakController, gesture, panelGeneration] {
        return runPreparation(weakSelf, weakController, gesture, panelGeneration);
    };
    preparation_->start(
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
        [weakSelf, weakController, gesture] {
            auto self = weakSelf.lock();
            auto target = weakController.lock();
            if (self && target) self->preparationExpired(target, gesture);
        });
}

Task<void> RecentHoldSwitchCoordinator::runPreparation(std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf,
                                                       std::weak_ptr<RecentHoldControlling> weakController,
                                                       GesturePtr gesture, std::uint64_t panelGeneration) {
    auto controller = weakController.lock();
    if (!controller) co_return;
    const auto onProgress = [weakSelf, weakController, gesture, panelGeneration](WindowSwitcherPreparationPhase phase) {
        auto self = weakSelf.lock();
        auto target = weakController.lock();
        if (!self || !target || !self->isFirst(gesture) || target->presentationGeneration() != panelGeneration) return;
        self->sourcePhase_ = phase;
    };
    auto request = controller->prepareRecentFocus(onProgress);
    controller.reset();
    auto result = co_await std::move(request);
    auto self = weakSelf.lock();
    auto target = weakController.lock();
    if (!self || !target || !self->isFirst(gesture) || target->presentationGeneration() != panelGeneration) co_return;
    self->sourcePreparation_ = std::move(result);
}

bool RecentHoldSwitchCoordinator::isFirst(const GesturePtr& gesture) const {
    return !gestures_.gestures().empty() && gestures_.gestures().front() == gesture;
}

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
    for (const auto delta : deltas) {
        controller.switcherView().moveSelection(delta);
        if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    }
    return true;
}

void RecentHoldSwitchCoordinator::preparationReady(const std::shared_ptr<RecentHoldControlling>& controller,
                                                   const GesturePtr& gesture, std::uint64_t panelGeneration,
                                                   double startedAt, bool validationPending) {
    if (!isFirst(gesture)) return;
    if (controller->presentationGeneration() != panelGeneration) {
        stop(false);
        return;
    }
    phase_ = Phase::ready;
    sourceSettled_ = !validationPending;
    needsHiddenRebase_ = validationPending;
    controller->prepareRecentHold(gesture->scope);
    if (!ownsGesture(gesture, panelGeneration, *controller)) return;
    if (!replayDeltas(gesture, panelGeneration, *controller)) return;
    if (controller->isPanelVisible() && controller->switcherView().isRecentHoldMode(gesture->scope)) {
        wasPresented_ = true;
    }
    if (gesture->released) {
        commitReleasedGestureIfReady(controller);
        return;
    }
    if (!wasPresented_) {
        const double elapsed = executor_.clock().now() - startedAt;
        schedulePresentation(controller, gesture, std::max(0.0, presentationDelay - elapsed));
    }
}

void RecentHoldSwitchCoordinator::preparationSettled(const std::shared_ptr<RecentHoldControlling>& controller,
                                                     const GesturePtr& gesture, std::uint64_t panelGeneration) {
    if (!isFirst(gesture) || phase_ != Phase::ready) return;
    if (controller->presentationGeneration() != panelGeneration || controller->preparedRecentHoldScope() != gesture->scope) {
        stop(false);
        return;
    }
    sourceSettled_ = true;
    if (validateHiddenSource(*controller) && rebaseHiddenGestureIfNeeded(*controller, gesture)) {
        commitReleasedGestureIfReady(controller);
    }
}

void RecentHoldSwitchCoordinator::preparationExpired(const std::shared_ptr<RecentHoldControlling>& controller,
                                                     const GesturePtr& gesture) {
    if (!isFirst(gesture)) return;
    sourceDeadlineExpired_ = true;
    commitReleasedGestureIfReady(controller);
}

bool RecentHoldSwitchCoordinator::validateHiddenSource(RecentHoldControlling& controller) {
    if (wasPresented_) return true;  // The user saw the list.
    if (gestures_.gestures().empty() || !gesturePanelGeneration_) return false;
    const GesturePtr gesture = gestures_.gestures().front();
    const std::uint64_t panelGeneration = *gesturePanelGeneration_;
    if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    const auto registry = controller.windowRegistryService();
    const bool current = sourcePreparation_ && registry && registry->isSwitcherPreparationCurrent(*sourcePreparation_);
    if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    if (current) return true;
    if (recheckTask_) return false;  // Its outcome decides.
    const auto selected = controller.switcherView().selectedWindowIdentity();
    if (didRecheckSource_ || needsHiddenRebase_ || !sourcePreparation_ || !selected) {
        endWithFeedback(controller, false);
        return false;
    }
    didRecheckSource_ = true;
    const double remaining = sourcePreparationStartedAt_ - sourceUptime_() + revalidationWindow;
    if (!(remaining > 0)) {
        endWithFeedback(controller, false);
        return false;
    }
    cancelPresentation();  // No panel while revalidating.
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
    recheckTask_ = spawn(executor_,
                         runRecheck(weakSelf, weakController, gesture, panelGeneration, generation, *sourcePreparation_,
                                    *selected),
                         SpawnOptions{.owner = std::weak_ptr<const void>(weakSelf), .label = "hold source recheck"});
    return false;
}

Task<void> RecentHoldSwitchCoordinator::runRecheck(std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf,
                                                   std::weak_ptr<RecentHoldControlling> weakController,
                                                   GesturePtr gesture, std::uint64_t panelGeneration,
                                                   std::uint64_t generation, WindowSwitcherPreparationResult preparation,
                                                   WindowIdentity selected) {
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
    self->cancelRecheck();
    const bool current = renewed && registry->isSwitcherPreparationCurrent(*renewed);
    if (!self->ownsGesture(gesture, panelGeneration, *target)) co_return;
    const bool accepted = renewed && target->switcherView().selectedWindowIdentity() == std::optional{selected} &&
                          current &&
                          self->sourceUptime_() - self->sourcePreparationStartedAt_ < revalidationWindow;
    if (!accepted) {
        self->endWithFeedback(*target, false);
        co_return;
    }
    self->sourcePreparation_ = std::move(renewed);
    self->commitReleasedGestureIfReady(target);
    if (self->phase_ == Phase::ready && self->isFirst(gesture) && !gesture->released) {
        self->presentPreparedHold(*target);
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
    if (!gesturePanelGeneration_) return false;
    const std::uint64_t panelGeneration = *gesturePanelGeneration_;
    if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    if (!needsHiddenRebase_ || !sourceSettled_ || wasPresented_) return true;
    needsHiddenRebase_ = false;
    controller.rebasePreparedRecentHold(gesture->scope);
    if (!ownsGesture(gesture, panelGeneration, controller)) return false;
    return replayDeltas(gesture, panelGeneration, controller);
}

void RecentHoldSwitchCoordinator::endWithFeedback(RecentHoldControlling& controller, bool timedOut) {
    const auto phase = sourcePhase_;
    const double duration = std::max(0.0, sourceUptime_() - sourcePreparationStartedAt_);
    stop(false);
    controller.cancelSwitcherSession();
    if (timedOut) {
        controller.showSourceVerificationTimeout(phase, duration);
    } else {
        controller.showSourceChangedFeedback(phase, duration);
    }
}

void RecentHoldSwitchCoordinator::commitReleasedGestureIfReady(const std::shared_ptr<RecentHoldControlling>& controller) {
    if (phase_ != Phase::preparing && phase_ != Phase::ready) return;
    if (gestures_.gestures().empty() || !gestures_.gestures().front()->released) return;
    const GesturePtr gesture = gestures_.gestures().front();
    if (!gesturePanelGeneration_ || *gesturePanelGeneration_ != controller->presentationGeneration()) {
        stop(false);
        return;
    }
    if (sourceDeadlineExpired_ && !sourceSettled_ && !wasPresented_) {
        endWithFeedback(*controller, true);
        return;
    }
    if (phase_ != Phase::ready || (!sourceSettled_ && !wasPresented_)) return;
    if (controller->preparedRecentHoldScope() != gesture->scope) {
        stop(false);
        return;
    }
    if (!validateHiddenSource(*controller) || !rebaseHiddenGestureIfNeeded(*controller, gesture) ||
        !validateHiddenSource(*controller)) {
        return;
    }
    phase_ = Phase::activating;
    preparation_->cancel();
    cancelPresentation();
    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller;
    controller->completeRecentHold([weakSelf, weakController, gesture](std::optional<CoordinatedWindowActivation>) {
        auto self = weakSelf.lock();
        auto target = weakController.lock();
        if (self && target) self->activationCompleted(target, gesture);
    });
}

void RecentHoldSwitchCoordinator::activationCompleted(const std::shared_ptr<RecentHoldControlling>& controller,
                                                      const GesturePtr& gesture) {
    if (phase_ != Phase::activating || !isFirst(gesture)) return;
    gestures_.completeFirst(gesture->id);
    if (gestures_.gestures().empty()) {
        stop(false);
        return;
    }
    startCurrentGesture(controller);
}

void RecentHoldSwitchCoordinator::schedulePresentation(const std::shared_ptr<RecentHoldControlling>& controller,
                                                       const GesturePtr& gesture, TimeInterval delay) {
    cancelPresentation();
    const std::uint64_t generation = presentationGeneration_;
    const std::weak_ptr<RecentHoldSwitchCoordinator> weakSelf = weak_from_this();
    const std::weak_ptr<RecentHoldControlling> weakController = controller;
    presentationWork_ = executor_.schedule(delay, [weakSelf, weakController, gesture, generation] {
        auto self = weakSelf.lock();
        auto target = weakController.lock();
        if (!self || !target || self->presentationGeneration_ != generation) return;
        self->presentationWork_.reset();
        if (target->preparedRecentHoldScope() != gesture->scope) return;
        // A released gesture is being committed; showing its panel now would only flash it.
        if (!self->isFirst(gesture) || gesture->released) return;
        self->presentPreparedHold(*target);
    });
}

void RecentHoldSwitchCoordinator::cancelPresentation() {
    presentationGeneration_ += 1;
    if (presentationWork_) presentationWork_->cancel();
    presentationWork_.reset();
}

void RecentHoldSwitchCoordinator::presentPreparedHold(RecentHoldControlling& controller) {
    if (gestures_.gestures().empty() || gestures_.gestures().front()->released) return;
    wasPresented_ = true;
    controller.presentPreparedRecentHold();
}

void RecentHoldSwitchCoordinator::stop(bool /*preservingSearchSession*/) {
    // Once activating, the panel's own activation dismisses it.
    const bool hidePanel = wasPresented_ && (phase_ == Phase::preparing || phase_ == Phase::ready);
    preparation_->cancel();
    cancelRecheck();
    didRecheckSource_ = false;
    cancelPresentation();
    gestures_.reset();
    phase_ = Phase::idle;
    gesturePanelGeneration_.reset();
    sourcePreparation_.reset();
    sourceSettled_ = false;
    needsHiddenRebase_ = false;
    wasPresented_ = false;
    // A panel this hold showed would otherwise stay on screen with no key left to dismiss it.
    if (hidePanel) {
        if (auto controller = controller_.lock()) controller->cancelSwitcherSession();
    }
}

}  // namespace vindrel
