#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelApp/Diagnostics/PerformanceLogChannel.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationPhase.hpp"

namespace vindrel {

// Where the hold-to-switch panel's window data came from.
enum class SwitcherHoldContentSource { frozenCache, memoryCache, sharedCache, emptyCache };

// What the hold-to-switch panel was filled with.
struct SwitcherHoldContent {
    SwitcherHoldContentSource source = SwitcherHoldContentSource::emptyCache;
    bool loaded = false;
    std::size_t snapshotCount = 0;
    std::size_t resultCount = 0;
    // The display the scope is limited to; none for all displays.
    std::optional<std::uint32_t> scopeDisplay;
    // The display of each window of the snapshot; none for a window on no display.
    std::vector<std::optional<std::uint32_t>> windowDisplays;

    std::string line() const;
    // "frozen-cache", "memory-cache", "shared-cache" or "empty-cache".
    static const char* sourceName(SwitcherHoldContentSource source);
};

// Timing lines of the hold-to-switch gesture, the switcher panel and the global shortcuts, under the
// category "SwitcherPerformance": written when the step took at least 0.05 s, or always when
// VINDREL_PERFORMANCE_LOG is "1". A line that is not written is never built.
struct SwitcherPerformanceTelemetry {
    static PerformanceLogChannel& channel();
    static bool isVerbose() { return channel().isVerbose(); }

    template <class F>
        requires std::convertible_to<std::invoke_result_t<F&>, std::string>
    static void record(F&& message, std::optional<double> duration) {
        auto& log = channel();
        if (!log.isVerbose() && !(duration && *duration >= PerformanceLogChannel::slowStepThreshold)) return;
        log.write(std::string(message()));
    }

    template <class F>
        requires std::convertible_to<std::invoke_result_t<F&>, SwitcherHoldContent>
    static void recordHoldContent(F&& content) {
        record([&] { return SwitcherHoldContent(content()).line(); }, std::nullopt);
    }
    static void recordHoldMain(double eventAge);
    static void recordHoldSourceDiscarded();
    static void recordHoldPrepared(double duration, bool validationPending);
    static void recordHoldSourceDeadline(double duration, bool released, WindowSwitcherPreparationPhase phase);
    static void recordHoldDelay(double actual, double requested);
    static void recordWindowActivate(double duration);
    static void recordFirstTableDraw(double duration);
    static void recordWindowKey(double duration);
    static void recordHotkeyMain(double eventToDispatch, double dispatchToMain, double total);
    // Only the event-tap path of the release monitor has an event time; its source is "event tap".
    static void recordHoldReleaseMain(std::string_view source, double eventAge);
};

}  // namespace vindrel
