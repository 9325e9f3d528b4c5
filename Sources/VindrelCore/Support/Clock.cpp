/*
 * Implements a clock on the system's steady and wall time, and a mutex-guarded one whose two time
 * lines are moved by hand.
 */
#include "VindrelCore/Support/Clock.hpp"

#include <chrono>

namespace vindrel {

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

TimeInterval SystemClock::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Date SystemClock::date() const {
    return Date{std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()};
}

ManualClock::ManualClock(TimeInterval start, Date date) : now_(start), date_(date) {}

TimeInterval ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Date ManualClock::date() const {
    std::lock_guard lock(mutex_);
    return date_;
}

void ManualClock::advance(TimeInterval seconds) {
    std::lock_guard lock(mutex_);
    // The negated test drops NaN as well as zero and negative steps.
    if (!(seconds > 0)) return;
    now_ += seconds;
    date_ = date_.addingTimeInterval(seconds);
}

void ManualClock::setNow(TimeInterval uptime) {
    TimeInterval current;
    {
        std::lock_guard lock(mutex_);
        current = now_;
    }
    // advance() takes the same non-recursive mutex, so the lock must be released before this call.
    // setNow(1005) at 1000 moves both time lines by 5; an earlier uptime changes nothing.
    advance(uptime - current);
}

void ManualClock::setDate(Date date) {
    std::lock_guard lock(mutex_);
    date_ = date;
}

}  // namespace vindrel
