/*
 * Brings an application to the front through injected operations and judges from the desktop
 * layout whether forcing it there is acceptable. A run unhides the application, starts observing,
 * requests activation and waits for a deadline. It then asks for a fallback decision, which may
 * carry a permit, and performs the fallback if there is a permit or the application is still
 * hidden. State can change at every suspension, so cancellation and frontmost status are read
 * again afterwards. Once the observation exists, each exit cancels it, and a permit that was
 * obtained is finished on every path that returns normally.
 */
#include "VindrelPlatform/Windowing/RegistryApplicationActivation.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace vindrel {

namespace {

using Outcome = RegistryApplicationActivationWaitOutcome;
using Decision = RegistryFrontmostFallbackDecision;
using Result = RegistryApplicationActivationResult;

// The budget's whole seconds plus the base, then its fraction, in that order of addition.
TimeInterval deadlineAfter(TimeInterval base, RegistryApplicationActivation::Duration budget) {
    // Splitting off the whole seconds leaves a fraction below one second, so with nanosecond ticks
    // the product stays under 1e18 and fits in 64 bits. A budget of 250 ms on a base of 10.0 gives
    // 0 + 10.0 + 0.25 = 10.25.
    const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(budget);
    const std::int64_t attoseconds = (budget - wholeSeconds).count() * 1'000'000'000;
    return static_cast<double>(wholeSeconds.count()) + base + static_cast<double>(attoseconds) / 1e18;
}

// A std::set iterates in ascending order, so equal sets give equal text: {3, 1} becomes "1,3", and
// an empty set an empty string.
std::string joinedSpaces(const std::set<std::uint64_t>& spaces) {
    std::string text;
    for (const std::uint64_t space : spaces) {
        if (!text.empty()) text += ',';
        text += std::to_string(space);
    }
    return text;
}

// The pointers refer into the snapshot and are valid only while it lives unchanged. Snapshot order
// is kept.
std::vector<const WindowRegistryWindow*> processWindows(std::int32_t processIdentifier,
                                                        const WindowRegistrySnapshot& snapshot) {
    std::vector<const WindowRegistryWindow*> windows;
    for (const WindowRegistryWindow& window : snapshot.windows)
        if (window.processInstanceID.processIdentifier == processIdentifier) windows.push_back(&window);
    return windows;
}

}  // namespace

