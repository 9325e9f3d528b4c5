/*
 * Turns the session's lock and unlock notices into one callback without repeats. start registers
 * an observer for both notices; an observer only posts to the main executor, and the posted
 * closure calls deliver, which checks the generation and the last state before it calls the
 * handler. generation_ ties this together: stop moves it on, so closures queued under an earlier
 * start no longer match.
 */
#include "VindrelPlatform/Windowing/RegistryScreenLockMonitor.hpp"

#include <utility>

namespace vindrel {

std::shared_ptr<RegistryScreenLockMonitor> RegistryScreenLockMonitor::create(std::shared_ptr<SessionNotices> notices,
                                                                             std::shared_ptr<MainExecutor> executor) {
    return std::shared_ptr<RegistryScreenLockMonitor>(
        new RegistryScreenLockMonitor(std::move(notices), std::move(executor)));
}

RegistryScreenLockMonitor::RegistryScreenLockMonitor(std::shared_ptr<SessionNotices> notices,
                                                     std::shared_ptr<MainExecutor> executor)
    : notices_(std::move(notices)), executor_(std::move(executor)) {}

void RegistryScreenLockMonitor::start(std::function<void(bool)> onChange) {
    // Runs first, so that the generation captured below belongs to this start alone.
    stop();
    onChange_ = std::move(onChange);
    if (!notices_) return;
    const std::uint64_t registrationGeneration = generation_;
    // Weak references keep a registration from holding the monitor or the executor alive.
    const std::weak_ptr<RegistryScreenLockMonitor> weakSelf = weak_from_this();
    const std::weak_ptr<MainExecutor> weakExecutor = executor_;
    for (const auto& [notice, locked] : {std::pair{SessionNotice::screenLocked, true},
                                         std::pair{SessionNotice::screenUnlocked, false}}) {
        observers_.push_back(notices_->addObserver(notice, [weakSelf, weakExecutor, registrationGeneration, locked] {
            // Reported from a fresh turn of the main loop, where a stop in between is seen.
            const auto executor = weakExecutor.lock();
            if (!executor) return;
            executor->post([weakSelf, registrationGeneration, locked] {
                if (const auto self = weakSelf.lock()) self->deliver(registrationGeneration, locked);
            });
        }));
    }
}

void RegistryScreenLockMonitor::deliver(std::uint64_t registrationGeneration, bool locked) {
    if (generation_ != registrationGeneration) return;
    // An empty optional equals neither value, so the first notice after a start is reported even
    // when it is an unlock.
    if (isScreenLocked_ == locked) return;
    // Stored before the call, so a handler that asks isScreenLocked sees the new state.
    isScreenLocked_ = locked;
    if (onChange_) onChange_(locked);
}

void RegistryScreenLockMonitor::stop() {
    ++generation_;  // unsigned: wraps
    if (notices_)
        for (const ObservationToken token : observers_) notices_->removeObserver(token);
    observers_.clear();
    isScreenLocked_.reset();
}

}  // namespace vindrel
