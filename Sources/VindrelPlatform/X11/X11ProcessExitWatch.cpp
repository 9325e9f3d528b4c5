#include "VindrelPlatform/X11/X11ProcessExitWatch.hpp"

#include <poll.h>
#include <cerrno>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "VindrelPlatform/X11/X11ProcessInfo.hpp"

namespace vindrel::x11 {

namespace {

// Without pidfds the /proc start times are read again this often (milliseconds).
constexpr int procPollInterval = 500;

int openPidfd(std::int32_t processIdentifier) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, static_cast<pid_t>(processIdentifier), 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)processIdentifier;
    return -1;
#endif
}

bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

}  // namespace

X11ProcessExitWatch::X11ProcessExitWatch(Exited exited, std::string procRoot)
    : exited_(std::move(exited)), procRoot_(std::move(procRoot)) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ >= 0) thread_ = std::thread([this] { run(); });
}

X11ProcessExitWatch::~X11ProcessExitWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) close(wakeFd_);
    for (auto& [pid, process] : processes_) retire(process);
    closeRetired();
}

void X11ProcessExitWatch::retire(Process& process) {
    if (process.pidfd >= 0) retired_.push_back(process.pidfd);
    process.pidfd = -1;
}

void X11ProcessExitWatch::closeRetired() {
    std::lock_guard lock(mutex_);
    for (const int fd : retired_) close(fd);
    retired_.clear();
}

void X11ProcessExitWatch::wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

bool X11ProcessExitWatch::hasEnded(const Process& process) const {
    if (process.pidfd >= 0) return readable(process.pidfd);
    const auto facts = readProcessFacts(process.application.processIdentifier, procRoot_);
    // Another start time is another process under a reused pid.
    return !facts || facts->launchDate != process.application.launchDate;
}

void X11ProcessExitWatch::windowsShown(std::int32_t processIdentifier, const Describe& describe) {
    if (processIdentifier <= 0) return;
    std::optional<RunningApplicationInfo> ended;
    {
        std::lock_guard lock(mutex_);
        const auto found = processes_.find(processIdentifier);
        if (found != processes_.end()) {
            if (!hasEnded(found->second)) {
                found->second.windowless = false;
                return;
            }
            // The pid is another process's now: the one it named has quit, even if its windows went unnoticed.
            ended = found->second.application;
            retire(found->second);
            processes_.erase(found);
        }
    }
    if (ended) {
        ended->isTerminated = true;
        if (exited_) exited_(*ended);
    }
    // Described outside the lock: it may take round trips to the X server.
    std::optional<RunningApplicationInfo> application = describe ? describe() : std::nullopt;
    if (!application || application->processIdentifier != processIdentifier) return;
    Process process{std::move(*application), -1, false};
    // Another root's /proc (a test's) names no process the kernel knows: its start times alone decide.
    if (procRoot_ == "/proc") process.pidfd = openPidfd(processIdentifier);
    std::lock_guard lock(mutex_);
    // Held by a call meanwhile (the caller is one thread, so this is a second caller's): that one stays.
    if (!processes_.emplace(processIdentifier, process).second) retire(process);
}

void X11ProcessExitWatch::windowsGone(std::int32_t processIdentifier) {
    {
        std::lock_guard lock(mutex_);
        const auto found = processes_.find(processIdentifier);
        if (found == processes_.end()) return;
        found->second.windowless = true;
    }
    // The watch's thread looks at once, and then whenever the process may have ended.
    wake();
}

bool X11ProcessExitWatch::isWatching(std::int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    return processes_.count(processIdentifier) != 0;
}

void X11ProcessExitWatch::collectEnded() {
    std::vector<RunningApplicationInfo> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = processes_.begin(); it != processes_.end();) {
            if (!it->second.windowless || !hasEnded(it->second)) {
                ++it;
                continue;
            }
            ended.push_back(it->second.application);
            retire(it->second);
            it = processes_.erase(it);
        }
    }
    // Told outside the lock: the receiver may ask the watch again.
    for (auto& application : ended) {
        application.isTerminated = true;
        if (exited_) exited_(application);
    }
}

void X11ProcessExitWatch::run() {
    for (;;) {
        // Descriptors retired meanwhile are closed only here, never while a poll may be watching them.
        closeRetired();
        std::vector<pollfd> entries{{wakeFd_, POLLIN, 0}};
        bool readsProc = false;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            for (const auto& [pid, process] : processes_) {
                if (!process.windowless) continue;
                if (process.pidfd >= 0)
                    entries.push_back({process.pidfd, POLLIN, 0});
                else
                    readsProc = true;
            }
        }
        const int ready = poll(entries.data(), entries.size(), readsProc ? procPollInterval : -1);
        if (ready < 0 && errno != EINTR) return;
        if (entries[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read(wakeFd_, &count, sizeof count);
        }
        collectEnded();
    }
}

}  // namespace vindrel::x11
