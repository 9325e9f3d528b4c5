/*
 * Runs posted work, timers and descriptor callbacks on the thread that calls runUntil(), runFor()
 * or runUntilIdle(). post() and schedule() fill queues guarded by a mutex, and runReadyWork()
 * drains them with the lock released while work runs. With nothing ready, wait() sleeps in poll()
 * until a deadline, a timer, a watched descriptor or an eventfd write ends it. The watch list is
 * not covered by the mutex, so watches are added and removed on the loop's thread.
 */
#include "VindrelCore/Support/EventLoopExecutor.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace vindrel {

EventLoopExecutor::EventLoopExecutor(const Clock& clock) : clock_(clock) {
    eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (eventFd_ < 0) throw std::runtime_error("eventfd failed");
}

EventLoopExecutor::~EventLoopExecutor() {
    // Dropping work can post more; drop in rounds until none is left.
    for (;;) {
        // Swapped out under the lock but destroyed after it is released, because a destructor that
        // posts would otherwise wait on a mutex its own thread holds.
        std::deque<std::function<void()>> posted;
        std::map<TimerKey, Timer> timers;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty() && timers_.empty()) break;
            posted.swap(posted_);
            timers.swap(timers_);
        }
    }
    close(eventFd_);
}

void EventLoopExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
    }
    // The work is queued before sleeping_ is read, while wait() sets the flag before its last look
    // at the queue, so one side sees the other. wakeSent_ limits the eventfd writes to one per
    // wait.
    if (sleeping_.load(std::memory_order_acquire) && !wakeSent_.exchange(true, std::memory_order_acq_rel)) wake();
}

ScheduledWork EventLoopExecutor::schedule(TimeInterval delay, std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Zero, negative and NaN delays join the posted queue and run in its order; the cancel flag is
    // read when their turn comes.
    if (!(delay > 0)) {
        post([cancelled, work = std::move(work)] {
            if (!cancelled->load()) work();
        });
        return ScheduledWork(cancelled);
    }
    {
        std::lock_guard lock(mutex_);
        // The counter in the key keeps timers due at the same moment in the order they were
        // scheduled.
        timers_.emplace(TimerKey{clock_.now() + delay, nextOrder_++}, Timer{std::move(work), cancelled});
    }
    if (sleeping_.load(std::memory_order_acquire) && !wakeSent_.exchange(true, std::memory_order_acq_rel)) wake();
    return ScheduledWork(cancelled);
}

void EventLoopExecutor::wake() {
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can fail here that matters.
    [[maybe_unused]] const auto written = write(eventFd_, &one, sizeof one);
}

// Returns whether anything ran. The predicate is tested after each piece of work, so the loop
// stops right behind the one that fulfilled it.
bool EventLoopExecutor::runReadyWork(const std::function<bool()>& predicate, bool& satisfied) {
    bool ran = false;
    // Posted work first, taken as one batch; what is posted meanwhile queues behind it.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
    }
    while (!batch.empty()) {
        auto work = std::move(batch.front());
        batch.pop_front();
        work();
        ran = true;
        if (predicate && predicate()) {
            // The rest keeps its place ahead of anything posted since.
            std::lock_guard lock(mutex_);
            // Going backwards keeps the order: with B and C left and D posted since, the queue
            // becomes B, C, D.
            for (auto it = batch.rbegin(); it != batch.rend(); ++it) posted_.push_front(std::move(*it));
            satisfied = true;
            return true;
        }
    }
    // Read once, so a timer that falls due during this pass waits for the next one.
    const TimeInterval now = clock_.now();
    for (;;) {
        Timer timer;
        {
            std::lock_guard lock(mutex_);
            auto earliest = timers_.begin();
            if (earliest == timers_.end() || earliest->first.first > now) break;
            timer = std::move(earliest->second);
            timers_.erase(earliest);
        }
        if (timer.cancelled->load()) continue;
        timer.work();
        ran = true;
        if (predicate && predicate()) {
            satisfied = true;
            return true;
        }
        // Keep posted work ahead of later timers.
        std::lock_guard lock(mutex_);
        if (!posted_.empty()) break;
    }
    return ran;
}

