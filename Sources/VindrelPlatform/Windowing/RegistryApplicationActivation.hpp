#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRetryPolicy.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistrySnapshot.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryFrontmostFallbackPermit.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowActivationTransaction.hpp"

namespace vindrel {

// How waiting for the application to become active ended.
enum class RegistryApplicationActivationWaitOutcome {
    alreadyActive,  // it was frontmost when the wait began
    activated,      // the workspace reported it activated
    timedOut,       // the deadline passed
    cancelled,      // the request or the waiting task was cancelled
};

template <>
struct EnumNames<RegistryApplicationActivationWaitOutcome> {
    static constexpr std::array<std::pair<RegistryApplicationActivationWaitOutcome, std::string_view>, 4> table{{
        {RegistryApplicationActivationWaitOutcome::alreadyActive, "alreadyActive"},
        {RegistryApplicationActivationWaitOutcome::activated, "activated"},
        {RegistryApplicationActivationWaitOutcome::timedOut, "timedOut"},
        {RegistryApplicationActivationWaitOutcome::cancelled, "cancelled"},
    }};
};

// Whether the application may be made frontmost through Accessibility after the normal request.
enum class RegistryFrontmostFallbackDecision {
    notNeeded,               // it is frontmost (or became so)
    allowed,                 // a permit was claimed for this request
    disabledByExperiment,    // the developer switch turned the fallback off
    windowsOnOtherDesktops,  // no permit: the write could move the user to another desktop
    budgetUsed,              // the request already used its one fallback
};

template <>
struct EnumNames<RegistryFrontmostFallbackDecision> {
    static constexpr std::array<std::pair<RegistryFrontmostFallbackDecision, std::string_view>, 5> table{{
        {RegistryFrontmostFallbackDecision::notNeeded, "notNeeded"},
        {RegistryFrontmostFallbackDecision::allowed, "allowed"},
        {RegistryFrontmostFallbackDecision::disabledByExperiment, "disabledByExperiment"},
        {RegistryFrontmostFallbackDecision::windowsOnOtherDesktops, "windowsOnOtherDesktops"},
        {RegistryFrontmostFallbackDecision::budgetUsed, "budgetUsed"},
    }};
};

// What the fallback's Accessibility writes did.
struct RegistryApplicationFallbackResult {
    // The application was shown again.
    bool unhidden = false;
    // It was made frontmost.
    bool frontmost = false;
    // Uptime seconds right after the successful frontmost write.
    std::optional<TimeInterval> frontmostWrittenAt;

    bool operator==(const RegistryApplicationFallbackResult&) const = default;
};

// Waits for the target application to become active. Reference type: `run` holds it while it waits.
class RegistryApplicationActivationObservation {
public:
    virtual ~RegistryApplicationActivationObservation() = default;
    // Until the deadline, on the clock of the observation's `now`.
    virtual Task<RegistryApplicationActivationWaitOutcome> wait(TimeInterval deadline) = 0;
    // Stops observing; a pending wait ends as cancelled.
    virtual void cancel() = 0;
};

// Brings the target's application forward in measured steps: unhide it, ask for activation, wait a short
// budget for the workspace to report it, and only then, when a permit says the desktop layout is safe and
// the request has not used its one fallback, make it frontmost through Accessibility. Main thread.
struct RegistryApplicationActivation {
    using Duration = WindowActivationRetryPolicy::Duration;

