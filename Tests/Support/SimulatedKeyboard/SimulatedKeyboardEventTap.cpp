/*
 * Simulates keyboard taps in two parts: a backend that makes handles under scripted conditions,
 * and handles that pass events to their callback. An event either runs inline on the sender's
 * thread or is queued for whichever thread is in run(), which answers through a future. Validity,
 * enabling and stopping are separate states: invalidating a tap does not end its loop, and
 * stopping the loop does not disable the tap. Backend and handle have their own mutexes, and
 * neither is held while the callback runs.
 */
#include "Support/SimulatedKeyboard/SimulatedKeyboardEventTap.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>

namespace vindrel::test_support {

// The handle.

SimulatedKeyboardEventTapHandle::SimulatedKeyboardEventTapHandle(KeyboardTapCallback callback,
                                                                 std::shared_ptr<SimulatedKeyboardEventTap> owner)
    : callback_(std::move(callback)), owner_(owner), creatingThread_(std::this_thread::get_id()) {
    // If the name lookup fails, the recorded name stays empty.
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) == 0) creatingThreadName_ = name;
}

bool SimulatedKeyboardEventTapHandle::isValid() const {
    std::lock_guard guard(mutex_);
    return valid_;
}

bool SimulatedKeyboardEventTapHandle::isEnabled() const {
    std::lock_guard guard(mutex_);
    return enabled_;
}

void SimulatedKeyboardEventTapHandle::setEnabled(bool enabled) {
    // The handle refers to its backend weakly because the backend keeps its handles in a list, and
    // a strong reference would form a cycle. Once the backend is gone, nothing refuses enabling.
    // The backend is asked before the handle's mutex is taken, so the two locks are not nested.
    auto owner = owner_.lock();
    const bool refused = enabled && owner && owner->isEnableRefused();
    {
        std::lock_guard guard(mutex_);
        // A refused request also turns off a tap that was already enabled, and an invalid tap
        // stays disabled whatever is asked.
        enabled_ = valid_ && enabled && !refused;
    }
}

void SimulatedKeyboardEventTapHandle::run() {
    std::unique_lock guard(mutex_);
    running_ = true;
    while (true) {
        // The condition is tested before sleeping, so a stop() made before run() ends the loop at
        // once. Nothing resets stopped_, so a stopped handle cannot run again.
        changed_.wait(guard, [&] { return stopped_ || !queue_.empty(); });
        if (stopped_) break;
        Pending pending = std::move(queue_.front());
        queue_.pop_front();
        // The callback runs unlocked so that it can call stop(), setEnabled() or invalidate() on
        // this same handle, and so that other threads can queue events meanwhile.
        guard.unlock();
        auto answer = deliver(pending.event, false);
        // An event that reached an invalid or disabled tap has no answer of its own and resolves
        // as false.
        pending.answer.set_value(answer.value_or(false));
        guard.lock();
    }
    // Stopping takes priority over queued events. Those left over are answered false here, so that
    // no sender waits forever on its future.
    for (auto& pending : queue_) pending.answer.set_value(false);
    queue_.clear();
    running_ = false;
}

void SimulatedKeyboardEventTapHandle::stop() {
    {
        std::lock_guard guard(mutex_);
        // The flag changes under the mutex so that run() cannot miss the wake-up between testing
        // its condition and going to sleep.
        stopped_ = true;
    }
    changed_.notify_all();
}

void SimulatedKeyboardEventTapHandle::invalidate() {
    {
        std::lock_guard guard(mutex_);
        valid_ = false;
        enabled_ = false;
    }
}

void SimulatedKeyboardEventTapHandle::loseTap() { invalidate(); }

bool SimulatedKeyboardEventTapHandle::disableBy(KeyboardTapEventType notice, double time) {
    {
        std::lock_guard guard(mutex_);
        enabled_ = false;
    }
    // Passing true lets the notice through although delivery was just switched off; an invalid tap
    // still gets nothing and the result is false. The callback runs inline, so it may enable the
    // tap again before this returns.
    return deliver({notice, 0, 0, time}, true).value_or(false);
}

std::optional<bool> SimulatedKeyboardEventTapHandle::send(const KeyboardTapEvent& event) { return deliver(event, false); }

std::future<bool> SimulatedKeyboardEventTapHandle::sendOnTapThread(const KeyboardTapEvent& event) {
    Pending pending{event, {}};
    auto answer = pending.answer.get_future();
    {
        std::lock_guard guard(mutex_);
        // After a stop the loop may already have emptied its queue, so the answer is given here.
        // Before run() starts, events simply wait in the queue.
        if (stopped_) {
            pending.answer.set_value(false);
            return answer;
        }
        queue_.push_back(std::move(pending));
    }
    changed_.notify_all();
    return answer;
}

std::optional<bool> SimulatedKeyboardEventTapHandle::deliver(const KeyboardTapEvent& event, bool evenWhenDisabled) {
    {
        std::lock_guard guard(mutex_);
        if (!valid_ || (!enabled_ && !evenWhenDisabled)) return std::nullopt;
    }
    return callback_(event);
}

bool SimulatedKeyboardEventTapHandle::isRunning() const {
    std::lock_guard guard(mutex_);
    return running_;
}

