#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace vindrel {

// A background thread that runs work one item at a time, first in, first out.
// The inline form runs work at once on the caller's thread; the manual form keeps work until a test
// runs it with runPending(), on the test's thread.
class SerialWorker {
public:
    enum class Mode { thread, inlineOnCaller, manual };

    explicit SerialWorker(std::string name, Mode mode = Mode::thread);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void submit(std::function<void()> work);

    // Runs the work after everything submitted before it and waits for its result.
    template <class F>
    auto submitAndWait(F work) -> decltype(work()) {
        using R = decltype(work());
        if (mode_ == Mode::manual) runPending();
        if (mode_ != Mode::thread || std::this_thread::get_id() == threadId_) return work();
        std::packaged_task<R()> task(std::move(work));
        auto future = task.get_future();
        submit([&task] { task(); });
        return future.get();
    }

    // Waits until everything submitted so far has run.
    void drain();
    // Manual form: runs the waiting work, and work it submits, in order; returns how many ran.
    std::size_t runPending();
    // Manual form: work waiting to run.
    std::size_t pendingCount();
    Mode mode() const { return mode_; }
    const std::string& name() const { return name_; }

private:
    void run();

    std::string name_;
    Mode mode_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace vindrel
