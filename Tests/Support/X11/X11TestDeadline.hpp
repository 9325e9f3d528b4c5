#pragma once

#include <algorithm>
#include <chrono>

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

}  // namespace vindrel::test_support