bool SimulatedKeyboardEventTapHandle::isStopped() const {
    std::lock_guard guard(mutex_);
    return stopped_;
}

// The backend.

std::shared_ptr<KeyboardEventTapHandle> SimulatedKeyboardEventTap::create(KeyboardTapCallback callback) {
    {
        std::unique_lock guard(mutex_);
        ++createCalls_;
        // The counter goes up before the wait, which releases the mutex, so a test can poll
        // creationsWaiting() to learn that a thread is held here.
        ++creationsWaiting_;
        creationReleased_.wait(guard, [&] { return !holdingCreations_; });
        --creationsWaiting_;
        // Failures are consumed after any hold ends: with failCreations(2), the next two creations
        // return null and the third succeeds. Failed ones still count in createCalls().
        if (failures_ > 0) {
            --failures_;
            return nullptr;
        }
    }
    // shared_from_this() needs the backend to be owned by a shared_ptr, which the static create()
    // provides. The handle records the calling thread as its creator.
    auto handle = std::make_shared<SimulatedKeyboardEventTapHandle>(std::move(callback), shared_from_this());
    std::lock_guard guard(mutex_);
    handles_.push_back(handle);
    return handle;
}

void SimulatedKeyboardEventTap::setCapture(KeyboardCaptureRequest request) {
    std::lock_guard guard(mutex_);
    // Only the latest request is kept; the counter shows how many were made, even when they were
    // equal.
    capture_ = std::move(request);
    ++captureUpdates_;
}

bool SimulatedKeyboardEventTap::isHotKeyRefused(KeyboardHotKeyCombination combination) {
    std::lock_guard guard(mutex_);
    return std::find(refused_.begin(), refused_.end(), combination) != refused_.end();
}

std::uint64_t SimulatedKeyboardEventTap::sessionModifierFlags() {
    std::lock_guard guard(mutex_);
    return sessionFlags_;
}

bool SimulatedKeyboardEventTap::isSecureInputActive() {
    std::lock_guard guard(mutex_);
    return secureInput_;
}

bool SimulatedKeyboardEventTap::canCreateKeyboardCaptureTap() {
    std::lock_guard guard(mutex_);
    ++probeCalls_;
    return probeSucceeds_;
}

void SimulatedKeyboardEventTap::failCreations(int count) {
    std::lock_guard guard(mutex_);
    // The count replaces any failures still pending rather than adding to them.
    failures_ = count;
}

void SimulatedKeyboardEventTap::setEnableRefused(bool refused) {
    std::lock_guard guard(mutex_);
    enableRefused_ = refused;
}

bool SimulatedKeyboardEventTap::isEnableRefused() const {
    std::lock_guard guard(mutex_);
    return enableRefused_;
}

void SimulatedKeyboardEventTap::setSecureInputActive(bool active) {
    std::lock_guard guard(mutex_);
    secureInput_ = active;
}

void SimulatedKeyboardEventTap::setSessionModifierFlags(std::uint64_t flags) {
    std::lock_guard guard(mutex_);
    sessionFlags_ = flags;
}

void SimulatedKeyboardEventTap::setRefused(std::vector<KeyboardHotKeyCombination> combinations) {
    std::lock_guard guard(mutex_);
    refused_ = std::move(combinations);
}

void SimulatedKeyboardEventTap::setProbeSucceeds(bool succeeds) {
    std::lock_guard guard(mutex_);
    probeSucceeds_ = succeeds;
}

void SimulatedKeyboardEventTap::holdCreations() {
    std::lock_guard guard(mutex_);
    holdingCreations_ = true;
}

void SimulatedKeyboardEventTap::releaseCreations() {
    {
        std::lock_guard guard(mutex_);
        holdingCreations_ = false;
    }
    creationReleased_.notify_all();
}

int SimulatedKeyboardEventTap::createCalls() const {
    std::lock_guard guard(mutex_);
    return createCalls_;
}

int SimulatedKeyboardEventTap::probeCalls() const {
    std::lock_guard guard(mutex_);
    return probeCalls_;
}

std::vector<std::shared_ptr<SimulatedKeyboardEventTapHandle>> SimulatedKeyboardEventTap::handles() const {
    std::lock_guard guard(mutex_);
    return handles_;
}

std::shared_ptr<SimulatedKeyboardEventTapHandle> SimulatedKeyboardEventTap::liveHandle() const {
    // Working on a copy means the handles' own mutexes are taken after the backend's is released.
    // The list is in creation order, so the search runs backwards to find the newest.
    auto all = handles();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isValid() && !(*it)->isStopped()) return *it;
    return nullptr;
}

KeyboardCaptureRequest SimulatedKeyboardEventTap::capture() const {
    std::lock_guard guard(mutex_);
    return capture_;
}

int SimulatedKeyboardEventTap::captureUpdates() const {
    std::lock_guard guard(mutex_);
    return captureUpdates_;
}

int SimulatedKeyboardEventTap::creationsWaiting() const {
    std::lock_guard guard(mutex_);
    return creationsWaiting_;
}

bool SimulatedKeyboardEventTap::waitUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // The predicate is tested before the deadline, so one that already holds succeeds even with a
    // timeout of zero.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vindrel::test_support