Task<std::optional<Result>> RegistryApplicationActivation::run(Duration budget, bool disablesFrontmostFallback,
                                                               Operations operations) {
    if (operations.isCancelled()) co_return std::nullopt;
    const bool wasHidden = operations.isHidden();
    bool unhid = false;
    bool proceed = true;
    if (wasHidden) {
        unhid = operations.unhide();
        proceed = unhid;
    }
    // Being frontmost is not enough when unhiding was refused; that case goes on, so the fallback
    // can try to show the application.
    if (operations.isFrontmost() && proceed) co_return Result{true, unhid, false};

    // Shared ownership keeps the operations alive across suspensions, here and in the decision
    // task. The parameter is moved from, so only `ops` may be used below.
    const auto ops = std::make_shared<const Operations>(std::move(operations));
    // Observing starts before the request is made, so an activation reported right after the
    // request is not missed.
    const auto observation = ops->observeActivation();
    const TimeInterval t0 = ops->now();
    bool requested = true;
    TimeInterval base = t0;
    if (!ops->isFrontmost()) {
        // The first time stored for the request is the base, so a repeated run does not extend the
        // deadline. If 10.0 was stored and this run starts at 10.1, a budget of 0.25 s still ends
        // at 10.25.
        base = ops->recordActivationRequest(t0);
        requested = ops->requestActivation();
    }
    const TimeInterval deadline = deadlineAfter(base, budget);

    // Await through a named task (temporaries inside an await are not safe on g++ 12).
    auto waiting = observation->wait(deadline);
    const auto outcome = co_await std::move(waiting);
    // The request may have been cancelled while the wait ended in another way, so both are
    // checked.
    if (outcome == Outcome::cancelled || ops->isCancelled()) {
        observation->cancel();
        co_return std::nullopt;
    }
    const bool frontmost = ops->isFrontmost();
    // Read again only when unhiding failed.
    const bool stillHidden = proceed ? false : ops->isHidden();

    // Asked even after a timeout or a refused request; what counts is whether the application is
    // frontmost now.
    auto deciding = frontmostFallbackDecision(!frontmost, disablesFrontmostFallback, ops);
    const auto decided = co_await std::move(deciding);
    const auto& permit = decided.permit;
    if (ops->isCancelled()) {
        // The permit was claimed while the decision was pending, so it has to be finished here
        // although nothing was written.
        if (permit) permit->finish();
        observation->cancel();
        co_return std::nullopt;
    }
    ops->recordDecision(outcome, requested, decided.decision);

    // A hidden application without a permit still gets the fallback, but only to be shown.
    if (permit || stillHidden) {
        auto fallingBack = ops->performFallback(stillHidden, permit);
        const auto fallback = co_await std::move(fallingBack);
        if (!fallback) {
            if (permit) permit->finish();
            observation->cancel();
            co_return std::nullopt;
        }
        // Recorded before the permit is finished, so the write time is already stored when the
        // permit ends.
        if (fallback->frontmostWrittenAt) ops->recordFrontmostFallbackWrite(*fallback->frontmostWrittenAt);
        if (permit) permit->finish();
        observation->cancel();
        co_return Result{fallback->frontmost || requested, unhid || fallback->unhidden,
                         fallback->unhidden || fallback->frontmost};
    }

    // A timed-out wait after an accepted request still counts as activated: activation across desktops on a
    // busy desktop can take longer than the budget, and the focus checks that follow judge the outcome.
    const bool activated = requested ? true : ops->isFrontmost();
    observation->cancel();
    // Reached only when the application is no longer hidden. If it was hidden at the start it has
    // therefore been shown, even when the unhide request was refused.
    co_return Result{activated, unhid || wasHidden, false};
}

// Settles the cheap cases first and asks for a permit only when one could be used. A returned
// permit is the caller's to finish; one that is turned down is finished here.
Task<RegistryApplicationActivation::FallbackDecision> RegistryApplicationActivation::frontmostFallbackDecision(
    bool needed, bool disabledByExperiment, std::shared_ptr<const Operations> operations) {
    if (!needed) co_return FallbackDecision{Decision::notNeeded, nullptr};
    if (disabledByExperiment) co_return FallbackDecision{Decision::disabledByExperiment, nullptr};
    auto asking = operations->frontmostFallbackPermit();
    const auto permit = co_await std::move(asking);
    // The application may have come forward while the permit was being decided, so the desktop
    // layout is given as the reason only if it is still not frontmost.
    if (!permit) {
        co_return FallbackDecision{operations->isFrontmost() ? Decision::notNeeded : Decision::windowsOnOtherDesktops,
                                   nullptr};
    }
    // A cancelled request is reported as not needed too; `run` checks cancellation itself before
    // it uses the decision.
    if (operations->isCancelled() || operations->isFrontmost()) {
        permit->finish();
        co_return FallbackDecision{Decision::notNeeded, nullptr};
    }
    // Claimed last, so the request's single fallback is not spent when there is no permit or no
    // need.
    if (operations->claimFrontmostFallback()) co_return FallbackDecision{Decision::allowed, permit};
    permit->finish();
    co_return FallbackDecision{Decision::budgetUsed, nullptr};
}

