// The registry coordinator's answers to window activation about its target: still valid, closed, present in
// the window server, and whether the Accessibility frontmost write may be used for it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "VindrelCore/Domain/Windowing/WindowActivationRetryPolicy.hpp"
#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinator.hpp"

namespace vindrel {

namespace {

using Kind = WindowServerRegistryLifecycleState::Kind;
using Availability = RegistryActivationTargetAvailability;
using Presence = RegistryNativeWindowPresence;

const Logger& logger() {
    static const Logger shared{std::string(WindowServerRegistryCoordinator::logCategory)};
    return shared;
}

// Turns the policy's duration into the fractional seconds that the clock and sleepFor work in: 250
// ms becomes 0.25.
TimeInterval seconds(WindowActivationRetryPolicy::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// What a stopped request's own cancellation says of its target.
Availability byReason(const WindowActivationRequest& request) {
    return request.cancellationReason() == WindowActivationCancellationReason::targetClosed ? Availability::closed
                                                                                           : Availability::uncertain;
}

// The transition's state at the moment a window-server query is sent.
struct QueryContext {
    std::uint64_t clientGeneration = 0;
    std::uint64_t epoch = 0;
    std::uint64_t desktopGeneration = 0;
    bool wasIdle = true;
};

}  // namespace

// Identities carry window numbers as signed 64-bit values, while the window server takes unsigned
// 32-bit ones. A number outside that range gives nullopt instead of being wrapped: 4294967295
// fits, but 4294967296 would turn into 0 in the cast.
std::optional<std::uint32_t> WindowServerRegistryCoordinator::fittingWindowNumber(const std::optional<std::int64_t>& number) {
    if (!number || *number < 0 || *number > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return static_cast<std::uint32_t>(*number);
}

// Answers whether the request may still act on its window and, as a side effect, cancels the
// current request when it may not. The coroutines here therefore run it again after suspending and
// read the outcome from the request's own cancellation reason. A null or already cancelled request
// is refused with no further effect.
bool WindowServerRegistryCoordinator::validateActivationTarget(const RequestPointer& request) {
    if (!request || request->isCancelled()) return false;
    const WindowIdentity& identity = request->item().identity;
    // cancelCurrentRequest hits whichever request is current, so an older request that fails the
    // checks must not reach it, or it would cancel its successor.
    const bool isCurrent = activationRequests_->current() == request;
    if (!identity.nodeID || !stateStore_->containsWindow(identity)) {
        if (isCurrent) cancelCurrentRequest(WindowActivationCancellationReason::targetClosed);
        return false;
    }
    WindowActivationCancellationReason reason;
    // Closure is tested before the phantom state, so a window that is both is reported as
    // targetClosed, which byReason turns into closed rather than uncertain.
    if (isConfirmedClosed(*identity.nodeID)) {
        reason = WindowActivationCancellationReason::targetClosed;
    } else {
        const WindowRegistryWindow* window = registryWindow(*identity.nodeID);
        if (!window || window->presentationState != WindowPresentationState::phantom) return true;
        reason = WindowActivationCancellationReason::targetUnavailable;
    }
    if (isCurrent) cancelCurrentRequest(reason);
    return false;
}

// Settles the target in three steps: wait for a desktop transition to calm down, ask the window
// server through recheckUnresolvedActivationTarget, then ask the liveness coordinator. A request
// stopped in the meantime answers with its own cancellation instead of the step's result.
Task<RegistryActivationTargetAvailability> WindowServerRegistryCoordinator::adjudicateActivationTarget(RequestPointer request) {
    auto self = shared_from_this();
    if (!validateActivationTarget(request)) co_return byReason(*request);
    // The claim is asked for only while a transition runs, since && stops at the first false, so
    // idle desktops do not use it up. prepareFrontmostFallbackPermit asks for the same claim.
    if (isSpaceTransitioning() && request->claimApplicationSpaceStabilityWait()) {
        const auto& policy = WindowActivationRetryPolicy::standard();
        const TimeInterval deadline = executor_->clock().now() + seconds(policy.spaceStabilityWait);
        // The loop may end at the deadline with the transition still running. nativePresence then
        // treats its query as unstable and concludes something only from a corroborated closure.
        while (isSpaceTransitioning() && executor_->clock().now() < deadline) {
            const auto slept = co_await sleepFor(seconds(policy.spaceStabilityPollInterval));
            if (!slept) co_return Availability::uncertain;
            if (!validateActivationTarget(request) || currentStopToken().stop_requested()) co_return byReason(*request);
        }
    }
    if (!validateActivationTarget(request) || currentStopToken().stop_requested()) co_return byReason(*request);
    const auto stillResolvable = co_await recheckUnresolvedActivationTarget(request);
    // False can mean that the window was just removed: removeWindow ends its lifecycle, apply
    // finds the node among the removed ones and cancels the current request as targetClosed, and
    // byReason then gives closed.
    if (!stillResolvable) co_return byReason(*request);
    Task<Availability> recheck =
        RegistryWindowLivenessCoordinator::recheck(metadataCoordinator_->liveness(), request->item().identity);
    const auto availability = co_await std::move(recheck);
    co_return validateActivationTarget(request) ? availability : byReason(*request);
}

// Returns false when the request has been stopped or the window server showed the window to be
// gone, in which case it is removed here too. Present and unknown both give true, so a failed or
// unstable query cannot discard a window.
Task<bool> WindowServerRegistryCoordinator::recheckUnresolvedActivationTarget(RequestPointer request) {
    auto self = shared_from_this();
    if (!validateActivationTarget(request)) co_return false;
    const auto presence = co_await nativePresence(request);
    if (!validateActivationTarget(request)) co_return false;

    const WindowIdentity& identity = request->item().identity;
    RegistryActivationTrace trace{request->id(), request->startedAt(), identity.processIdentifier,
                                  identity.windowNumber.value_or(-1), traceSwitches_, &executor_->clock()};
    trace.recordNativePresence(presence);

    const auto windowID = fittingWindowNumber(identity.windowNumber);
    if (presence != Presence::absent || !windowID) co_return true;
    // An inventory already under way may have listed the window before it closed. Marking the
    // number makes install withhold removals and ask for a confirming inventory.
    if (inventoryChanges_.isRunning) inventoryChanges_.windowIDs.insert(*windowID);
    logger().info(LogFormat::render("Discarding closed activation target pid=%d window=%u",
                                    {identity.processIdentifier, *windowID}));
    removeWindow(*windowID);
    // removeWindow has dropped the number from subscriptions_.windowIDs but told the client
    // nothing; this sends the shortened set.
    if (lifecycleState_.is(Kind::ready) || lifecycleState_.is(Kind::loading))
        replaceSubscription(subscriptions_.windowIDs, "closed-activation-target");
    co_return false;
}

// Asks the window server about the one window and grades the answer by how quiet the desktops
// were. With no transition between sending and answer, a missing window is absent and a found one
// present. Otherwise a found window is unknown, and a missing one is absent only if the desktop
// generation is unchanged and permitsCorroboratedClosure agrees.
Task<RegistryNativeWindowPresence> WindowServerRegistryCoordinator::nativePresence(RequestPointer request) {
    auto self = shared_from_this();
    const WindowIdentity identity = request->item().identity;
    const auto windowID = fittingWindowNumber(identity.windowNumber);
    if (!lifecycleState_.is(Kind::ready) || !windowID) co_return Presence::unknown;

    auto& transition = spaceTransition();
    const QueryContext noted{clientGeneration_, transition.epoch(), transition.desktopGeneration(),
                             !transition.isTransitioning()};
    const auto result = co_await refreshCoordinator().queryActivationTarget(*windowID);

    // A changed client generation means that the answer came from a client retired while the query
    // was out.
    if (!validateActivationTarget(request) || clientGeneration_ != noted.clientGeneration ||
        !lifecycleState_.is(Kind::ready))
        co_return Presence::unknown;
    if (!result || !result->hasValue()) co_return Presence::unknown;
    bool found = false;
    // Both numbers must match: a window with the right number but another process is not the
    // target, as when a number has been given out again.
    for (const auto& window : result->value())
        if (window.windowID == *windowID && window.processIdentifier == identity.processIdentifier) found = true;

    // Two idle readings are not enough. With epoch 4 at sending and 5 at the answer, a transition
    // has come and gone in between, so the epochs are compared as well.
    const bool stable = noted.wasIdle && !transition.isTransitioning() && transition.epoch() == noted.epoch &&
                        transition.desktopGeneration() == noted.desktopGeneration;
    if (stable) {
        if (!found) co_return Presence::absent;
        if (identity.nodeID) installWindowState(result->value(), {{*windowID, *identity.nodeID}});
        co_return Presence::present;
    }
    if (found) co_return Presence::unknown;
    if (transition.desktopGeneration() == noted.desktopGeneration && permitsCorroboratedClosure(*windowID))
        co_return Presence::absent;
    co_return Presence::unknown;
}

// Follows node, registry window, native key and metadata in turn; the first missing link gives a
// null element.
RegistryAXElementRef WindowServerRegistryCoordinator::cachedElement(const std::optional<WindowNodeID>& node) const {
    if (!node) return nullptr;
    const WindowRegistryWindow* window = registryWindow(*node);
    if (!window) return nullptr;
    const auto key = window->nativeKey();
    if (!key) return nullptr;
    const WindowServerAXMetadata* metadata = metadataCoordinator_->metadata(*key);
    return metadata ? metadata->element : nullptr;
}

// Decides on the permit after an optional wait for the desktops to settle. The wait is skipped, or
// cut short, when the target's process is frontmost; when it runs out, frontmostFallbackPermit
// still decides by the state found then.
Task<WindowServerRegistryCoordinator::PermitPointer> WindowServerRegistryCoordinator::prepareFrontmostFallbackPermit(
    RequestPointer request) {
    auto self = shared_from_this();
    if (!validateActivationTarget(request) || currentStopToken().stop_requested()) co_return nullptr;
    const WindowIdentity identity = request->item().identity;
    const std::int32_t pid = identity.processIdentifier;
    const auto isFrontmost = [this, pid] { return frontmostProcessIdentifier() == pid; };
    if (isSpaceTransitioning() && !isFrontmost() && request->claimApplicationSpaceStabilityWait()) {
        traceFrontmostSpaceSafety(identity, request->id(), "before-wait");
        const auto& policy = WindowActivationRetryPolicy::standard();
        const TimeInterval deadline = executor_->clock().now() + seconds(policy.spaceStabilityWait);
        while (isSpaceTransitioning() && !isFrontmost() && executor_->clock().now() < deadline) {
            const auto slept = co_await sleepFor(seconds(policy.spaceStabilityPollInterval));
            if (!slept) co_return nullptr;
            if (!validateActivationTarget(request) || currentStopToken().stop_requested()) co_return nullptr;
        }
    }
    traceFrontmostSpaceSafety(identity, request->id(), "decision");
    if (!validateActivationTarget(request) || currentStopToken().stop_requested()) co_return nullptr;
    co_return frontmostFallbackPermit(identity);
}

RegistryApplicationActivation::SpaceSafetyReason WindowServerRegistryCoordinator::spaceSafetyReason(
    const WindowIdentity& target) const {
    return RegistryApplicationActivation::spaceSafetyReason(
        target, stateStore_->state().snapshot(executor_->clock().date()), isSpaceTransitioning());
}

// Issues a permit if the registry is ready and spaceSafetyReason raises no objection, and returns
// null otherwise. beginSpaceTransition revokes the permits issued before it, so one obtained
// earlier does not outlast a desktop change.
WindowServerRegistryCoordinator::PermitPointer WindowServerRegistryCoordinator::frontmostFallbackPermit(
    const WindowIdentity& target) {
    if (!lifecycleState_.is(Kind::ready)) return nullptr;
    if (spaceSafetyReason(target) != RegistryApplicationActivation::SpaceSafetyReason::safe) return nullptr;
    return stateStore_->issueFrontmostFallbackPermit(target.processIdentifier);
}

// Does not wait: a running transition gives null at once. The window must be neither hidden nor
// minimized and must share a desktop with the current ones: with spaces {3, 5} and current {5} it
// qualifies, with current {4} it does not.
WindowServerRegistryCoordinator::PermitPointer WindowServerRegistryCoordinator::visibleWindowRecoveryPermit(
    const RequestPointer& request) {
    if (!lifecycleState_.is(Kind::ready) || isSpaceTransitioning()) return nullptr;
    if (!validateActivationTarget(request)) return nullptr;
    const WindowIdentity& identity = request->item().identity;
    if (!identity.nodeID) return nullptr;
    const WindowRegistryWindow* window = registryWindow(*identity.nodeID);
    if (!window || window->isHidden || window->isMinimized) return nullptr;
    const auto current = stateStore_->state().snapshot(executor_->clock().date()).currentSpaceIDs;
    bool sharesDesktop = false;
    for (const auto space : window->spaceIDs) sharesDesktop = sharesDesktop || current.contains(space);
    // The claim comes last, so a request refused by an earlier test has not spent it.
    if (!sharesDesktop || !request->claimPreviewRecovery()) return nullptr;
    return stateStore_->issueFrontmostFallbackPermit(identity.processIdentifier);
}

void WindowServerRegistryCoordinator::traceFrontmostSpaceSafety(const WindowIdentity& target, const Uuid& requestID,
                                                                std::string_view stage) {
    if (!traceSwitches_ || !traceSwitches_->isEnabled) return;
    const std::string_view reason =
        lifecycleState_.is(Kind::ready) ? toString(spaceSafetyReason(target)) : std::string_view("registryNotReady");
    const auto layout = RegistryApplicationActivation::spaceSafetyTraceLayout(
        target.processIdentifier, stateStore_->state().snapshot(executor_->clock().date()), 20);
    // Stays -1 when no inventory has succeeded yet or the computed age is not finite; an age of
    // 1.5 seconds is logged as 1500.
    std::int64_t inventoryAgeMS = -1;
    if (lastSuccessfulInventoryAt_) {
        const double milliseconds = executor_->clock().date().timeIntervalSince(*lastSuccessfulInventoryAt_) * 1000;
        const double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max());
        if (std::isfinite(milliseconds)) inventoryAgeMS = static_cast<std::int64_t>(std::clamp(milliseconds, -limit, limit));
    }
    const std::string request = requestID.uuidString();
    logger().info(LogFormat::render(
        "Space safety request=%{public}s stage=%{public}s pid=%d window=%ld reason=%{public}s generation=%llu "
        "inventoryAgeMS=%ld current=%{public}s windowCount=%ld layout=%{public}s",
        {request, stage, target.processIdentifier, target.windowNumber.value_or(-1), reason,
         spaceTransition().epoch(), inventoryAgeMS, layout.current, layout.windowCount, layout.layout}));
}

// Must run once a shared_ptr owns the object, because weak_from_this would give an empty pointer
// in the constructor. The closures stay weak, since the coordinator itself owns
// metadataCoordinator_ and strong ones would form a cycle.
void WindowServerRegistryCoordinator::installActivationTargetCallbacks() {
    const std::weak_ptr<WindowServerRegistryCoordinator> weak = weak_from_this();
    metadataCoordinator_->setActivationEligibilityChanged(
        [weak](const WindowNodeID& node, WindowActivationCancellationReason reason) {
            auto self = weak.lock();
            if (!self) return;
            const auto& current = self->activationRequests_->current();
            if (!current || current->item().identity.nodeID != node) return;
            self->cancelCurrentRequest(reason);
        });
    metadataCoordinator_->setRefreshLivenessNativeState([weak](WindowNodeID node, NativeWindowKey key) {
        return refreshLivenessNativeState(weak, std::move(node), std::move(key));
    });
}

// Answers the liveness coordinator's question whether a node's native window is still there. It is
// stricter than nativePresence: a transition seen between sending and answer gives unknown, with
// no corroborated exception. Once the coordinator is gone, the weak pointer fails to lock and the
// answer is unknown too.
Task<RegistryNativeWindowPresence> WindowServerRegistryCoordinator::refreshLivenessNativeState(
    std::weak_ptr<WindowServerRegistryCoordinator> weak, WindowNodeID node, NativeWindowKey key) {
    auto self = weak.lock();
    if (!self || currentStopToken().stop_requested() || !self->lifecycleState_.is(Kind::ready) ||
        self->isSpaceTransitioning())
        co_return Presence::unknown;
    // Looked up again after the query, since by then the node may be gone or tied to another
    // native window.
    const auto currentKey = [&self, &node]() -> std::optional<NativeWindowKey> {
        const WindowRegistryWindow* window = self->registryWindow(node);
        return window ? window->nativeKey() : std::nullopt;
    };
    if (currentKey() != key) co_return Presence::unknown;
    const auto windowID = fittingWindowNumber(key.windowNumber);
    if (!windowID) co_return Presence::unknown;

    auto& transition = self->spaceTransition();
    const QueryContext noted{self->clientGeneration_, transition.epoch(), transition.desktopGeneration(),
                             !transition.isTransitioning()};
    const auto result = co_await self->refreshCoordinator().queryActivationTarget(*windowID);

    if (currentStopToken().stop_requested() || !self->lifecycleState_.is(Kind::ready) ||
        self->clientGeneration_ != noted.clientGeneration || !noted.wasIdle || transition.isTransitioning() ||
        transition.epoch() != noted.epoch || transition.desktopGeneration() != noted.desktopGeneration ||
        currentKey() != key)
        co_return Presence::unknown;
    if (!result || !result->hasValue()) co_return Presence::unknown;
    const auto& windows = result->value();
    if (windows.empty()) co_return Presence::absent;
    const WindowServerRawWindow* match = nullptr;
    for (const auto& window : windows)
        if (window.windowID == *windowID && window.processIdentifier == key.processInstanceID.processIdentifier) {
            match = &window;
            break;
        }
    if (!match) co_return Presence::absent;
    // A window with a parent, on a level other than 0 or with a side of 1 or less is listed but
    // does not qualify as an ordinary top-level window, so it counts as neither present nor
    // absent.
    if (match->parentWindowID != 0 || match->level != 0 || !(match->frame.width > 1) || !(match->frame.height > 1))
        co_return Presence::unknown;
    // Present requires that the plan really seeded this window; being listed is not enough.
    const auto installed = self->installWindowState(windows, {{*windowID, node}});
    co_return installed.contains(*windowID) ? Presence::present : Presence::unknown;
}

}  // namespace vindrel
