/*
 * Hands out pointer taps that deliver events inline until disabled or invalidated.
 */
#include "Support/SimulatedSystem/SimulatedPointerEventSource.hpp"

namespace vindrel::test_support {

void SimulatedPointerEventTap::invalidate() {
    std::lock_guard guard(mutex_);
    invalidated_.store(true);
    enabled_.store(false);
    callback_ = nullptr;
}

bool SimulatedPointerEventTap::send(std::uint32_t type, double time) {
    // The mutex stays held during the callback, so invalidate() on another thread waits for it to
    // finish. The callback must not call send() or invalidate() on its own tap.
    std::lock_guard guard(mutex_);
    if (!enabled_.load() || !callback_) return false;
    callback_(time, type);
    return true;
}

std::shared_ptr<PointerEventTap> SimulatedPointerEventSource::createTap(PointerEventCallback callback) {
    if (refusesTaps_) return nullptr;
    ++createdCount_;
    lastTap_ = std::make_shared<SimulatedPointerEventTap>(std::move(callback));
    return lastTap_;
}

}  // namespace vindrel::test_support
