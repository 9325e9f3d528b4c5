#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include "VindrelPlatform/Windowing/WindowServerEvent.hpp"

namespace vindrel {

// Window-server events that arrive before the first inventory is installed, newest 256 kept. What the
// trimmed ones meant is not lost: a trimmed event other than a focus change still asks for an inventory,
// and a trimmed desktop event still starts a desktop transition.
struct WindowServerStartupEventBuffer {
    static constexpr std::size_t capacity = 256;

    struct Replay {
        // Oldest first.
        std::vector<WindowServerEvent> focusEvents;
        bool sawDesktopChange = false;
        bool needsInventory = false;
        bool operator==(const Replay&) const = default;
    };

    // Arrival order.
    std::deque<WindowServerEvent> events;
    // Sticky until the drain: what trimmed events asked for.
    bool trimmedNonFocusEvent = false;
    bool trimmedDesktopEvent = false;

    bool operator==(const WindowServerStartupEventBuffer&) const = default;

    void append(const WindowServerEvent& event);
    // Takes everything, oldest arrival first (by uptime), leaving out what `skipping` names.
    Replay drain(const std::function<bool(const WindowServerEvent&)>& skipping);

    static bool isDesktopKind(WindowServerEvent::Kind kind);
};

}  // namespace vindrel
