#pragma once

// Coroutine tasks for multi-step asynchronous work on the main executor.
//
// A `Task<T>` is lazy and move-only; it runs when it is spawned on a main executor or awaited by another
// task, and it only ever resumes on that executor's thread. A spawned task owns a stop source shared by the
// children it awaits. Whatever will resume a suspended task (scheduled work, a worker job, resolvers, an
// executor operation) owns it: if that is dropped without resuming, the whole chain of frames is destroyed.
//
// Rules that keep coroutines safe on g++ 12: a coroutine is a free or static function whose parameters are
// values (copies, shared_ptr, weak_ptr), never references, views or `this`; no capturing lambda is a
// coroutine; `co_await` appears only as `co_await x;`, `auto r = co_await x;` or `r = co_await x;`.

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"

namespace vindrel {

template <class T>
class Task;

enum class TaskOutcome {
    pending,    // not finished yet
    completed,  // the body returned
    failed,     // an exception escaped the body
    ownerGone,  // the owner was gone at start or at a resumption; the rest of the body never ran
    abandoned,  // what would have resumed it was dropped; its frames were destroyed
};

struct SpawnOptions {
    // The object the task works for. Leave empty for a task that works for nobody in particular.
    std::optional<std::weak_ptr<const void>> owner;
    std::string label;
};

namespace detail {

// What a spawned task and its awaited children share.
class TaskContext {
public:
    TaskContext(MainExecutor& executor, SpawnOptions options)
        : executor_(executor), owner_(std::move(options.owner)), label_(std::move(options.label)) {}
    virtual ~TaskContext() = default;
    TaskContext(const TaskContext&) = delete;
    TaskContext& operator=(const TaskContext&) = delete;

    MainExecutor& executor() const { return executor_; }
    std::stop_token stopToken() const { return stopSource_.get_token(); }
    void requestStop() { stopSource_.request_stop(); }
    const std::string& label() const { return label_; }
    bool ownerGone() const { return owner_.has_value() && owner_->expired(); }

    TaskOutcome outcome() const {
        std::lock_guard lock(mutex_);
        return outcome_;
    }
    std::exception_ptr error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }

    void setRoot(std::coroutine_handle<> root) { root_ = root; }
    // The root frame finished; it destroys itself right after.
    void rootFinished(std::exception_ptr error);
    // Ends the task at once, destroying every frame, when it has not finished yet (main thread, or teardown).
    void end(TaskOutcome why);

protected:
    mutable std::mutex mutex_;

private:
    MainExecutor& executor_;
    std::optional<std::weak_ptr<const void>> owner_;
    std::string label_;
    std::stop_source stopSource_;
    std::coroutine_handle<> root_;
    TaskOutcome outcome_ = TaskOutcome::pending;
    std::exception_ptr error_;
};

template <class T>
using TaskValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
class TypedTaskContext final : public TaskContext {
public:
    using TaskContext::TaskContext;
    void setValue(TaskValue<T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    std::optional<TaskValue<T>> value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    std::optional<TaskValue<T>> value_;
};

// The task context of the code running on this thread right now (empty outside a task).
TaskContext* currentTaskContext();
class CurrentTaskContextScope {
public:
    explicit CurrentTaskContextScope(TaskContext* context);
    ~CurrentTaskContextScope();
    CurrentTaskContextScope(const CurrentTaskContextScope&) = delete;
    CurrentTaskContextScope& operator=(const CurrentTaskContextScope&) = delete;

private:
    TaskContext* previous_;
};

class TaskPromiseBase {
public:
    std::shared_ptr<TaskContext> context;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

// The one right to resume a suspended coroutine. Every party that could resume it holds the token; the
// first to complete it wins and the resumption is posted to the main executor. A token dropped by all
// without a resumption ends the task, destroying its frames.
template <class R>
class ResumeToken final : public std::enable_shared_from_this<ResumeToken<R>> {
public:
    struct Slot {
        std::optional<R> value;
        std::exception_ptr error;
    };

    ResumeToken(std::shared_ptr<TaskContext> context, std::coroutine_handle<> leaf, Slot* slot)
        : context_(std::move(context)), leaf_(leaf), slot_(slot) {}
    ~ResumeToken() {
        if (!resumed_) context_->end(TaskOutcome::abandoned);
    }
    ResumeToken(const ResumeToken&) = delete;
    ResumeToken& operator=(const ResumeToken&) = delete;

