/*
 * Queues blocking calls per process identifier and runs them on a small set of threads, or step by
 * step on the caller's thread in manual mode. submit() links each operation to the previous one of
 * the same process, and takeRunnableLocked() hands out the first whose predecessor has finished
 * while a slot is free. Each operation then goes through begin(), end() and finishOperation(),
 * which frees the slot and resumes the awaiting task. The queue, chains, counters and finished
 * flags are shared under lock_, while the work and its delivery run outside it.
 */
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/SimulatedCallCost.hpp"

namespace vindrel {

RegistryBlockingAXExecutor::RegistryBlockingAXExecutor(std::string name, int maximumConcurrency,
                                                       AXQualityOfService qualityOfService, Mode mode,
                                                       MainExecutor* manualExecutor)
    : name_(std::move(name)),
      maximumConcurrency_(maximumConcurrency),
      qualityOfService_(qualityOfService),
      mode_(mode),
      manualExecutor_(manualExecutor) {
    // Both are programming errors that the program's own constants never make.
    if (maximumConcurrency_ < 1) {
        // A limit of 0 would leave every operation waiting, and a negative one would turn into a
        // huge limit in the unsigned cast of takeRunnableLocked().
        Logger("Accessibility").fault("An Accessibility executor needs a concurrency of at least 1");
        std::abort();
    }
    if (mode_ == Mode::manual && manualExecutor_ == nullptr) {
        Logger("Accessibility").fault("A manual Accessibility executor needs a manual main executor");
        std::abort();
    }
}

std::unique_ptr<RegistryBlockingAXExecutor> RegistryBlockingAXExecutor::make(const RegistryAXExecutorProfile& profile,
                                                                             Mode mode, MainExecutor* manualExecutor) {
    return std::make_unique<RegistryBlockingAXExecutor>(std::string(profile.name), profile.maximumConcurrency,
                                                        profile.qualityOfService, mode, manualExecutor);
}

RegistryBlockingAXExecutor::~RegistryBlockingAXExecutor() {
    // The containers are emptied into locals so that joining and the release of dropped operations
    // happen without lock_, which a thread still needs in finishOperation() before it can exit.
    std::vector<std::thread> threads;
    std::list<std::shared_ptr<Operation>> dropped;
    std::vector<std::shared_ptr<Operation>> hung;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        threads.swap(threads_);
        dropped.swap(waiting_);
        hung.swap(hung_);
        lastOperationByPID_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads) thread.join();
    // Dropping the operations lets their awaiting tasks end.
}

// Called from the catch block in run(): begin() still returns true there, so end() runs, finds no
// value and completes the task with nothing.
void RegistryBlockingAXExecutor::logThrowingWork(const std::string& executorName) {
    Logger("Accessibility").error("Work on " + executorName + " threw; it delivers nothing");
}

void RegistryBlockingAXExecutor::submit(std::shared_ptr<Operation> operation) {
    {
        std::lock_guard guard(lock_);
        auto last = lastOperationByPID_.find(operation->processIdentifier);
        // The predecessor may already be finished but not yet removed from the map; the link is
        // then harmless, because takeRunnableLocked() tests its finished flag.
        if (last != lastOperationByPID_.end()) operation->dependency = last->second;
        lastOperationByPID_[operation->processIdentifier] = operation;
        waiting_.push_back(std::move(operation));
        if (mode_ == Mode::threads) startThreadsLocked();
    }
    wake_.notify_one();
}

// Needs lock_ held. Scans in submission order but passes over blocked operations: with a limit of
// 2 and A1, A2 for pid 7 and B1 for pid 9 queued, A1 and B1 are taken and A2 waits for A1. The
// slot taken here is given back only by finishOperation().
std::shared_ptr<RegistryBlockingAXExecutor::Operation> RegistryBlockingAXExecutor::takeRunnableLocked() {
    if (running_ >= static_cast<std::size_t>(maximumConcurrency_)) return nullptr;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        const auto& dependency = (*it)->dependency;
        if (dependency && !dependency->finished) continue;
        auto operation = std::move(*it);
        waiting_.erase(it);
        // The chain only needs to know that its predecessor finished.
        operation->dependency.reset();
        ++running_;
        return operation;
    }
    return nullptr;
}

