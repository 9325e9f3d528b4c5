#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "VindrelCore/Support/Task.hpp"

namespace vindrel {

namespace detail {
template <class T>
class OneShotState {
public:
    void resolve(T value) {
        std::shared_ptr<ResumeToken<T>> waiter;
        {
            std::lock_guard lock(mutex_);
            if (done_) return;
            done_ = true;
            waiter = std::move(waiter_);
            if (!waiter) {
                value_ = std::move(value);
                return;
            }
        }
        waiter->complete(std::move(value));
    }
    void resolversGone() {
        std::shared_ptr<ResumeToken<T>> waiter;
        {
            std::lock_guard lock(mutex_);
            if (done_) return;
            done_ = true;
            waiter = std::move(waiter_);
        }
        if (waiter) waiter->complete(std::nullopt);
    }
    void attach(const std::shared_ptr<ResumeToken<T>>& token) {
        std::optional<T> ready;
        {
            std::lock_guard lock(mutex_);
            if (!done_) {
                waiter_ = token;
                return;
            }
            ready = std::move(value_);
        }
        token->complete(std::move(ready));
    }

private:
    std::mutex mutex_;
    bool done_ = false;
    std::optional<T> value_;
    std::shared_ptr<ResumeToken<T>> waiter_;
};

template <class T>
class OneShotResolverCore {
public:
    explicit OneShotResolverCore(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    ~OneShotResolverCore() { state_->resolversGone(); }
    OneShotResolverCore(const OneShotResolverCore&) = delete;
    OneShotResolverCore& operator=(const OneShotResolverCore&) = delete;
    OneShotState<T>& state() { return *state_; }

private:
    std::shared_ptr<OneShotState<T>> state_;
};
}  // namespace detail

// Delivers one result to the task awaiting the matching OneShot. Copies share one right to resolve; the
// first resolve wins (any thread). When the last copy goes unresolved, the awaiting task gets nothing.
template <class T>
class OneShotResolver {
public:
    explicit OneShotResolver(std::shared_ptr<detail::OneShotResolverCore<T>> core) : core_(std::move(core)) {}
    void resolve(T value) const { core_->state().resolve(std::move(value)); }

private:
    std::shared_ptr<detail::OneShotResolverCore<T>> core_;
};

// One result for one awaiting task. Awaiting gives the value, or nothing when every resolver is gone
// unresolved or the task is cancelled (unless the wait ignores cancellation).
template <class T>
class OneShot {
public:
    explicit OneShot(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}
    OneShot(OneShot&&) noexcept = default;
    OneShot& operator=(OneShot&&) noexcept = default;
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    OneShot ignoringCancellation() && {
        OneShot result(std::move(state_));
        result.ignoringCancellation_ = true;
        return result;
    }

    auto operator co_await() && {
        return detail::SuspendAwaitable<T>(
            [state = state_](const std::shared_ptr<detail::ResumeToken<T>>& token) { state->attach(token); },
            !ignoringCancellation_, std::nullopt);
    }

private:
    std::shared_ptr<detail::OneShotState<T>> state_;
    bool ignoringCancellation_ = false;
};

template <class T>
std::pair<OneShot<T>, OneShotResolver<T>> makeOneShot() {
    auto state = std::make_shared<detail::OneShotState<T>>();
    return {OneShot<T>(state), OneShotResolver<T>(std::make_shared<detail::OneShotResolverCore<T>>(state))};
}

}  // namespace vindrel
