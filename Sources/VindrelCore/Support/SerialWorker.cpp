/*
 * Runs submitted work one piece at a time in the order it came, in one of three modes. In thread
 * mode run() takes work from the queue on the worker's own thread; in manual mode it waits until
 * runPending() or drain() is called; inline mode runs it at once inside submit(). Queued work is
 * taken out under the mutex and run without it, so it can submit more.
 */
#include "VindrelCore/Support/SerialWorker.hpp"

#include <pthread.h>

namespace vindrel {

SerialWorker::SerialWorker(std::string name, Mode mode) : name_(std::move(name)), mode_(mode) {
    if (mode_ == Mode::thread) {
        thread_ = std::thread([this] { run(); });
        threadId_ = thread_.get_id();
        // Thread names are limited to 15 bytes.
        pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
    }
}

SerialWorker::~SerialWorker() {
    if (mode_ == Mode::manual) {
        // Work never run is dropped; dropping it may submit more, so drop in rounds.
        for (;;) {
            std::deque<std::function<void()>> dropped;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return;
                dropped.swap(queue_);
            }
        }
    }
    if (mode_ != Mode::thread) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that run() can't miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    // Blocks until the queue has been worked off, so the worker must not be destroyed from its own
    // thread.
    thread_.join();
}

void SerialWorker::submit(std::function<void()> work) {
    if (mode_ == Mode::inlineOnCaller) {
        work();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialWorker::drain() {
    if (mode_ == Mode::manual) {
        runPending();
        return;
    }
    // Work runs in order, so once this empty piece is done, everything submitted before it is done
    // too.
    submitAndWait([] {});
}

std::size_t SerialWorker::runPending() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            // Outside manual mode this returns 0 and leaves the queue alone.
            if (mode_ != Mode::manual || queue_.empty()) return ran;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        // Work submitted by running work is run and counted in the same call: one piece that
        // submits another gives 2.
        ++ran;
    }
}

std::size_t SerialWorker::pendingCount() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void SerialWorker::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Work already submitted still runs before the worker ends.
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

}  // namespace vindrel
