#pragma once

#include <concepts>
#include <string>

#include "VindrelApp/Diagnostics/PerformanceLogChannel.hpp"

namespace vindrel {

// Timing lines of the sidebar and the screen-edge pointer watch, under the category "SidebarPerformance":
// written when a step overran what was expected by at least 0.05 s, or always when VINDREL_PERFORMANCE_LOG
// is "1". A line that is not written is never built.
struct SidebarPerformanceTelemetry {
    static PerformanceLogChannel& channel();
    static bool isVerbose() { return channel().isVerbose(); }

    template <class F>
        requires std::convertible_to<std::invoke_result_t<F&>, std::string>
    static void record(F&& message, double duration, double expected) {
        auto& log = channel();
        if (!log.isVerbose() && !(duration - expected >= PerformanceLogChannel::slowStepThreshold)) return;
        log.write(std::string(message()));
    }

    static void recordIconsExpandPrepared(double duration);
    static void recordAnimationCompleted(bool expanding, double elapsed, double expected);
    static void recordEdgeTrigger(double age);
};

}  // namespace vindrel
