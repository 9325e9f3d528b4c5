#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"

namespace vindrel {

// The one first-in-first-out hand-off of shortcut presses and modifier releases from the keyboard
// threads to the main thread. Actions run on the main executor in the order their enqueue took the lock,
// one burst per posted drain, never two at once; an action may enqueue further actions.
class GlobalHotkeyInputDelivery : public std::enable_shared_from_this<GlobalHotkeyInputDelivery> {
public:
    using Action = std::function<void()>;

    // The executor must outlive the delivery.
    static std::shared_ptr<GlobalHotkeyInputDelivery> create(MainExecutor& executor);
    // The application's delivery, bound to its main executor at launch; none before that.
    static std::shared_ptr<GlobalHotkeyInputDelivery> shared();
    static void installShared(std::shared_ptr<GlobalHotkeyInputDelivery> delivery);

    GlobalHotkeyInputDelivery(const GlobalHotkeyInputDelivery&) = delete;
    GlobalHotkeyInputDelivery& operator=(const GlobalHotkeyInputDelivery&) = delete;

    // Any thread. Posts a drain only when none is scheduled, so a burst costs one drain.
    void enqueue(Action action);

    MainExecutor& executor() const { return executor_; }

private:
    explicit GlobalHotkeyInputDelivery(MainExecutor& executor) : executor_(executor) {}
    static void drain(const std::weak_ptr<GlobalHotkeyInputDelivery>& weakDelivery);
    // Moves the next action out under the lock; on an exhausted queue ends the drain in the same step.
    std::optional<Action> takeNext();

    MainExecutor& executor_;
    std::mutex lock_;
    // Taken slots are emptied, not removed, until the drain finds the queue exhausted.
    std::vector<Action> pending_;
    std::size_t head_ = 0;
    bool drainScheduled_ = false;
};

}  // namespace vindrel
