#pragma once

namespace vindrel {

// How the hold-to-switch coordinator holds the watch over one hold gesture's release. Main thread.
class RecentHoldReleaseMonitoring {
public:
    virtual ~RecentHoldReleaseMonitoring() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Looks at the release state now instead of waiting for the next tick.
    virtual void checkCurrentState() = 0;
};

}  // namespace vindrel
