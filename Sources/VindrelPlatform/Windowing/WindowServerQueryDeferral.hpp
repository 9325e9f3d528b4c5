#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/Windowing/WindowServerQueryDeferralLease.hpp"

namespace vindrel {

// Lets an animating panel hold window-server reads back for a short, bounded time. While leases are held the
// reads wait, but never longer than a quarter second after the first lease of a run of overlapping leases
// began; after the last lease of a run ends they wait a short tail more. Leases are taken and let go on the
// main thread; the readers ask from wherever they run. Every field is guarded by one lock, never held across a
// sleep; the clock is the only call made under it.
class WindowServerQueryDeferral : public std::enable_shared_from_this<WindowServerQueryDeferral> {
public:
    using Uptime = std::function<TimeInterval()>;

    // How long a run of overlapping leases holds reads back, however long its leases are held.
    static constexpr TimeInterval holdLimit = 0.25;
    // How often a waiting read looks again.
    static constexpr TimeInterval pollInterval = 0.005;

    static std::shared_ptr<WindowServerQueryDeferral> make(TimeInterval releaseTail = 0.15,
                                                           TimeInterval maximumTailWait = 0.25,
                                                           Uptime uptime = [] { return SystemClock::shared().now(); });

    WindowServerQueryDeferral(const WindowServerQueryDeferral&) = delete;
    WindowServerQueryDeferral& operator=(const WindowServerQueryDeferral&) = delete;

    // Starts a lease now; it ends when the returned lease is let go, and keeps the deferral alive until then.
    WindowServerQueryDeferralLease begin();
    // Whether a read started now would be held back.
    bool shouldDefer() const;

    // Resumes with true once a read may run, or with false as soon as the awaiting task is cancelled. Sleeps in
    // short steps on the running task's executor, whose clock must be the deferral's uptime.
    static Task<bool> waitUntilAllowed(std::shared_ptr<WindowServerQueryDeferral> deferral);

private:
    WindowServerQueryDeferral(TimeInterval releaseTail, TimeInterval maximumTailWait, Uptime uptime);

    enum class WaitStep { sleep, proceed };
    WaitStep nextWaitStep(TimeInterval startedAt) const;
    void release(const Uuid& lease);

    mutable std::mutex lock_;
    std::set<Uuid> leases_;
    TimeInterval deadline_ = 0;
    TimeInterval releaseTailDeadline_ = 0;
    TimeInterval releaseTail_;
    TimeInterval maximumTailWait_;
    Uptime uptime_;
};

}  // namespace vindrel
