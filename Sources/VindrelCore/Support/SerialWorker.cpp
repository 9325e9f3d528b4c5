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
    if (mode_ != Mode::thread) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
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
    submitAndWait([] {});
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