    // The effects of one request.
    struct Operations {
        // The request or the task is cancelled.
        std::function<bool()> isCancelled;
        // The workspace's frontmost application is the target's process.
        std::function<bool()> isFrontmost;
        std::function<bool()> isHidden;
        // Asks the application to show itself; whether that was accepted.
        std::function<bool()> unhide;
        // A new observation of the target application's activation.
        std::function<std::shared_ptr<RegistryApplicationActivationObservation>()> observeActivation;
        // Asks the workspace to activate the application; whether it was accepted.
        std::function<bool()> requestActivation;
        // Stores the request's first activation time (the first stored wins) and returns it.
        std::function<TimeInterval(TimeInterval)> recordActivationRequest;
        // A permit for the frontmost write, when the desktop layout makes it safe; null otherwise.
        std::function<Task<std::shared_ptr<RegistryFrontmostFallbackPermit>>()> frontmostFallbackPermit;
        // True once per request.
        std::function<bool()> claimFrontmostFallback;
        // The Accessibility writes: `AXHidden` false when asked, `AXFrontmost` true with a permit. None when
        // the work did not run.
        //
        // Contract: nothing is written once the request is cancelled. Before either write the running
        // process with the target's identifier must still be the target's process instance (identifier and
        // launch date), so that nothing is ever written to a process that took over a reused identifier.
        // The frontmost write further needs the permit live (neither revoked nor finished, read under its
        // lock) and the request uncancelled at that moment.
        std::function<Task<std::optional<RegistryApplicationFallbackResult>>(
            bool unhide, std::shared_ptr<RegistryFrontmostFallbackPermit> permit)>
            performFallback;
        std::function<void(TimeInterval)> recordFrontmostFallbackWrite;
        // Uptime seconds.
        std::function<TimeInterval()> now;
        // (outcome of the wait, whether activation was requested, the decision), for the trace.
        std::function<void(RegistryApplicationActivationWaitOutcome, bool, RegistryFrontmostFallbackDecision)>
            recordDecision;
    };

    // Why a frontmost write is or is not safe for the desktop layout of the target's process.
    enum class SpaceSafetyReason {
        safe,
        transitioning,
        targetMissing,
        targetSpacesUnknown,
        currentSpacesUnknown,
        targetNotVisible,
        targetAmbiguous,
        otherWindowSpacesUnknown,
        otherWindowOnDifferentDesktop,
    };

    struct SpaceSafetyTraceLayout {
        std::string current;
        std::string layout;
        std::int64_t windowCount = 0;

        bool operator==(const SpaceSafetyTraceLayout&) const = default;
    };

    // None when the request was cancelled or the fallback work did not run.
    static Task<std::optional<RegistryApplicationActivationResult>> run(Duration budget, bool disablesFrontmostFallback,
                                                                        Operations operations);

    static SpaceSafetyReason spaceSafetyReason(const std::optional<std::set<std::uint64_t>>& targetSpaceIDs,
                                               const std::vector<std::set<std::uint64_t>>& otherWindowSpaceIDs,
                                               const std::set<std::uint64_t>& currentSpaceIDs,
                                               bool isSpaceTransitioning);
    static SpaceSafetyReason spaceSafetyReason(const WindowIdentity& target, const WindowRegistrySnapshot& snapshot,
                                               bool isSpaceTransitioning);
    // The process's windows by window number ("7:3;12:1,3"), the current desktops and the window count.
    static SpaceSafetyTraceLayout spaceSafetyTraceLayout(std::int32_t processIdentifier,
                                                         const WindowRegistrySnapshot& snapshot, std::int64_t limit);

private:
    struct FallbackDecision {
        RegistryFrontmostFallbackDecision decision = RegistryFrontmostFallbackDecision::notNeeded;
        // Only with `allowed`.
        std::shared_ptr<RegistryFrontmostFallbackPermit> permit;
    };
    static Task<FallbackDecision> frontmostFallbackDecision(bool needed, bool disabledByExperiment,
                                                            std::shared_ptr<const Operations> operations);
};

template <>
struct EnumNames<RegistryApplicationActivation::SpaceSafetyReason> {
    using Reason = RegistryApplicationActivation::SpaceSafetyReason;
    static constexpr std::array<std::pair<Reason, std::string_view>, 9> table{{
        {Reason::safe, "safe"},
        {Reason::transitioning, "transitioning"},
        {Reason::targetMissing, "targetMissing"},
        {Reason::targetSpacesUnknown, "targetSpacesUnknown"},
        {Reason::currentSpacesUnknown, "currentSpacesUnknown"},
        {Reason::targetNotVisible, "targetNotVisible"},
        {Reason::targetAmbiguous, "targetAmbiguous"},
        {Reason::otherWindowSpacesUnknown, "otherWindowSpacesUnknown"},
        {Reason::otherWindowOnDifferentDesktop, "otherWindowOnDifferentDesktop"},
    }};
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::RegistryApplicationFallbackResult> {
    std::size_t operator()(const vindrel::RegistryApplicationFallbackResult& result) const noexcept {
        return vindrel::hashValues(result.unhidden, result.frontmost, result.frontmostWrittenAt);
    }
};
