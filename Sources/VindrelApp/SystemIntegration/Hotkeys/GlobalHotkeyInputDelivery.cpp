/*
 * Appends actions under one lock, and the first append of a burst posts a drain that takes and
 * runs them one at a time until none is left. Both sides share drainScheduled_: enqueue sets it,
 * and takeNext clears it in the same locked step that finds the queue exhausted, so no queued
 * action is left without a drain.
 */
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"

#include "VindrelCore/Support/SharedInstance.hpp"

namespace vindrel {
namespace {

SharedInstance<GlobalHotkeyInputDelivery>& sharedInstance() {
    static SharedInstance<GlobalHotkeyInputDelivery> instance;
    return instance;
}

}  // namespace

std::shared_ptr<GlobalHotkeyInputDelivery> GlobalHotkeyInputDelivery::create(MainExecutor& executor) {
    return std::shared_ptr<GlobalHotkeyInputDelivery>(new GlobalHotkeyInputDelivery(executor));
}

std::shared_ptr<GlobalHotkeyInputDelivery> GlobalHotkeyInputDelivery::shared() { return sharedInstance().get(); }

void GlobalHotkeyInputDelivery::installShared(std::shared_ptr<GlobalHotkeyInputDelivery> delivery) {
    sharedInstance().install(std::move(delivery));
}

void GlobalHotkeyInputDelivery::enqueue(Action action) {
    bool wasScheduled = false;
    {
        std::lock_guard guard(lock_);
        pending_.push_back(std::move(action));
        wasScheduled = drainScheduled_;
        drainScheduled_ = true;
    }
    // A drain already posted or running will reach this action, since it ends by finding the queue
    // exhausted under the same lock.
    if (wasScheduled) return;
    executor_.post([weakDelivery = weak_from_this()] { drain(weakDelivery); });
}

void GlobalHotkeyInputDelivery::drain(const std::weak_ptr<GlobalHotkeyInputDelivery>& weakDelivery) {
    auto delivery = weakDelivery.lock();
    if (!delivery) return;
    while (auto action = delivery->takeNext()) {
        if (*action) (*action)();
    }
}

std::optional<GlobalHotkeyInputDelivery::Action> GlobalHotkeyInputDelivery::takeNext() {
    std::lock_guard guard(lock_);
    if (head_ < pending_.size()) {
        // Moving out empties the slot, so the action's captures go as soon as it has run.
        Action action = std::move(pending_[head_]);
        // A moved-from std::function holds an unspecified value, so the slot is set to empty
        // explicitly.
        pending_[head_] = nullptr;
        ++head_;
        return action;
    }
    pending_.clear();
    head_ = 0;
    drainScheduled_ = false;
    return std::nullopt;
}

}  // namespace vindrel
