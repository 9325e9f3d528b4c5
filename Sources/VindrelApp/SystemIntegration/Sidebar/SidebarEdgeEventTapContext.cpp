/*
 * Gathers pointer events under a lock until the consumer takes them as one summary. `signal`
 * updates the fields and then wakes the source; `consume` copies them out and resets them.
 */
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeEventTapContext.hpp"

#include <utility>

namespace vindrel {

SidebarEdgeEventTapContext::SidebarEdgeEventTapContext(std::shared_ptr<CoalescingSignal> source)
    : source_(std::move(source)) {}

void SidebarEdgeEventTapContext::signal(TimeInterval eventTime, bool isPressedEvent, std::uint32_t type) {
    {
        std::lock_guard guard(lock_);
        ++eventCount_;
        latestType_ = type;
        // Signals (5, true, 1) and (0, false, 2) are consumed as no time, pressed, count 2, type
        // 2.
        latestEventTime_ = eventTime > 0 ? std::optional<TimeInterval>(eventTime) : std::nullopt;
        hadPressedEvent_ = hadPressedEvent_ || isPressedEvent;
    }
    // Raised after the fields are written and the lock is released, so a woken consumer finds the
    // event already there.
    if (source_) source_->signal();
}

SidebarEdgeEventTapContext::Consumed SidebarEdgeEventTapContext::consume() {
    std::lock_guard guard(lock_);
    Consumed consumed{latestEventTime_, hadPressedEvent_, eventCount_, latestType_};
    latestEventTime_.reset();
    hadPressedEvent_ = false;
    eventCount_ = 0;
    return consumed;
}

}  // namespace vindrel
