#pragma once

#include <functional>
#include <memory>

namespace vindrel {

// Tells observers that the computer is about to sleep. The Linux source listens for logind's
// PrepareForSleep; where there is no such source there is simply no notice.
class SystemSleepNotices {
public:
    // Keeps one handler registered until it is destroyed.
    class Observation {
    public:
        virtual ~Observation() = default;
    };

    virtual ~SystemSleepNotices() = default;
    // The handler may be called on any thread.
    [[nodiscard]] virtual std::unique_ptr<Observation> observeWillSleep(std::function<void()> handler) = 0;
};

}  // namespace vindrel
