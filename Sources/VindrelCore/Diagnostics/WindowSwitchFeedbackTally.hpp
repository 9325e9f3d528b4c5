#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "VindrelCore/Diagnostics/WindowSwitchFeedbackEvent.hpp"

namespace vindrel {

// Switching problems counted since launch; a kind, surface or phase without an entry counts 0.
struct WindowSwitchFeedbackTally {
    std::unordered_map<WindowSwitchFeedbackKind, std::int64_t> counts;
    std::unordered_map<WindowSwitchFeedbackSurface, std::int64_t> surfaceCounts;
    std::unordered_map<WindowSwitcherPreparationPhase, std::int64_t> timeoutPhaseCounts;

    // Counts a phase only for a source timeout that has one.
    void record(const WindowSwitchFeedbackEvent& event);
    std::int64_t total() const;
    std::int64_t shownTotal() const;
    // Always ten lines, zero counts written out.
    std::vector<std::string> lines() const;

    bool operator==(const WindowSwitchFeedbackTally&) const = default;
};

}  // namespace vindrel
