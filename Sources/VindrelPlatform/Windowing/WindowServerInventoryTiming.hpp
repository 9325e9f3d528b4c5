#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"

namespace vindrel {

// A developer's trace of one inventory from its request to its installation: one "ActivationTiming" line per
// stage, keyed by the request. It exists only while activation tracing is on, so normal runs pay nothing.
// Created on the main thread, recorded there and on the inventory worker; logging is thread-safe.
struct WindowServerInventoryTiming {
    Uuid id;
    // Uptime seconds when the inventory was asked for.
    TimeInterval requestedAt = 0;
    std::string reason;
    // The uptime the stages are measured on; must outlive the record.
    const Clock* clock = &SystemClock::shared();

    // None while tracing is off; otherwise a new record, with its "requested" line logged.
    static std::optional<WindowServerInventoryTiming> requested(
        std::string reason, TimeInterval delay, bool hasDebounce, bool hasInFlight,
        const RegistryActivationTraceSwitches& switches = RegistryActivationTraceSwitches::process(),
        const Clock& clock = SystemClock::shared());

    // One stage, timed from `since` (an uptime), or from the request when absent.
    void record(std::string_view stage, std::optional<TimeInterval> since = std::nullopt) const;
};

// Records a stage on the timing when there is one.
inline void recordInventoryStage(const std::optional<WindowServerInventoryTiming>& timing, std::string_view stage,
                                 std::optional<TimeInterval> since = std::nullopt) {
    if (timing) timing->record(stage, since);
}

}  // namespace vindrel
