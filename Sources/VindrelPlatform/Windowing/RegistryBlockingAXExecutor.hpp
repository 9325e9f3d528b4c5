#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryAXCancellation.hpp"

namespace vindrel {

// The priority an executor's threads run at; the values are the system's quality-of-service numbers.
enum class AXQualityOfService : int { userInitiated = 25, utility = 17 };

struct RegistryAXExecutorProfile {
    std::string_view name;
    int maximumConcurrency;
    AXQualityOfService qualityOfService;
};

// The program's eight executors, one per kind of work, so slow title reads never delay an activation.
namespace RegistryAXExecutors {
inline constexpr RegistryAXExecutorProfile activation{"Vindrel.AXActivation", 2, AXQualityOfService::userInitiated};
inline constexpr RegistryAXExecutorProfile focus{"Vindrel.AXFocus", 2, AXQualityOfService::userInitiated};
inline constexpr RegistryAXExecutorProfile metadata{"Vindrel.AXMetadata", 2, AXQualityOfService::utility};
inline constexpr RegistryAXExecutorProfile livenessMetadata{"Vindrel.AXLivenessMetadata", 2,
                                                         AXQualityOfService::userInitiated};
inline constexpr RegistryAXExecutorProfile titles{"Vindrel.AXTitles", 2, AXQualityOfService::userInitiated};
inline constexpr RegistryAXExecutorProfile liveness{"Vindrel.AXLiveness", 2, AXQualityOfService::userInitiated};
inline constexpr RegistryAXExecutorProfile creationSubscriptions{"Vindrel.AXCreationSubscriptions", 2,
                                                              AXQualityOfService::utility};
inline constexpr RegistryAXExecutorProfile titleSubscriptions{"Vindrel.AXTitleSubscriptions", 2,
                                                           AXQualityOfService::utility};
inline constexpr RegistryAXExecutorProfile all[] = {activation, focus,    metadata,              livenessMetadata,
                                                 titles,     liveness, creationSubscriptions, titleSubscriptions};
}  // namespace RegistryAXExecutors

// Runs blocking calls into other applications off the main thread: one at a time and in order per process,
// side by side for different processes up to the concurrency limit, and lets the awaiting task give up at
// any moment (it then gets nothing at once; the work, if running, runs to its end and is discarded).
//
// In manual mode nothing runs until runReady(): it starts the runnable operations on the calling thread and
// completes each on the manual executor's clock after the virtual cost its work charged (SimulatedCallCost).
class RegistryBlockingAXExecutor {
public:
    enum class Mode { threads, manual };

    RegistryBlockingAXExecutor(std::string name, int maximumConcurrency, AXQualityOfService qualityOfService,
                               Mode mode = Mode::threads, MainExecutor* manualExecutor = nullptr);
    static std::unique_ptr<RegistryBlockingAXExecutor> make(const RegistryAXExecutorProfile& profile,
                                                            Mode mode = Mode::threads,
                                                            MainExecutor* manualExecutor = nullptr);
    // Joins the threads after the running work returns; operations never started are dropped.
    ~RegistryBlockingAXExecutor();
    RegistryBlockingAXExecutor(const RegistryBlockingAXExecutor&) = delete;
    RegistryBlockingAXExecutor& operator=(const RegistryBlockingAXExecutor&) = delete;

    // Awaited from a task: the work's value, or nothing when the work was skipped, when the cancellation
    // was set by the time it returned, or when the awaiting task was cancelled. `isCancelled` may be called
    // on any thread.
    template <class Work, class T = std::invoke_result_t<Work&, RegistryAXCancellation&>>
    detail::SuspendAwaitable<T> run(std::int32_t processIdentifier, Work work, std::function<bool()> isCancelled = {});

    const std::string& name() const { return name_; }
    int maximumConcurrency() const { return maximumConcurrency_; }
    AXQualityOfService qualityOfService() const { return qualityOfService_; }
    Mode mode() const { return mode_; }

    // Manual mode: ends hung work whose cancellation was requested, then starts every runnable operation
    // while a slot is free. Returns how many started or ended.
    std::size_t runReady();
    // Operations submitted and not finished (waiting or running).
    std::size_t unfinishedCount() const;
    std::size_t runningCount() const;
    // Whether the process still has a chain that new work would wait behind.
    bool hasChain(std::int32_t processIdentifier) const;

private:
    struct Operation {
        std::int32_t processIdentifier = 0;
        std::shared_ptr<Operation> dependency;
        bool finished = false;
        std::shared_ptr<RegistryAXCancellation> cancellation;
        // Checks, then runs the work; false when it skipped the work.
        std::function<bool()> begin;
        // The checks after the work, then the delivery.
        std::function<void()> end;
        // Delivers nothing when nothing was delivered yet, and lets the awaiting task go.
        std::function<void()> complete;
    };

    void submit(std::shared_ptr<Operation> operation);
    std::shared_ptr<Operation> takeRunnableLocked();
    void finishOperation(const std::shared_ptr<Operation>& operation);
    void startThreadsLocked();
    void threadLoop();
    static void logThrowingWork(const std::string& executorName);

    std::string name_;
    int maximumConcurrency_;
    AXQualityOfService qualityOfService_;
    Mode mode_;
    MainExecutor* manualExecutor_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::map<std::int32_t, std::shared_ptr<Operation>> lastOperationByPID_;
    std::list<std::shared_ptr<Operation>> waiting_;
    std::vector<std::shared_ptr<Operation>> hung_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

template <class Work, class T>
detail::SuspendAwaitable<T> RegistryBlockingAXExecutor::run(std::int32_t processIdentifier, Work work,
                                                            std::function<bool()> isCancelled) {
    using Token = detail::ResumeToken<T>;
    auto cancellation = std::make_shared<RegistryAXCancellation>(std::move(isCancelled));
    auto start = [this, processIdentifier, cancellation, work = std::move(work)](const std::shared_ptr<Token>& token) {
        struct State {
            std::optional<T> value;
        };
        auto state = std::make_shared<State>();
        auto operation = std::make_shared<Operation>();
        operation->processIdentifier = processIdentifier;
        operation->cancellation = cancellation;
        operation->begin = [cancellation, state, work, executorName = name_]() mutable {
            if (cancellation->isCancelled()) return false;
            try {
                state->value.emplace(work(*cancellation));
            } catch (...) {
                logThrowingWork(executorName);
            }
            return true;
        };
        // The operation owns the right to resume the awaiting task until its completion lets it go.
        auto resume = std::make_shared<std::shared_ptr<Token>>(token);
        operation->end = [cancellation, state, resume] {
            if (!*resume) return;
            if (cancellation->isCancelled() || !state->value) {
                (*resume)->complete(std::nullopt);
            } else {
                (*resume)->complete(std::move(state->value));
            }
        };
        operation->complete = [resume] {
            if (*resume) (*resume)->complete(std::nullopt);
            resume->reset();
        };
        submit(std::move(operation));
    };
    return detail::SuspendAwaitable<T>(std::move(start), true, std::nullopt, [cancellation] { cancellation->cancel(); });
}

}  // namespace vindrel
