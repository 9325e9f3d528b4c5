/*
 * Builds the text of the sidebar's timing lines and passes each to the shared gate as a lambda,
 * along with the measured and expected times that decide whether it is written.
 */
#include "VindrelApp/Panels/Sidebar/SidebarPerformanceTelemetry.hpp"

namespace vindrel {

using Channel = PerformanceLogChannel;

PerformanceLogChannel& SidebarPerformanceTelemetry::channel() {
    // Constructed on the first call and shared by every later one.
    static PerformanceLogChannel channel("SidebarPerformance");
    return channel;
}

void SidebarPerformanceTelemetry::recordIconsExpandPrepared(double duration) {
    // With an expected time of 0, the whole duration counts as overrun.
    record([&] { return "event=icons-expand-prepared duration=" + Channel::seconds(duration); }, duration, 0);
}

void SidebarPerformanceTelemetry::recordAnimationCompleted(bool expanding, double elapsed, double expected) {
    record(
        [&] {
            const double difference = elapsed - expected;
            // Finishing early gives 0, not a negative overrun: 0.06 elapsed against 0.07 expected.
            const double overrun = difference > 0 ? difference : 0.0;
            return std::string("event=animation-completed expanding=") + Channel::flag(expanding) +
                   " elapsed=" + Channel::seconds(elapsed) + " expected=" + Channel::seconds(expected) +
                   " overrun=" + Channel::seconds(overrun);
        },
        elapsed, expected);
}

void SidebarPerformanceTelemetry::recordEdgeTrigger(double age) {
    const double clamped = age > 0 ? age : 0.0;
    record([&] { return "event=edge-trigger age=" + Channel::seconds(clamped); }, clamped, 0);
}

}  // namespace vindrel
