/*
 * Starts, suspends and ends spawned tasks. A start is posted as a job holding a StartToken, which
 * resumes the root frame; later resumptions come from ResumeTokens that sleeps and yields hand to
 * the executor. While a frame runs, a thread-local pointer names its context, which is how
 * currentStopToken finds the cancellation. An outcome leaves pending once, under the context's
 * mutex, and later attempts to end the task change nothing.
 */
#include "VindrelCore/Support/Task.hpp"

#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {
namespace detail {

namespace {
thread_local TaskContext* currentContext = nullptr;

const Logger& taskLogger() {
    static const Logger logger("Tasks");
    return logger;
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

// The right to start a spawned task; dropped without running, it ends the task.
class StartToken {
public:
    StartToken(std::shared_ptr<TaskContext> context, std::coroutine_handle<> root)
        : context_(std::move(context)), root_(root) {}
    // Runs when the last copy of the posted job goes away; if the job never ran, this destroys the
    // frames that were waiting to start.
    ~StartToken() {
        if (!started_) context_->end(TaskOutcome::abandoned);
    }
    StartToken(const StartToken&) = delete;
    StartToken& operator=(const StartToken&) = delete;

    void start() {
        // Set before resuming: the body may only suspend here, and the destructor must not then
        // end a task that is still pending.
        started_ = true;
        if (context_->ownerGone()) {
            context_->end(TaskOutcome::ownerGone);
            return;
        }
        CurrentTaskContextScope scope(context_.get());
        root_.resume();
    }

private:
    std::shared_ptr<TaskContext> context_;
    std::coroutine_handle<> root_;
    bool started_ = false;
};
}  // namespace

TaskContext* currentTaskContext() { return currentContext; }

CurrentTaskContextScope::CurrentTaskContextScope(TaskContext* context) : previous_(currentContext) {
    currentContext = context;
}
CurrentTaskContextScope::~CurrentTaskContextScope() { currentContext = previous_; }

void TaskContext::rootFinished(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        // The frame destroys itself right after this call, so a later end() must find no handle to
        // destroy twice.
        root_ = {};
        if (outcome_ != TaskOutcome::pending) return;
        outcome_ = error ? TaskOutcome::failed : TaskOutcome::completed;
        error_ = error;
    }
    if (error) taskLogger().error("Task " + label_ + " ended with an exception: " + describe(error));
}

void TaskContext::end(TaskOutcome why) {
    std::coroutine_handle<> root;
    {
        std::lock_guard lock(mutex_);
        if (outcome_ != TaskOutcome::pending) return;
        outcome_ = why;
        // Taken under the lock but destroyed after it: destructors in the frames may drop a token
        // that calls end() again, which would deadlock on the held mutex.
        root = std::exchange(root_, {});
    }
    // Destroying the root destroys the frames of the children it awaits.
    if (root) root.destroy();
}

void postTaskStart(const std::shared_ptr<TaskContext>& context, std::coroutine_handle<> root) {
    auto token = std::make_shared<StartToken>(context, root);
    context->executor().post([token] { token->start(); });
}

}  // namespace detail

std::stop_token currentStopToken() {
    auto* context = detail::currentTaskContext();
    return context ? context->stopToken() : std::stop_token{};
}

namespace {
bool sleptFully(detail::ResumeToken<bool>::Slot&& slot) { return slot.value.value_or(false); }
}  // namespace

detail::SuspendAwaitable<bool, bool> sleepFor(TimeInterval seconds) {
    // Shared by the start and cancel closures. If the task is already cancelled, cancel runs first
    // on this empty work, and start then sees a claimed token and schedules nothing.
    auto scheduled = std::make_shared<ScheduledWork>();
    return detail::SuspendAwaitable<bool, bool>(
        [seconds, scheduled](const std::shared_ptr<detail::ResumeToken<bool>>& token) {
            if (token->isClaimed()) return;
            auto& executor = token->context()->executor();
            auto wake = [token] { token->completeOnExecutor(true); };
            // Not "> 0" is also true of NaN, which then resumes as soon as possible.
            if (!(seconds > 0)) {
                executor.post(std::move(wake));
            } else {
                *scheduled = executor.schedule(seconds, std::move(wake));
            }
        },
        true, false, [scheduled] { scheduled->cancel(); }, &sleptFully);
}

detail::SuspendAwaitable<bool, bool> yieldNow() {
    // Cancellation does not shorten this wait, and the result is true even in a cancelled task.
    return detail::SuspendAwaitable<bool, bool>(
        [](const std::shared_ptr<detail::ResumeToken<bool>>& token) {
            token->context()->executor().post([token] { token->completeOnExecutor(true); });
        },
        false, std::nullopt, {}, &sleptFully);
}

}  // namespace vindrel
