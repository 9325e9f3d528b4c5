/*
 * Decides whether a window is still available, closed or uncertain, using its bound Accessibility
 * element, window metadata and the native state in the store. `binding` and
 * `bindMissingFocusedElement` tie an element to a node under a random revision. A destroyed
 * element or a `recheck` starts a check, at most one per node in `checks_`, and later callers join
 * it and share its verdict. The check gathers evidence in rounds, and after each wait compares
 * key, revision and desktops with those it started from. A closed verdict is kept in
 * `closedNodes_` until the node is bound anew, dropped or everything is stopped.
 */
#include "VindrelPlatform/Windowing/RegistryWindowLivenessCoordinator.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {
namespace {

using Availability = RegistryActivationTargetAvailability;

const Logger& timingLogger() {
    static const Logger logger("ActivationTiming");
    return logger;
}

// Reads the stop token of the task that is running now, so the same method can answer differently
// depending on which task calls it.
bool cancelled() { return currentStopToken().stop_requested(); }

// Both sets are sorted, so one walk over the two is enough: for {1, 4, 9} and {2, 4} the left side
// moves from 1 to 4, the right from 2 to 4, and they match. An empty set meets nothing.
bool meets(const std::set<std::uint64_t>& a, const std::set<std::uint64_t>& b) {
    auto left = a.begin();
    auto right = b.begin();
    while (left != a.end() && right != b.end()) {
        if (*left == *right) return true;
        if (*left < *right) {
            ++left;
        } else {
            ++right;
        }
    }
    return false;
}

TimeInterval seconds(WindowActivationRetryPolicy::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

std::shared_ptr<RegistryWindowLivenessCoordinator> RegistryWindowLivenessCoordinator::make(Dependencies dependencies,
                                                                                           Callbacks callbacks) {
    return std::shared_ptr<RegistryWindowLivenessCoordinator>(
        new RegistryWindowLivenessCoordinator(std::move(dependencies), std::move(callbacks)));
}

RegistryWindowLivenessCoordinator::RegistryWindowLivenessCoordinator(Dependencies dependencies, Callbacks callbacks)
    : stateStore_(std::move(dependencies.stateStore)),
      enricher_(std::move(dependencies.enricher)),
      provider_(std::move(dependencies.provider)),
      executor_(dependencies.executor),
      axExecutor_(dependencies.axExecutor),
      policy_(std::move(dependencies.policy)),
      readDestroyed_(std::move(dependencies.readDestroyed)),
      sleep_(std::move(dependencies.sleep)),
      now_(std::move(dependencies.now)),
      traceSwitches_(dependencies.traceSwitches),
      callbacks_(std::move(callbacks)) {
    // Dependencies left empty get their defaults here. `accessibility` is consumed only when no
    // reader was supplied, and the default clock captures the executor, not this object.
    if (!readDestroyed_) readDestroyed_ = defaultReadDestroyed(std::move(dependencies.accessibility), traceSwitches_);
    if (!sleep_) sleep_ = [](Duration duration) { return executorSleep(duration); };
    if (!now_) now_ = [executor = executor_] { return executor->clock().now(); };
}

RegistryWindowLivenessCoordinator::ReadDestroyed RegistryWindowLivenessCoordinator::defaultReadDestroyed(
    std::shared_ptr<AccessibilityInterface> accessibility, const RegistryActivationTraceSwitches* traceSwitches) {
    return [accessibility = std::move(accessibility), traceSwitches](const RegistryAXElement& element,
                                                                      const RegistryAXCancellation& cancellation) {
        if (cancellation.isCancelled() || !accessibility) return false;
        const AXAttributeRead read = accessibility->copyAttributeValue(element.value(), "AXRole");
        if (traceSwitches != nullptr && traceSwitches->isEnabled)
            timingLogger().info(LogFormat::render("stage=liveness-role axStatus=%d", {read.error}));
        // Only the error for an invalid element counts as destroyed. A timeout or another failure
        // says nothing about the window and gives false, as do a cancelled read and a missing
        // interface.
        return read.error == AXErrorCode::invalidUIElement;
    };
}

Task<void> RegistryWindowLivenessCoordinator::executorSleep(Duration duration) {
    // Cancellation ends the pause early; the caller's currency test notices it.
    const auto slept = co_await sleepFor(seconds(duration));
    (void)slept;
}

// Entry points

RegistryAXElementRef RegistryWindowLivenessCoordinator::binding(const RegistryAXElementRef& element,
                                                                const WindowNodeID& node) {
    // A live bound element with the same underlying value is kept, and the caller gets that one
    // back instead of its own. Its revision stays too, so a running check is not disturbed.
    const auto found = bindings_.find(node);
    if (found != bindings_.end() && element && found->second.element && !found->second.element->isInvalidated() &&
        found->second.element->value() == element->value())
        return found->second.element;
    // The new revision makes `isCurrent` fail for a check begun under the old binding. A fresh
    // element also withdraws an earlier closed verdict for the node.
    bindings_.insert_or_assign(node, Binding{element, Uuid::random()});
    ++closedNodesRevision_;
    closedNodes_.erase(node);
    return element;
}

// Only fills a gap: a node that is already bound or judged closed is left alone and the answer is
// false. The identity must agree with the store on node, process and bundle before the element is
// accepted.
bool RegistryWindowLivenessCoordinator::bindMissingFocusedElement(const RegistryAXElementRef& element,
                                                                  const WindowIdentity& identity) {
    if (cancelled() || !engineReady()) return false;
    if (callbacks_.isSpaceTransitioning()) return false;
    if (!element || element->isInvalidated()) return false;
    if (!identity.nodeID) return false;
    const WindowNodeID& node = *identity.nodeID;
    if (closedNodes_.contains(node) || bindings_.contains(node)) return false;
    if (!stateStore_->containsWindow(identity)) return false;
    const WindowRegistryWindow* window = registryWindow(node);
    if (window == nullptr || !window->nativeWindowNumber) return false;
    // `keyOf` has a value here because the native window number was tested just above.
    const NativeWindowKey key = *keyOf(*window);
    if (key.processInstanceID.processIdentifier != identity.processIdentifier ||
        key.processInstanceID.bundleIdentifier != identity.bundleIdentifier)
        return false;
    // The lookup must also hold in the other direction: the store has to map this native key back
    // to the same node.
    if (stateStore_->state().nodeID(key) != node) return false;
    // `closedNodes_` is known not to contain the node at this point, so unlike in `binding` its
    // revision does not move.
    bindings_.insert_or_assign(node, Binding{element, Uuid::random()});
    if (tracing())
        timingLogger().info(LogFormat::render("stage=focused-liveness-binding pid=%d window=%ld",
                                              {key.processInstanceID.processIdentifier, key.windowNumber}));
    return true;
}

// Answers from the binding and the closed set alone, without looking in `checks_`: an invalidated
// element counts until the node is judged closed or bound to a live one.
bool RegistryWindowLivenessCoordinator::isCheckingInvalidatedBinding(const WindowNodeID& node) const {
    const auto found = bindings_.find(node);
    return found != bindings_.end() && found->second.element && found->second.element->isInvalidated() &&
           !closedNodes_.contains(node);
}

void RegistryWindowLivenessCoordinator::elementDestroyed(const WindowNodeID& node,
                                                         const RegistryAXElementRef& element) {
    // Compares the element objects, not their values, so a late notice about an element that has
    // since been replaced does not touch the new binding.
    const auto found = bindings_.find(node);
    if (found == bindings_.end() || !element || found->second.element.get() != element.get()) return;
    element->invalidate();
    if (callbacks_.invalidated) callbacks_.invalidated(node);
    startCheck(node);
}

Task<Availability> RegistryWindowLivenessCoordinator::recheck(std::weak_ptr<RegistryWindowLivenessCoordinator> weak,
                                                              WindowIdentity identity) {
    // A window the store no longer holds, an identity without a node and a node already judged
    // closed are all answered as closed, without starting a check.
    auto self = weak.lock();
    if (!self) co_return Availability::uncertain;
    if (!self->stateStore_->containsWindow(identity) || !identity.nodeID ||
        self->closedNodes_.contains(*identity.nodeID))
        co_return Availability::closed;
    auto verdict = self->joinCheck(*identity.nodeID);
    // The strong reference is dropped before waiting, so a caller waiting for a verdict does not
    // keep the coordinator alive.
    self.reset();
    if (!verdict) co_return Availability::uncertain;
    const auto answer = co_await awaitVerdict(std::move(*verdict));
    co_return answer;
}

Task<Availability> RegistryWindowLivenessCoordinator::awaitVerdict(OneShot<Availability> verdict) {
    // Nothing arrives when this caller was cancelled or the check was dropped unfinished.
    const auto answer = co_await std::move(verdict);
    co_return answer.value_or(Availability::uncertain);
}

Task<Availability> RegistryWindowLivenessCoordinator::recheckInvalidatedAnchor(
    std::weak_ptr<RegistryWindowLivenessCoordinator> weak, WindowIdentity identity, ProgressHandler onProgress) {
    // Unlike `recheck`, a window the store does not hold gives uncertain here. While the element
    // still looks alive, the cost is one role read; progress is reported and a check joined only
    // once the element is known to be destroyed.
    auto self = weak.lock();
    if (!self || cancelled() || self->callbacks_.isSpaceTransitioning() ||
        !self->stateStore_->containsWindow(identity) || !identity.nodeID)
        co_return Availability::uncertain;
    const WindowNodeID node = *identity.nodeID;
    const WindowRegistryWindow* window = self->registryWindow(node);
    if (window == nullptr || !window->nativeWindowNumber) co_return Availability::uncertain;
    const NativeWindowKey key = *keyOf(*window);
    if (self->closedNodes_.contains(node)) co_return Availability::closed;
    const auto bound = self->bindings_.find(node);
    if (bound == self->bindings_.end()) co_return Availability::uncertain;
    // A copy, because `bindings_` can change during the read below; its revision later shows
    // whether it did.
    const Binding binding = bound->second;
    if (binding.element->isInvalidated()) {
        if (cancelled()) co_return Availability::uncertain;
        self.reset();
        if (onProgress) onProgress(WindowSwitcherPreparationPhase::checkingClosure);
        const auto answer = co_await recheck(weak, identity);
        co_return answer;
    }

    // Taken before the read, so that a desktop change that began and ended during it is still
    // noticed afterwards.
    const std::uint64_t generation = self->callbacks_.spaceGeneration();
    auto* axExecutor = self->axExecutor_;
    auto readDestroyed = self->readDestroyed_;
    self.reset();
    const std::int32_t pid = key.processInstanceID.processIdentifier;
    const auto destroyed = co_await readsDestroyed(axExecutor, readDestroyed, binding.element, pid);
    self = weak.lock();
    if (!self) co_return Availability::uncertain;
    // The element may also have been invalidated by `elementDestroyed` while the read was under
    // way, and that counts as much as the read's own answer.
    if (!self->isCurrent(node, key, binding.revision) || self->callbacks_.isSpaceTransitioning() ||
        self->callbacks_.spaceGeneration() != generation || !(destroyed || binding.element->isInvalidated()))
        co_return Availability::uncertain;
    // Skipped when the element is already invalidated, so the `invalidated` callback is not called
    // a second time for it.
    if (!binding.element->isInvalidated()) self->markInvalidated(node, binding.element);
    if (cancelled()) co_return Availability::uncertain;
    self.reset();
    if (onProgress) onProgress(WindowSwitcherPreparationPhase::checkingClosure);
    const auto answer = co_await recheck(weak, identity);
    co_return answer;
}

// Does nothing during a desktop transition, when `permitsNegativeEvidence` would refuse a closed
// verdict anyway. For a node whose check is still running, `startCheck` changes nothing.
void RegistryWindowLivenessCoordinator::resumeInvalidatedBindings() {
    if (callbacks_.isSpaceTransitioning()) return;
    std::vector<WindowNodeID> pending;
    for (const auto& [node, binding] : bindings_)
        if (binding.element && binding.element->isInvalidated() && !closedNodes_.contains(node)) pending.push_back(node);
    for (const auto& node : pending) startCheck(node);
}

void RegistryWindowLivenessCoordinator::retain(const std::unordered_set<WindowNodeID>& nodes) {
    std::vector<WindowNodeID> dropped;
    for (const auto& entry : bindings_)
        if (!nodes.contains(entry.first)) dropped.push_back(entry.first);
    // A check can run for a node without a binding, so `checks_` is searched as well; the test
    // against `bindings_` keeps a node from being listed twice.
    for (const auto& entry : checks_)
        if (!nodes.contains(entry.first) && !bindings_.contains(entry.first)) dropped.push_back(entry.first);
    for (const auto& node : dropped) {
        if (const auto found = checks_.find(node); found != checks_.end()) {
            // The handle is copied and the entry erased before cancelling, so whatever
            // cancellation sets off finds the check already gone.
            const TaskHandle<void> task = found->second.task;
            checks_.erase(found);
            task.cancel();
        }
        bindings_.erase(node);
        ++closedNodesRevision_;
        closedNodes_.erase(node);
    }
}

void RegistryWindowLivenessCoordinator::stop() {
    auto running = std::move(checks_);
    // A moved-from map is valid but its content is not specified, so it is cleared explicitly
    // before the coordinator is used again.
    checks_.clear();
    for (const auto& entry : running) entry.second.task.cancel();
    bindings_.clear();
    ++closedNodesRevision_;
    closedNodes_.clear();
}

RegistryAXElementRef RegistryWindowLivenessCoordinator::boundElement(const WindowNodeID& node) const {
    const auto found = bindings_.find(node);
    return found == bindings_.end() ? nullptr : found->second.element;
}

std::optional<Uuid> RegistryWindowLivenessCoordinator::bindingRevision(const WindowNodeID& node) const {
    const auto found = bindings_.find(node);
    if (found == bindings_.end()) return std::nullopt;
    return found->second.revision;
}

// Checks

std::optional<OneShot<Availability>> RegistryWindowLivenessCoordinator::joinCheck(const WindowNodeID& node) {
    // `startCheck` also succeeds when a check is already running, so two callers asking about the
    // same node add two resolvers to one check and get the same verdict.
    if (!startCheck(node)) return std::nullopt;
    auto made = makeOneShot<Availability>();
    checks_.at(node).joiners->resolvers.push_back(made.second);
    return std::move(made.first);
}

// True means that a check for the node is in `checks_`, whether new or already there. False means
// the store has no native window number to ask about.
bool RegistryWindowLivenessCoordinator::startCheck(const WindowNodeID& node) {
    if (checks_.contains(node)) return true;
    const WindowRegistryWindow* window = registryWindow(node);
    if (window == nullptr || !window->nativeWindowNumber) return false;
    const NativeWindowKey key = *keyOf(*window);
    // Identifies this run, so that when it ends `runCheck` removes its own entry and not that of a
    // later check for the node.
    const Uuid id = Uuid::random();
    auto joiners = std::make_shared<CheckJoiners>();
    SpawnOptions options;
    options.label = "liveness-check";
    auto task = spawn(*executor_, runCheck(weak_from_this(), node, key, id, joiners), std::move(options));
    checks_.insert_or_assign(node, Check{id, std::move(task), std::move(joiners)});
    return true;
}

Task<void> RegistryWindowLivenessCoordinator::runCheck(std::weak_ptr<RegistryWindowLivenessCoordinator> weak,
                                                       WindowNodeID node, NativeWindowKey key, Uuid id,
                                                       std::shared_ptr<CheckJoiners> joiners) {
    Availability verdict = Availability::uncertain;
    if (!weak.expired()) {
        verdict = co_await check(weak, node, key);
        if (auto self = weak.lock()) {
            // A check that was cancelled and replaced never removes its successor.
            const auto found = self->checks_.find(node);
            if (found != self->checks_.end() && found->second.id == id) self->checks_.erase(found);
        }
    }
    // The entry is removed before the joiners are answered, so one that asks again at once gets a
    // new check. The list is shared with the task and can still be answered after the entry was
    // dropped from `checks_`.
    for (const auto& resolver : joiners->resolvers) resolver.resolve(verdict);
}

Task<bool> RegistryWindowLivenessCoordinator::readsDestroyed(RegistryBlockingAXExecutor* axExecutor,
                                                             ReadDestroyed readDestroyed, RegistryAXElementRef element,
                                                             std::int32_t processIdentifier) {
    auto work = [readDestroyed = std::move(readDestroyed), element = std::move(element)](
                    RegistryAXCancellation& cancellation) { return readDestroyed(*element, cancellation); };
    const auto answer = co_await axExecutor->run(processIdentifier, std::move(work));
    // No answer from the executor counts as not destroyed, so a failed read cannot become evidence
    // against the window.
    co_return answer.value_or(false);
}

Task<Availability> RegistryWindowLivenessCoordinator::check(std::weak_ptr<RegistryWindowLivenessCoordinator> weak,
                                                            WindowNodeID node, NativeWindowKey key) {
    // The coordinator is held only between waits: each wait is preceded by a reset and followed by
    // a new lock, and uncertain is the answer if it is gone. Other code may have run meanwhile, so
    // bindings and store are read again and not carried across.
    auto self = weak.lock();
    if (!self) co_return Availability::uncertain;
    const std::int32_t pid = key.processInstanceID.processIdentifier;
    const std::int64_t number = key.windowNumber;

    // Without a binding both stay empty. The rounds below can then still find a live element, but
    // cannot reach a closed verdict, which needs a destroyed one.
    RegistryAXElementRef startElement;
    std::optional<Uuid> revision;
    if (const auto bound = self->bindings_.find(node); bound != self->bindings_.end()) {
        startElement = bound->second.element;
        revision = bound->second.revision;
    }
    const std::set<std::uint64_t> startSpaces = self->stateStore_->state().currentSpaceIDs();
    const std::uint64_t startGeneration = self->callbacks_.spaceGeneration();
    if (self->tracing())
        timingLogger().info(
            LogFormat::render("stage=liveness-start pid=%d window=%ld hasBinding=%{bool}d invalidAX=%{bool}d",
                              {pid, number, startElement != nullptr, startElement && startElement->isInvalidated()}));

    // An element already known to be destroyed needs no read. One found destroyed here is marked
    // as such, which opens the way to negative evidence further down.
    if (startElement && !startElement->isInvalidated()) {
        auto* axExecutor = self->axExecutor_;
        auto readDestroyed = self->readDestroyed_;
        self.reset();
        const auto destroyed = co_await readsDestroyed(axExecutor, readDestroyed, startElement, pid);
        self = weak.lock();
        if (!self) co_return Availability::uncertain;
        if (!self->isCurrent(node, key, revision)) co_return self->replacementOutcome(node);
        if (destroyed) self->markInvalidated(node, startElement);
    }

    // `attempt` only feeds the trace. The streak counts consecutive rounds in which the window was
    // on screen, and the mark records that the previous round saw it off screen.
    std::int64_t attempt = 0;
    std::int64_t onScreenStreak = 0;
    bool offScreenMark = false;
    std::optional<TimeInterval> visibilityDeadline;
    while (true) {
        if (!self->isCurrent(node, key, revision) || self->callbacks_.spaceGeneration() != startGeneration)
            co_return self->replacementOutcome(node);
        const std::vector<WindowServerMetadataCandidate> candidates = self->callbacks_.candidates(pid);
        const bool listed = std::any_of(candidates.begin(), candidates.end(), [&](const auto& candidate) {
            return candidate.nodeID == node && candidate.nativeKey == key;
        });
        // Without a candidate for exactly this node and key, the metadata request would not ask
        // about the window, so its absence from the result would prove nothing.
        if (!listed) co_return Availability::uncertain;

        auto enricher = self->enricher_;
        std::vector<WindowServerMetadataRequest> requests{request(candidates)};
        const NativeWindowIDProvider provider = self->provider_;
        self.reset();
        const auto result = co_await enricher->enrich(std::move(requests), provider);
        self = weak.lock();
        if (!self) co_return Availability::uncertain;
        self->traceEvidence(node, key, attempt, result);
        // The metadata describes the desktops as they were when it was requested; if the set or
        // the generation has changed since, it is not used as evidence.
        if (!self->isCurrent(node, key, revision) || self->stateStore_->state().currentSpaceIDs() != startSpaces ||
            self->callbacks_.spaceGeneration() != startGeneration)
            co_return self->replacementOutcome(node);

        // Positive evidence: a live element still stands for the window.
        for (const auto& entry : result.metadata) {
            if (entry.windowID != number || entry.processIdentifier != pid) continue;
            if (entry.presentationState != WindowPresentationState::ordinary &&
                entry.presentationState != WindowPresentationState::auxiliary)
                continue;
            if (!entry.element || entry.element->isInvalidated()) continue;
            // An auxiliary window's live element is handed to `adopt` too, but the verdict remains
            // uncertain; only an ordinary one makes the window available.
            const auto adopt = self->callbacks_.adopt;
            if (adopt) adopt(node, key, entry);
            co_return entry.presentationState == WindowPresentationState::ordinary ? Availability::available
                                                                                  : Availability::uncertain;
        }

        // Negative evidence counts only about a destroyed element of a window on a current desktop that the
        // process fully accounted for.
        if (!startElement || !startElement->isInvalidated() || !self->permitsNegativeEvidence(node, key, false) ||
            !result.verifiedProcessIdentifiers.contains(pid) || result.representedWindowIDs.contains(number) ||
            result.failedWindowIDs.contains(number))
            co_return Availability::uncertain;
        // An entry that was passed over above, because its state, process or element did not
        // qualify, still mentions the window number and is enough to rule out a closed verdict.
        if (std::any_of(result.metadata.begin(), result.metadata.end(),
                        [&](const auto& entry) { return entry.windowID == number; }))
            co_return Availability::uncertain;

        // Not null here: `permitsNegativeEvidence` has just found the same window, and nothing has
        // been awaited since.
        const WindowRegistryWindow* window = self->registryWindow(node);
        std::int64_t nextStreak = 0;
        bool nextMark = false;
        if (window->isOnScreen) {
            nextStreak = onScreenStreak + 1;
            nextMark = false;
            // Set in the first on-screen round and not moved afterwards. With a budget of 2
            // seconds and that round at 10.0, a round that reaches the test below at 12.0 or later
            // ends as uncertain.
            if (!visibilityDeadline) visibilityDeadline = self->now_() + seconds(self->policy_.closedTargetVisibilityBudget);
        } else if (offScreenMark || onScreenStreak > 1) {
            // Off screen in two successive rounds leads here: the first sets the mark, the second
            // finds it. After two or more on-screen rounds one off-screen round is enough, but
            // after a single one the mark must be set first.
            if (self->isCurrent(node, key, revision) && self->callbacks_.spaceGeneration() == startGeneration &&
                self->permitsNegativeEvidence(node, key, true)) {
                ++self->closedNodesRevision_;
                self->closedNodes_.insert(node);
                const auto closed = self->callbacks_.closed;
                if (closed) closed(node);
                co_return Availability::closed;
            }
            co_return Availability::uncertain;
        } else {
            nextStreak = 0;
            nextMark = true;
        }
        // Tested after the closing branch, so a round that completes the off-screen evidence can
        // still answer closed once the deadline has passed.
        if (visibilityDeadline && self->now_() >= *visibilityDeadline) co_return Availability::uncertain;

        auto sleep = self->sleep_;
        const Duration interval = self->policy_.closedTargetEvidenceInterval;
        self.reset();
        co_await sleep(interval);
        self = weak.lock();
        if (!self) co_return Availability::uncertain;
        // Also catches cancellation, which can end the pause early, because `isCurrent` tests the
        // stop token.
        if (!self->isCurrent(node, key, revision) || self->stateStore_->state().currentSpaceIDs() != startSpaces ||
            self->callbacks_.spaceGeneration() != startGeneration || !self->permitsNegativeEvidence(node, key, false))
            co_return self->replacementOutcome(node);

        auto refresh = self->callbacks_.refreshNativeState;
        self.reset();
        // Without a refresh callback the presence stays unknown and the check ends as uncertain
        // after this first round.
        RegistryNativeWindowPresence presence = RegistryNativeWindowPresence::unknown;
        if (refresh) {
            presence = co_await refresh(node, key);
        }
        self = weak.lock();
        if (!self) co_return Availability::uncertain;
        if (!self->isCurrent(node, key, revision) || self->stateStore_->state().currentSpaceIDs() != startSpaces ||
            self->callbacks_.spaceGeneration() != startGeneration || !self->permitsNegativeEvidence(node, key, false))
            co_return self->replacementOutcome(node);

        switch (presence) {
            // Reported absence closes the node at once, without the off-screen rounds that a
            // window still reported as present has to go through.
            case RegistryNativeWindowPresence::absent: {
                ++self->closedNodesRevision_;
                self->closedNodes_.insert(node);
                const auto closed = self->callbacks_.closed;
                if (closed) closed(node);
                co_return Availability::closed;
            }
            case RegistryNativeWindowPresence::unknown:
                co_return Availability::uncertain;
            case RegistryNativeWindowPresence::present:
                break;
        }
        attempt += 1;
        onScreenStreak = nextStreak;
        offScreenMark = nextMark;
    }
}

// Evidence helpers

bool RegistryWindowLivenessCoordinator::engineReady() const {
    return stateStore_->state().windowEngineStatus().isReady();
}

// The pointer leads into the state store's map, so it is looked up again after each wait and not
// kept across one.
const WindowRegistryWindow* RegistryWindowLivenessCoordinator::registryWindow(const WindowNodeID& node) const {
    const auto& windows = stateStore_->state().windows();
    const auto found = windows.find(node);
    return found == windows.end() ? nullptr : &found->second;
}

std::optional<NativeWindowKey> RegistryWindowLivenessCoordinator::keyOf(const WindowRegistryWindow& window) {
    if (!window.nativeWindowNumber) return std::nullopt;
    return NativeWindowKey{window.processInstanceID, *window.nativeWindowNumber};
}

// Differs from `elementDestroyed` in that it starts no check; its callers are inside one already
// or join one next.
void RegistryWindowLivenessCoordinator::markInvalidated(const WindowNodeID& node,
                                                        const RegistryAXElementRef& element) {
    element->invalidate();
    if (callbacks_.invalidated) callbacks_.invalidated(node);
}

bool RegistryWindowLivenessCoordinator::isCurrent(const WindowNodeID& node, const NativeWindowKey& key,
                                                  const std::optional<Uuid>& revision) const {
    if (cancelled() || !engineReady()) return false;
    const WindowRegistryWindow* window = registryWindow(node);
    if (window == nullptr || !window->nativeWindowNumber || !(*keyOf(*window) == key)) return false;
    const auto bound = bindings_.find(node);
    const std::optional<Uuid> current =
        bound == bindings_.end() ? std::nullopt : std::optional<Uuid>(bound->second.revision);
    // An empty revision matches only a node that is still unbound. If a check began without a
    // binding and one was added meanwhile, the two differ and the check goes to
    // `replacementOutcome`.
    return current == revision;
}

// Answers for a check whose starting point no longer holds. A live element bound to an ordinary
// window makes it available; everything else is uncertain, and closed is not a possible answer,
// since the evidence concerned an earlier state.
Availability RegistryWindowLivenessCoordinator::replacementOutcome(const WindowNodeID& node) const {
    if (cancelled() || !engineReady()) return Availability::uncertain;
    const auto bound = bindings_.find(node);
    if (bound == bindings_.end() || !bound->second.element || bound->second.element->isInvalidated())
        return Availability::uncertain;
    const WindowRegistryWindow* window = registryWindow(node);
    if (window == nullptr) return Availability::uncertain;
    return window->presentationState == WindowPresentationState::ordinary ? Availability::available
                                                                          : Availability::uncertain;
}

bool RegistryWindowLivenessCoordinator::permitsNegativeEvidence(const WindowNodeID& node, const NativeWindowKey& key,
                                                                bool requiresOffScreen) const {
    if (callbacks_.isSpaceTransitioning()) return false;
    const WindowRegistryWindow* window = registryWindow(node);
    if (window == nullptr || !window->nativeWindowNumber || !(*keyOf(*window) == key)) return false;
    // A hidden or minimised window can be missing from the screen without having been closed, so
    // its absence is not counted.
    if (window->isHidden || window->isMinimized) return false;
    if (requiresOffScreen && window->isOnScreen) return false;
    // The window must share at least one desktop with the current ones; one that lies only on
    // other desktops, or has none listed, yields no negative evidence.
    return meets(window->spaceIDs, stateStore_->state().currentSpaceIDs());
}

WindowServerMetadataRequest RegistryWindowLivenessCoordinator::request(
    const std::vector<WindowServerMetadataCandidate>& candidates) {
    WindowServerMetadataRequest request;
    if (candidates.empty()) return request;
    // The process is taken from the first candidate, so the list must come from a single process,
    // as `check` ensures by asking for one pid.
    request.processIdentifier = candidates.front().processIdentifier();
    std::map<std::int64_t, std::set<std::int64_t>> parentsByChild;
    for (const auto& candidate : candidates) {
        request.windowIDs.insert(candidate.nativeKey.windowNumber);
        for (const std::int64_t child : candidate.childWindowIDs)
            parentsByChild[child].insert(candidate.nativeKey.windowNumber);
    }
    // Only a child with exactly one parent is passed on. If 10 lists child 12 and 11 lists 12 and
    // 13, then 13 is mapped to 11 while 12, claimed twice, is left out.
    for (const auto& [child, parents] : parentsByChild)
        if (parents.size() == 1) request.parentWindowIDsByChildID.emplace(child, *parents.begin());
    return request;
}

void RegistryWindowLivenessCoordinator::traceEvidence(const WindowNodeID& node, const NativeWindowKey& key,
                                                      std::int64_t attempt,
                                                      const WindowServerMetadataEnrichmentResult& result) const {
    // Returns before any lookup when tracing is off, since the values below are gathered only for
    // the log line.
    if (!tracing()) return;
    const WindowRegistryWindow* window = registryWindow(node);
    if (window == nullptr) return;
    const auto bound = bindings_.find(node);
    const bool hasBinding = bound != bindings_.end();
    const bool invalidAX = hasBinding && bound->second.element && bound->second.element->isInvalidated();
    const std::int64_t number = key.windowNumber;
    const bool metadata = std::any_of(result.metadata.begin(), result.metadata.end(),
                                      [&](const auto& entry) { return entry.windowID == number; });
    timingLogger().info(LogFormat::render(
        "stage=liveness pid=%d window=%ld attempt=%ld hasBinding=%{bool}d invalidAX=%{bool}d hidden=%{bool}d "
        "minimized=%{bool}d onScreen=%{bool}d currentSpace=%{bool}d spaceCount=%ld transitioning=%{bool}d "
        "verified=%{bool}d represented=%{bool}d failed=%{bool}d metadata=%{bool}d",
        {key.processInstanceID.processIdentifier, number, attempt, hasBinding, invalidAX, window->isHidden,
         window->isMinimized, window->isOnScreen, meets(window->spaceIDs, stateStore_->state().currentSpaceIDs()),
         window->spaceIDs.size(), callbacks_.isSpaceTransitioning(),
         result.verifiedProcessIdentifiers.contains(key.processInstanceID.processIdentifier),
         result.representedWindowIDs.contains(number), result.failedWindowIDs.contains(number), metadata}));
}

}  // namespace vindrel
