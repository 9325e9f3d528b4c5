#include "VindrelApp/SystemIntegration/Hotkeys/RefusedHotkeyRetrySchedule.hpp"

#include <algorithm>

namespace vindrel {

TimeInterval RefusedHotkeyRetrySchedule::nextTry(TimeInterval now, bool signOfChange) const {
    TimeInterval due = signOfChange ? now + settleDelay
                                    : (tries_.empty() ? now + periodicInterval : std::max(now, tries_.back() + periodicInterval));
    // The try that would be one too many in its minute waits until the oldest of the window has left it.
    if (tries_.size() >= budget) due = std::max(due, tries_[tries_.size() - budget] + budgetWindow);
    return due;
}

void RefusedHotkeyRetrySchedule::recordTry(TimeInterval at) {
    tries_.push_back(at);
    while (tries_.size() > budget) tries_.pop_front();
}

}  // namespace vindrel
