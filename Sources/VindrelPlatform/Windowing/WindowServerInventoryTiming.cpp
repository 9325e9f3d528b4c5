/*
 * Logs the stages of one inventory under a shared random identifier, each with the time since the
 * request and the time since a chosen start.
 */
#include "VindrelPlatform/Windowing/WindowServerInventoryTiming.hpp"

#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {
namespace {

const Logger& timingLogger() {
    static const Logger logger("ActivationTiming");
    return logger;
}

}  // namespace

// With tracing off it returns before it draws an identifier or reads the clock. The record keeps a
// pointer to the given clock, not a copy.
std::optional<WindowServerInventoryTiming> WindowServerInventoryTiming::requested(
    std::string reason, TimeInterval delay, bool hasDebounce, bool hasInFlight,
    const RegistryActivationTraceSwitches& switches, const Clock& clock) {
    if (!switches.isEnabled) return std::nullopt;
    WindowServerInventoryTiming timing{Uuid::random(), clock.now(), std::move(reason), &clock};
    timingLogger().info(LogFormat::render(
        "Inventory timing id=%{public}s stage=requested reason=%{public}s delayMS=%f hasDebounce=%{bool}d "
        "hasInFlight=%{bool}d",
        {timing.id.uuidString(), timing.reason, delay * 1000, hasDebounce, hasInFlight}));
    return timing;
}

// The clock is read once, so both figures end at the same instant. Requested at 10.0 with since
// 10.2 and now 10.5, elapsedMS is 500 and durationMS 300; without since, both are 500.
void WindowServerInventoryTiming::record(std::string_view stage, std::optional<TimeInterval> since) const {
    const TimeInterval now = clock->now();
    const double elapsedMS = (now - requestedAt) * 1000;
    const double durationMS = (now - since.value_or(requestedAt)) * 1000;
    timingLogger().info(
        LogFormat::render("Inventory timing id=%{public}s stage=%{public}s reason=%{public}s elapsedMS=%f durationMS=%f",
                          {id.uuidString(), stage, reason, elapsedMS, durationMS}));
}

}  // namespace vindrel
