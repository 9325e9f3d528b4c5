#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/CoalescingSignal.hpp"

namespace vindrel {

// What the pointer tap hands the edge watch between two main-thread turns: the newest event time, how many events
// came, whether a button was pressed among them and the last type. The tap's thread signals; the main thread
// consumes. The lock is held only for the few field updates.
class SidebarEdgeEventTapContext {
public:
    struct Consumed {
        std::optional<TimeInterval> time;
        bool hadPressedEvent = false;
        std::int64_t count = 0;
        std::uint32_t type = 0;

        bool operator==(const Consumed&) const = default;
    };

    explicit SidebarEdgeEventTapContext(std::shared_ptr<CoalescingSignal> source);

    // Any thread. A time of 0 or less is no time.
    void signal(TimeInterval eventTime, bool isPressedEvent, std::uint32_t type);
    // Takes what came since the last call; the type stays as it was.
    Consumed consume();

private:
    std::shared_ptr<CoalescingSignal> source_;
    std::mutex lock_;
    std::optional<TimeInterval> latestEventTime_;
    bool hadPressedEvent_ = false;
    std::int64_t eventCount_ = 0;
    std::uint32_t latestType_ = 0;
};

}  // namespace vindrel