    bool isClaimed() const { return claimed_.load(std::memory_order_acquire); }

    // Any thread. Returns false when another party resumed first.
    bool complete(std::optional<R> value, std::exception_ptr error = nullptr) {
        if (claimed_.exchange(true, std::memory_order_acq_rel)) return false;
        value_ = std::move(value);
        error_ = std::move(error);
        context_->executor().post([self = this->shared_from_this()] { self->resume(); });
        return true;
    }

    // Only from work the main executor is running: resumes right here instead of posting once more.
    bool completeOnExecutor(std::optional<R> value) {
        if (claimed_.exchange(true, std::memory_order_acq_rel)) return false;
        value_ = std::move(value);
        resume();
        return true;
    }

    const std::shared_ptr<TaskContext>& context() const { return context_; }

private:
    void resume() {
        resumed_ = true;
        if (context_->ownerGone()) {
            context_->end(TaskOutcome::ownerGone);
            return;
        }
        slot_->value = std::move(value_);
        slot_->error = std::move(error_);
        CurrentTaskContextScope scope(context_.get());
        leaf_.resume();
    }

    std::shared_ptr<TaskContext> context_;
    std::coroutine_handle<> leaf_;
    Slot* slot_;
    std::atomic<bool> claimed_{false};
    bool resumed_ = false;
    std::optional<R> value_;
    std::exception_ptr error_;
};

// An awaitable that suspends the task until a resumer completes its token. `start` hands the token to the
// resumer; `onCancel` (any thread) runs when the task's cancellation ends the wait; `cancelValue` is what the
// wait then gives. A non-cancellable wait ignores the task's cancellation. `finish` turns what arrived into
// the awaited value (rethrowing an error that was delivered).
template <class R, class Out = std::optional<R>>
class SuspendAwaitable {
public:
    using Token = ResumeToken<R>;
    using Slot = typename Token::Slot;
    using Start = std::function<void(const std::shared_ptr<Token>&)>;
    using Finish = Out (*)(Slot&&);

    static Out passThrough(Slot&& slot) {
        if (slot.error) std::rethrow_exception(slot.error);
        if constexpr (std::is_same_v<Out, std::optional<R>>) {
            return std::move(slot.value);
        } else {
            return Out(std::move(*slot.value));
        }
    }

    SuspendAwaitable(Start start, bool cancellable, std::optional<R> cancelValue, std::function<void()> onCancel = {},
                     Finish finish = &passThrough)
        : start_(std::move(start)),
          cancellable_(cancellable),
          cancelValue_(std::move(cancelValue)),
          onCancel_(std::move(onCancel)),
          finish_(finish) {}
    SuspendAwaitable(SuspendAwaitable&&) = default;

    bool await_ready() const noexcept { return false; }

    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        auto context = handle.promise().context;
        auto token = std::make_shared<Token>(context, handle, &slot_);
        std::weak_ptr<Token> weakToken = token;
        const bool alreadyCancelled = cancellable_ && context->stopToken().stop_requested();
        if (alreadyCancelled) {
            if (onCancel_) onCancel_();
            token->complete(cancelValue_);
        }
        start_(token);
        if (!cancellable_ || alreadyCancelled) return;
        stopCallback_.emplace(context->stopToken(), StopHandler{weakToken, onCancel_, cancelValue_});
    }

    Out await_resume() {
        stopCallback_.reset();
        return finish_(std::move(slot_));
    }

private:
    struct StopHandler {
        std::weak_ptr<Token> token;
        std::function<void()> onCancel;
        std::optional<R> cancelValue;
        void operator()() {
            auto strong = token.lock();
            if (!strong || strong->isClaimed()) return;
            if (onCancel) onCancel();
            strong->complete(cancelValue);
        }
    };

