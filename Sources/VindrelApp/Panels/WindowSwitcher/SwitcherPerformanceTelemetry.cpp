/*
 * Formats switcher timing events as key=value text and hands each one to record() as a callable,
 * next to the duration that decides whether the callable runs at all. The callables capture by
 * reference, which holds because record() calls them before it returns. Events passed with no
 * duration can never meet the slow-step threshold, so they appear in verbose mode only. Every line
 * goes out through the one channel that channel() returns.
 */
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"

#include <algorithm>
#include <set>

namespace vindrel {
namespace {

using Channel = PerformanceLogChannel;

}  // namespace

const char* SwitcherHoldContent::sourceName(SwitcherHoldContentSource source) {
    switch (source) {
        case SwitcherHoldContentSource::frozenCache: return "frozen-cache";
        case SwitcherHoldContentSource::memoryCache: return "memory-cache";
        case SwitcherHoldContentSource::sharedCache: return "shared-cache";
        case SwitcherHoldContentSource::emptyCache: return "empty-cache";
    }
    // Reached only by a value that is none of the enumerators, for instance one made by a cast.
    // Leaving out a default case lets the compiler warn when a new enumerator has no name here.
    return "empty-cache";
}

namespace {

// Callers in this file pass the same duration to record(), so the number in the line is the one
// held against the threshold.
std::string timed(std::string_view event, double duration) {
    return "event=" + std::string(event) + " duration=" + Channel::seconds(duration);
}

}  // namespace

std::string SwitcherHoldContent::line() const {
    // The set drops repeats and sorts: displays {2, none, 1, 2} give the list "1,2" and an
    // unassigned count of 1.
    std::set<std::uint32_t> displays;
    std::size_t unassigned = 0;
    for (const auto& display : windowDisplays) {
        if (display) displays.insert(*display);
        else ++unassigned;
    }
    std::string displayList;
    for (auto display : displays) {
        if (!displayList.empty()) displayList += ",";
        displayList += std::to_string(display);
    }
    return std::string("event=hold-content source=") + sourceName(source) + " loaded=" + Channel::flag(loaded) +
           " snapshot=" + std::to_string(snapshotCount) + " results=" + std::to_string(resultCount) +
           " scopeDisplay=" + (scopeDisplay ? std::to_string(*scopeDisplay) : std::string("all")) +
           " windowDisplays=" + displayList + " unassigned=" + std::to_string(unassigned);
}

PerformanceLogChannel& SwitcherPerformanceTelemetry::channel() {
    // Built on first use and then shared by all callers; C++ makes this initialisation
    // thread-safe.
    static PerformanceLogChannel channel("SwitcherPerformance");
    return channel;
}

void SwitcherPerformanceTelemetry::recordHoldMain(double eventAge) {
    record([&] { return "event=hold-main eventAge=" + Channel::seconds(eventAge); }, eventAge);
}

void SwitcherPerformanceTelemetry::recordHoldSourceDiscarded() {
    record([] { return std::string("event=hold-source-discarded"); }, std::nullopt);
}

void SwitcherPerformanceTelemetry::recordHoldPrepared(double duration, bool validationPending) {
    record([&] { return timed("hold-prepared", duration) + " validationPending=" + Channel::flag(validationPending); },
           duration);
}

void SwitcherPerformanceTelemetry::recordHoldSourceDeadline(double duration, bool released,
                                                            WindowSwitcherPreparationPhase phase) {
    record(
        [&] {
            return timed("hold-source-deadline", duration) + " released=" + Channel::flag(released) +
                   " phase=" + std::string(toString(phase));
        },
        duration);
}

void SwitcherPerformanceTelemetry::recordHoldDelay(double actual, double requested) {
    // Only the overshoot counts towards the threshold.
    const double overshoot = actual - requested;
    // With actual 0.30 and requested 0.20 the overshoot of 0.10 passes the 0.05 threshold, and the
    // line reports the full 0.30. A delay that ended early counts as 0.
    record([&] { return "event=hold-delay actual=" + Channel::seconds(actual); }, overshoot > 0 ? overshoot : 0.0);
}

void SwitcherPerformanceTelemetry::recordWindowActivate(double duration) {
    record([&] { return timed("window-activate", duration); }, duration);
}

void SwitcherPerformanceTelemetry::recordFirstTableDraw(double duration) {
    record([&] { return timed("first-table-draw", duration); }, duration);
}

void SwitcherPerformanceTelemetry::recordWindowKey(double duration) {
    record([&] { return timed("window-key", duration); }, duration);
}

void SwitcherPerformanceTelemetry::recordHotkeyMain(double eventToDispatch, double dispatchToMain, double total) {
    record(
        [&] {
            // The total comes from the caller and is not summed here; it alone decides whether the
            // line is written.
            return "event=hotkey-main eventToDispatch=" + Channel::seconds(eventToDispatch) +
                   " dispatchToMain=" + Channel::seconds(dispatchToMain) + " total=" + Channel::seconds(total);
        },
        total);
}

void SwitcherPerformanceTelemetry::recordHoldReleaseMain(std::string_view source, double eventAge) {
    // A negative age becomes 0 both in the line and for the threshold, whereas recordHoldMain
    // passes its age on unchanged.
    const double age = eventAge > 0 ? eventAge : 0.0;
    record([&] { return "event=hold-release-main source=" + std::string(source) + " eventAge=" + Channel::seconds(age); },
           age);
}

}  // namespace vindrel
