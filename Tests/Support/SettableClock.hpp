#pragma once

#include <atomic>

#include "VindrelCore/Support/Clock.hpp"

namespace vindrel::test_support {

// A clock set to any uptime a test needs, backwards or not finite included.
class SettableClock final : public Clock {
public:
    explicit SettableClock(TimeInterval uptime = 100, Date date = Date{1'700'000'000}) : uptime_(uptime), date_(date) {}
    TimeInterval now() const override { return uptime_.load(); }
    Date date() const override { return date_; }
    void set(TimeInterval uptime) { uptime_.store(uptime); }

private:
    std::atomic<TimeInterval> uptime_;
    Date date_;
};

}  // namespace vindrel::test_support
