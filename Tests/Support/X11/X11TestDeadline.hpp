#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace vindrel::test_support {

// A point in real time that X11 test waits give up at; waits are on X events, never sleeps.
class Deadline {
public:
    explicit Deadline(double seconds)
        : end_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds))) {}
    bool expired() const { return std::chrono::steady_clock::now() >= end_; }
    int remainingMilliseconds() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
    }

private:
    std::chrono::steady_clock::time_point end_;
};

// Looks at the condition every 2 ms until it holds or the seconds pass: for what another thread of the test's own
// process changes (a keyboard tap's thread), of which no X event tells the test.
inline bool eventually(const std::function<bool()>& condition, double seconds = 5) {
    const Deadline deadline(seconds);
    while (!condition()) {
        if (deadline.expired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vindrel::test_support