    Start start_;
    bool cancellable_;
    std::optional<R> cancelValue_;
    std::function<void()> onCancel_;
    Finish finish_;
    Slot slot_;
    std::optional<std::stop_callback<StopHandler>> stopCallback_;
};

template <class Promise>
struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
        auto& promise = handle.promise();
        if (promise.continuation) return promise.continuation;
        // The root of a spawned task: report, then let the frame go.
        auto context = promise.context;
        promise.publish(static_cast<TypedTaskContext<typename Promise::ValueType>&>(*context));
        context->rootFinished(promise.error);
        handle.destroy();
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T>
class TaskPromise : public TaskPromiseBase {
public:
    using ValueType = T;
    Task<T> get_return_object() noexcept;
    FinalAwaiter<TaskPromise> final_suspend() noexcept { return {}; }
    template <class U>
    void return_value(U&& value) {
        result.emplace(std::forward<U>(value));
    }
    void publish(TypedTaskContext<T>& target) {
        if (result) target.setValue(std::move(*result));
    }
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
    std::optional<T> result;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    using ValueType = void;
    Task<void> get_return_object() noexcept;
    FinalAwaiter<TaskPromise> final_suspend() noexcept { return {}; }
    void return_void() noexcept { finished = true; }
    void publish(TypedTaskContext<void>& target) {
        if (finished) target.setValue(std::monostate{});
    }
    void take() {
        if (error) std::rethrow_exception(error);
    }
    bool finished = false;
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task() = default;
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool isValid() const { return static_cast<bool>(handle_); }

    // Awaiting a child starts it on the parent's thread; it shares the parent's cancellation.
    class Awaiter {
    public:
        explicit Awaiter(std::coroutine_handle<promise_type> child) : child_(child) {}
        bool await_ready() const noexcept { return !child_; }
        template <class ParentPromise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<ParentPromise> parent) noexcept {
            child_.promise().context = parent.promise().context;
            child_.promise().continuation = parent;
            return child_;
        }
        T await_resume() { return child_.promise().take(); }

    private:
        std::coroutine_handle<promise_type> child_;
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

    // Hands the frame over (spawn); the caller owns it from then on.
    std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

// What the spawner keeps of a running task. Dropping it cancels nothing.
template <class T>
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TypedTaskContext<T>> context) : context_(std::move(context)) {}

    // Requests cancellation: waits in the task (and its awaited children) end early. Any thread.
    void cancel() const {
        if (context_) context_->requestStop();
    }
    bool isValid() const { return static_cast<bool>(context_); }
    TaskOutcome outcome() const { return context_ ? context_->outcome() : TaskOutcome::abandoned; }
    bool isFinished() const { return outcome() != TaskOutcome::pending; }
    bool isCancellationRequested() const { return context_ && context_->stopToken().stop_requested(); }
    // The body's value once it completed (std::monostate for a task without one).
    std::optional<detail::TaskValue<T>> value() const { return context_ ? context_->value() : std::nullopt; }
    std::exception_ptr error() const { return context_ ? context_->error() : nullptr; }
    std::stop_token stopToken() const { return context_ ? context_->stopToken() : std::stop_token{}; }

private:
    std::shared_ptr<detail::TypedTaskContext<T>> context_;
};

namespace detail {
void postTaskStart(const std::shared_ptr<TaskContext>& context, std::coroutine_handle<> root);
}

// Starts the task on the executor; its body first runs from a posted job, never inline.
template <class T>
TaskHandle<T> spawn(MainExecutor& executor, Task<T> task, SpawnOptions options = {}) {
    auto context = std::make_shared<detail::TypedTaskContext<T>>(executor, std::move(options));
    auto handle = task.release();
    if (!handle) {
        context->end(TaskOutcome::abandoned);
        return TaskHandle<T>(context);
    }
    handle.promise().context = context;
    context->setRoot(handle);
    detail::postTaskStart(context, handle);
    return TaskHandle<T>(context);
}

// The running task's cancellation (an empty token outside a task).
std::stop_token currentStopToken();

// Resumes after `seconds` on the executor's clock with true, or at once with false when the task is cancelled
// (already or while it sleeps). Zero, negative or NaN still resumes through the executor's queue.
detail::SuspendAwaitable<bool, bool> sleepFor(TimeInterval seconds);

// Resumes after the work already posted to the executor.
detail::SuspendAwaitable<bool, bool> yieldNow();

}  // namespace vindrel
