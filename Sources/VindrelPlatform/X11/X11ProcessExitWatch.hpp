#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VindrelPlatform/System/RunningApplicationInfo.hpp"

namespace vindrel::x11 {

// Tells when an application has quit: a process that showed windows, once its last managed window has gone
// and the process itself has ended. X states no such thing, so each process is held by a pidfd (or, where the
// kernel offers none, by its /proc start time, so that a reused pid is not taken for the same process). The
// record kept from while it ran goes with the notice, since /proc knows nothing of it afterwards.
class X11ProcessExitWatch {
public:
    // Called on the watch's own thread, or on the caller's for a process whose pid another process now holds.
    using Exited = std::function<void(const RunningApplicationInfo& application)>;

    explicit X11ProcessExitWatch(Exited exited, std::string procRoot = "/proc");
    ~X11ProcessExitWatch();
    X11ProcessExitWatch(const X11ProcessExitWatch&) = delete;
    X11ProcessExitWatch& operator=(const X11ProcessExitWatch&) = delete;

    // A process with managed windows. `describe` gives what the workspace reports for it; it is asked only for a
    // process not yet held, and a process it knows nothing of is not held.
    using Describe = std::function<std::optional<RunningApplicationInfo>()>;
    void windowsShown(std::int32_t processIdentifier, const Describe& describe);
    // The process's last managed window has gone: its end is told once it has ended (at once when it has).
    void windowsGone(std::int32_t processIdentifier);
    // Whether a process is held (shown windows, end not yet told).
    bool isWatching(std::int32_t processIdentifier) const;

private:
    struct Process {
        RunningApplicationInfo application;
        // -1 where the kernel gave none: the /proc start time decides instead.
        int pidfd = -1;
        bool windowless = false;
    };

    bool hasEnded(const Process& process) const;
    // Tells and forgets each windowless process that has ended. The watch's thread only.
    void collectEnded();
    void run();
    void wake();
    // Hands the process's descriptor to the watch's thread to close. Under the lock.
    void retire(Process& process);
    void closeRetired();

    Exited exited_;
    std::string procRoot_;
    mutable std::mutex mutex_;
    std::map<std::int32_t, Process> processes_;
    std::vector<int> retired_;
    int wakeFd_ = -1;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vindrel::x11
