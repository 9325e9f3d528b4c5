#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VindrelCore/Domain/Windowing/RegistryWindowFocusSnapshot.hpp"
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"
#include "VindrelPlatform/Windowing/RegistryNativeWindowPresence.hpp"

namespace vindrel {

// The developer switches of the activation trace. The two experiments act only while tracing is on.
struct RegistryActivationTraceSwitches {
    bool isEnabled = false;
    bool disablesAXFrontmostFallback = false;
    bool enablesDirectedTargetActivation = false;

    // Each switch is on only for the exact value "1".
    static RegistryActivationTraceSwitches fromEnvironment(const std::map<std::string, std::string>& environment);
    // Read from the process environment on first use, once; later changes of the environment do nothing.
    static const RegistryActivationTraceSwitches& process();

    bool operator==(const RegistryActivationTraceSwitches&) const = default;
};

// A developer's timing trace of one activation request: one "ActivationTiming" line per step, keyed by
// the request, while VINDREL_TRACE_ACTIVATION is "1". With tracing off every member returns at once,
// before it reads a clock or builds a line.
struct RegistryActivationTrace {
    Uuid requestID;
    // Uptime seconds when the request started.
    TimeInterval requestedAt = 0;
    std::int32_t processIdentifier = 0;
    // -1 when the target has no window number.
    std::int64_t windowNumber = -1;
    // The switches and the uptime the trace works with; tests replace them.
    const RegistryActivationTraceSwitches* switches = &RegistryActivationTraceSwitches::process();
    const Clock* clock = &SystemClock::shared();

    static bool isEnabled() { return RegistryActivationTraceSwitches::process().isEnabled; }
    static bool disablesAXFrontmostFallback() { return RegistryActivationTraceSwitches::process().disablesAXFrontmostFallback; }
    static bool enablesDirectedTargetActivation() {
        return RegistryActivationTraceSwitches::process().enablesDirectedTargetActivation;
    }

    // One stage from `since` to `endedAt`, both uptimes, with its offset from the request's start.
    void record(std::string_view stage, TimeInterval since, TimeInterval endedAt) const;
    // The status of a selection check and the main and focused windows it read (-1 when unknown).
    void recordSelection(const WindowFocusVerificationResult& result,
                         const std::optional<RegistryWindowFocusSnapshot>& snapshot) const;
    void recordNativePresence(RegistryNativeWindowPresence presence) const;
    // How the wait for the application ended, measured from `since` to now.
    void recordApplicationDecision(std::string_view wait, std::optional<std::int32_t> frontmostPID,
                                   bool activateAccepted, std::string_view frontmostFallback, TimeInterval since) const;
    // Times how long the target's application takes to become active as the workspace reports it: one
    // "application.didActivate" stage, or one timeout line after `timeout` seconds, whichever comes first.
    void observeApplicationActivation(TimeInterval since, TimeInterval timeout,
                                      const std::shared_ptr<WorkspaceInterface>& workspace,
                                      MainExecutor& executor) const;

private:
    bool tracing() const { return switches != nullptr && switches->isEnabled; }
    void writeTimeout(const std::shared_ptr<WorkspaceInterface>& workspace) const;
};

}  // namespace vindrel
