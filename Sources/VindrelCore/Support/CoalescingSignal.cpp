/*
 * Posts one run for a burst of signals: signal() sets a pending flag and posts only if it was
 * clear, and run() clears it before calling the handler.
 */
#include "VindrelCore/Support/CoalescingSignal.hpp"

#include <utility>

namespace vindrel {

std::shared_ptr<CoalescingSignal> CoalescingSignal::create(MainExecutor& executor, std::function<void()> handler) {
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is what
    // makes weak_from_this() work in signal().
    return std::shared_ptr<CoalescingSignal>(new CoalescingSignal(executor, std::move(handler)));
}

CoalescingSignal::CoalescingSignal(MainExecutor& executor, std::function<void()> handler)
    : executor_(executor), handler_(std::move(handler)) {}

void CoalescingSignal::signal() {
    if (cancelled_.load(std::memory_order_acquire) || pending_.exchange(true, std::memory_order_acq_rel)) return;
    // Queued work holds a weak reference, so it does nothing once the last owner is gone.
    executor_.post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->run();
    });
}

void CoalescingSignal::cancel() { cancelled_.store(true, std::memory_order_release); }

void CoalescingSignal::run() {
    // Cleared first, so a signal that comes while the handler runs is never lost.
    pending_.store(false, std::memory_order_release);
    // cancel() may have come between the post and this run.
    if (cancelled_.load(std::memory_order_acquire) || !handler_) return;
    handler_();
}

}  // namespace vindrel