// The order of the checks decides which reason is reported when several apply. The target must be
// on exactly one current desktop, and every other window must be on that desktop too. With target
// {3} and current {3,5}, others {3} and {3,4} are safe, while {4} is on a different desktop. A
// target on {3,5} would be ambiguous.
RegistryApplicationActivation::SpaceSafetyReason RegistryApplicationActivation::spaceSafetyReason(
    const std::optional<std::set<std::uint64_t>>& targetSpaceIDs,
    const std::vector<std::set<std::uint64_t>>& otherWindowSpaceIDs, const std::set<std::uint64_t>& currentSpaceIDs,
    bool isSpaceTransitioning) {
    if (isSpaceTransitioning) return SpaceSafetyReason::transitioning;
    if (!targetSpaceIDs) return SpaceSafetyReason::targetMissing;
    if (targetSpaceIDs->empty()) return SpaceSafetyReason::targetSpacesUnknown;
    if (currentSpaceIDs.empty()) return SpaceSafetyReason::currentSpacesUnknown;
    std::vector<std::uint64_t> visible;
    std::set_intersection(currentSpaceIDs.begin(), currentSpaceIDs.end(), targetSpaceIDs->begin(),
                          targetSpaceIDs->end(), std::back_inserter(visible));
    if (visible.empty()) return SpaceSafetyReason::targetNotVisible;
    if (visible.size() > 1) return SpaceSafetyReason::targetAmbiguous;
    const auto isEmpty = [](const std::set<std::uint64_t>& spaces) { return spaces.empty(); };
    // An empty set means the window's desktops are not known, which is reported apart from a known
    // mismatch.
    if (std::any_of(otherWindowSpaceIDs.begin(), otherWindowSpaceIDs.end(), isEmpty))
        return SpaceSafetyReason::otherWindowSpacesUnknown;
    if (otherWindowSpaceIDs.empty()) return SpaceSafetyReason::safe;
    const std::uint64_t visibleSpace = visible.front();
    const auto lacksVisible = [visibleSpace](const std::set<std::uint64_t>& spaces) {
        return !spaces.contains(visibleSpace);
    };
    if (std::any_of(otherWindowSpaceIDs.begin(), otherWindowSpaceIDs.end(), lacksVisible))
        return SpaceSafetyReason::otherWindowOnDifferentDesktop;
    return SpaceSafetyReason::safe;
}

RegistryApplicationActivation::SpaceSafetyReason RegistryApplicationActivation::spaceSafetyReason(
    const WindowIdentity& target, const WindowRegistrySnapshot& snapshot, bool isSpaceTransitioning) {
    std::optional<std::set<std::uint64_t>> targetSpaceIDs;
    std::vector<std::set<std::uint64_t>> otherWindowSpaceIDs;
    for (const WindowRegistryWindow* window : processWindows(target.processIdentifier, snapshot)) {
        // A target without a node ID matches no window, so all the process's windows count as
        // others and the target is reported missing unless a transition is under way.
        const bool isTarget = target.nodeID && window->nodeID == *target.nodeID;
        if (!isTarget) {
            otherWindowSpaceIDs.push_back(window->spaceIDs);
        } else if (!targetSpaceIDs) {
            targetSpaceIDs = window->spaceIDs;
        }
    }
    return spaceSafetyReason(targetSpaceIDs, otherWindowSpaceIDs, snapshot.currentSpaceIDs, isSpaceTransitioning);
}

RegistryApplicationActivation::SpaceSafetyTraceLayout RegistryApplicationActivation::spaceSafetyTraceLayout(
    std::int32_t processIdentifier, const WindowRegistrySnapshot& snapshot, std::int64_t limit) {
    auto windows = processWindows(processIdentifier, snapshot);
    const auto number = [](const WindowRegistryWindow* window) { return window->nativeWindowNumber.value_or(-1); };
    // Windows without a number sort first as -1, and the stable sort keeps them in snapshot order.
    std::stable_sort(windows.begin(), windows.end(),
                     [&number](const auto* left, const auto* right) { return number(left) < number(right); });
    SpaceSafetyTraceLayout trace;
    trace.windowCount = static_cast<std::int64_t>(windows.size());
    // A negative limit shows none and a large one shows all, while windowCount keeps the full
    // number. Two windows with a limit of 1 give a layout such as "7:3" and a count of 2.
    const std::size_t shown = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, trace.windowCount));
    for (std::size_t index = 0; index < shown; ++index) {
        if (index > 0) trace.layout += ';';
        trace.layout += std::to_string(number(windows[index])) + ':' + joinedSpaces(windows[index]->spaceIDs);
    }
    trace.current = joinedSpaces(snapshot.currentSpaceIDs);
    return trace;
}

}  // namespace vindrel