// Must run exactly once for each operation taken, also when its work was skipped, or the slot and
// the process's chain stay blocked.
void RegistryBlockingAXExecutor::finishOperation(const std::shared_ptr<Operation>& operation) {
    {
        std::lock_guard guard(lock_);
        operation->finished = true;
        --running_;
    }
    // Wakes idle threads before the delivery, so a successor can start while this thread is still
    // in complete().
    wake_.notify_all();
    // Called without lock_, since a task resumed here may submit again and the mutex is not
    // recursive.
    operation->complete();
    std::lock_guard guard(lock_);
    // The entry can be missing, because the destructor clears the map while running work still
    // finishes.
    auto last = lastOperationByPID_.find(operation->processIdentifier);
    // A newer operation of the process stays, so later work still chains behind it.
    if (last != lastOperationByPID_.end() && last->second == operation) lastOperationByPID_.erase(last);
}

// Called by submit() under lock_, so the threads start with the first operation, once, and wait
// for the lock until it is queued.
void RegistryBlockingAXExecutor::startThreadsLocked() {
    if (!threads_.empty() || stopping_) return;
    for (int index = 0; index < maximumConcurrency_; ++index) {
        threads_.emplace_back([this] { threadLoop(); });
        // Thread names are limited to 15 bytes; the prefix is the same for all.
        std::string threadName = name_.rfind("Vindrel.", 0) == 0 ? name_.substr(8) : name_;
        // A longer name would be refused, not shortened: "Vindrel.AXCreationSubscriptions" becomes
        // "AXCreationSubsc".
        pthread_setname_np(threads_.back().native_handle(), threadName.substr(0, 15).c_str());
    }
}

void RegistryBlockingAXExecutor::threadLoop() {
    if (qualityOfService_ == AXQualityOfService::utility) {
        // Background work yields to what the user waits for.
        const auto threadId = static_cast<id_t>(syscall(SYS_gettid));
        // getpriority() may return -1 as a valid value, so only errno tells a failure. On Linux a
        // thread id limits the change to this thread: nice 0 becomes 5.
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, threadId);
        if (errno == 0) setpriority(PRIO_PROCESS, threadId, current + 5);
    }
    for (;;) {
        std::shared_ptr<Operation> operation;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] {
                if (stopping_) return true;
                operation = takeRunnableLocked();
                return operation != nullptr;
            });
            // Empty only when stopping; operations still waiting are left to the destructor.
            if (!operation) return;
        }
        if (operation->begin()) operation->end();
        finishOperation(operation);
    }
}

std::size_t RegistryBlockingAXExecutor::runReady() {
    if (mode_ != Mode::manual) return 0;
    std::size_t count = 0;
    // Hung work ends only when its cancellation was requested.
    std::vector<std::shared_ptr<Operation>> ended;
    {
        // The cancellation checks run under lock_, so they must not call back into this executor.
        std::lock_guard guard(lock_);
        std::erase_if(hung_, [&](const std::shared_ptr<Operation>& operation) {
            if (!operation->cancellation->isCancelled()) return false;
            ended.push_back(operation);
            return true;
        });
    }
    // Ended before the loop below, so that the slots and chains they held are free for operations
    // started in this same call.
    for (const auto& operation : ended) {
        operation->end();
        finishOperation(operation);
        ++count;
    }
    for (;;) {
        std::shared_ptr<Operation> operation;
        {
            std::lock_guard guard(lock_);
            operation = takeRunnableLocked();
        }
        if (!operation) return count;
        ++count;
        TimeInterval cost = 0;
        bool hangs = false;
        bool ranWork = false;
        {
            // The meter spans begin() alone, so the cost covers the work and not its delivery.
            SimulatedCallCost::Meter meter;
            ranWork = operation->begin();
            cost = meter.total();
            hangs = meter.hangs();
        }
        if (!ranWork) {
            finishOperation(operation);
            continue;
        }
        // Hung work keeps its slot and blocks its process's chain until a later runReady() finds
        // it cancelled.
        if (hangs) {
            std::lock_guard guard(lock_);
            hung_.push_back(operation);
            continue;
        }
        // The slot stays taken until this closure runs. Finishing starts no successor in manual
        // mode; that takes another runReady().
        manualExecutor_->schedule(cost, [this, operation] {
            operation->end();
            finishOperation(operation);
        });
    }
}

std::size_t RegistryBlockingAXExecutor::unfinishedCount() const {
    std::lock_guard guard(lock_);
    // Hung operations are included, as they still count in running_.
    return waiting_.size() + running_;
}

std::size_t RegistryBlockingAXExecutor::runningCount() const {
    std::lock_guard guard(lock_);
    return running_;
}

bool RegistryBlockingAXExecutor::hasChain(std::int32_t processIdentifier) const {
    std::lock_guard guard(lock_);
    // Stays true through complete(), since finishOperation() removes the entry only afterwards.
    return lastOperationByPID_.count(processIdentifier) != 0;
}

}  // namespace vindrel