void EventLoopExecutor::wait(TimeInterval until) {
    TimeInterval deadline = until;
    {
        std::lock_guard lock(mutex_);
        if (!posted_.empty()) return;
        // Cancelled timers at the front are dropped so that they do not cut the sleep short; the
        // first live one is the earliest.
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (it->second.cancelled->load()) {
                it = timers_.erase(it);
                continue;
            }
            if (it->first.first < deadline) deadline = it->first.first;
            break;
        }
    }
    std::vector<pollfd> fds{pollfd{eventFd_, POLLIN, 0}};
    std::vector<std::uint64_t> ids;
    for (const auto& [id, watch] : watches_) {
        fds.push_back(pollfd{watch.fd, POLLIN, 0});
        ids.push_back(id);
    }
    // Every claim of the wake-up writes the eventfd, so clearing it before sleeping never loses one.
    wakeSent_.store(false, std::memory_order_release);
    sleeping_.store(true, std::memory_order_release);
    // Work posted between the check above and the flag must not be slept through.
    bool nothingPosted = false;
    {
        std::lock_guard lock(mutex_);
        nothingPosted = posted_.empty();
    }
    if (nothingPosted) {
        const TimeInterval remaining = deadline - clock_.now();
        int timeoutMs = 0;
        // Rounded up, since 0.2 ms cut to 0 would spin until the timer is due. The cap of a minute
        // keeps the cast in range, and runUntil() just waits again.
        if (remaining > 0) timeoutMs = static_cast<int>(std::min(std::ceil(remaining * 1000.0), 60'000.0));
        const int ready = poll(fds.data(), fds.size(), timeoutMs);
        sleeping_.store(false, std::memory_order_release);
        if (ready > 0) {
            if (fds[0].revents & POLLIN) {
                // Reading resets the counter; otherwise the next poll() would return at once.
                std::uint64_t count = 0;
                [[maybe_unused]] const auto readBytes = read(eventFd_, &count, sizeof count);
            }
            for (std::size_t index = 1; index < fds.size(); ++index) {
                if (!(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                // Looked up again because an earlier callback may have removed this watch.
                auto watch = watches_.find(ids[index - 1]);
                if (watch != watches_.end()) {
                    // Copied, because a callback that unwatches itself would destroy the function
                    // it is running in.
                    auto callback = watch->second.onReadable;
                    callback();
                }
            }
        }
    }
    sleeping_.store(false, std::memory_order_release);
}

bool EventLoopExecutor::runUntil(const std::function<bool()>& predicate, TimeInterval timeout) {
    if (predicate && predicate()) return true;
    // A timeout of zero or less still gives one pass over the ready work.
    const TimeInterval deadline = clock_.now() + (timeout > 0 ? timeout : 0);
    for (;;) {
        bool satisfied = false;
        runReadyWork(predicate, satisfied);
        if (satisfied || (predicate && predicate())) return true;
        if (clock_.now() >= deadline) return false;
        wait(deadline);
    }
}

void EventLoopExecutor::runFor(TimeInterval seconds) { runUntil({}, seconds); }

void EventLoopExecutor::runUntilIdle() {
    bool satisfied = false;
    // Descriptors are polled only in wait(), so watch callbacks do not run here, and timers not
    // yet due stay queued.
    while (runReadyWork({}, satisfied)) {
    }
}

std::uint64_t EventLoopExecutor::watchReadable(int fd, std::function<void()> onReadable) {
    const std::uint64_t id = nextWatch_++;
    watches_.emplace(id, Watch{fd, std::move(onReadable)});
    return id;
}

void EventLoopExecutor::unwatch(std::uint64_t id) { watches_.erase(id); }

}  // namespace vindrel
