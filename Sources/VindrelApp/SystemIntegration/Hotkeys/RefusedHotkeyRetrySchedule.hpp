#pragma once

#include <cstddef>
#include <deque>

#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// When a shortcut another program holds is asked for again. A sign that the holder may have let go (the window
// manager's key grabs or the manager itself changed) asks soon, once the burst of changes has settled; without one,
// it is asked for every few seconds. Either way no more than `budget` tries fall in any minute, so a desktop that
// keeps the key costs the server next to nothing. Pure: times are the caller's clock.
class RefusedHotkeyRetrySchedule {
public:
    static constexpr TimeInterval periodicInterval = 12;
    // Managers drop and take their grabs in bursts (a reconfiguration ungrabs everything, then grabs again).
    static constexpr TimeInterval settleDelay = 0.25;
    static constexpr TimeInterval budgetWindow = 60;
    static constexpr std::size_t budget = 10;

    // When a try asked for at `now` runs: after the settling delay for a sign of change, after the interval since
    // the last try otherwise; never sooner than the budget allows.
    TimeInterval nextTry(TimeInterval now, bool signOfChange) const;
    // A try ran at `at`.
    void recordTry(TimeInterval at);
    // Forgets every try (the shortcuts were registered anew).
    void reset() { tries_.clear(); }

private:
    // The tries of the last budget window, oldest first.
    std::deque<TimeInterval> tries_;
};

}  // namespace vindrel
