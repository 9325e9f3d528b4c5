#pragma once

#include <atomic>
#include <mutex>

#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// Seconds, as the product measures every delay and interval.
using TimeInterval = double;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds since an arbitrary start (the system uptime); never steps back.
    virtual TimeInterval now() const = 0;
    // Wall-clock time, only for what a record stores as a date.
    virtual Date date() const = 0;
};

class SystemClock final : public Clock {
public:
    static SystemClock& shared();
    TimeInterval now() const override;
    Date date() const override;
};

// A clock that moves only when a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimeInterval start = 1000, Date date = Date{1'700'000'000});
    TimeInterval now() const override;
    Date date() const override;
    // Moves both time lines forward by the same amount.
    void advance(TimeInterval seconds);
    void setNow(TimeInterval uptime);
    void setDate(Date date);

private:
    mutable std::mutex mutex_;
    TimeInterval now_;
    Date date_;
};

}  // namespace vindrel
