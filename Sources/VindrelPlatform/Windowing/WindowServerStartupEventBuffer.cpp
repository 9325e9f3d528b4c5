/*
 * Queues window-server events and, when drained, reduces them to focus events to replay and two
 * flags that ask for an inventory and a desktop transition. Appending past the capacity drops the
 * oldest entry but first records its effect in sticky flags. Draining starts from those flags,
 * adds what the remaining events ask for, and leaves the buffer empty for reuse.
 */
#include "VindrelPlatform/Windowing/WindowServerStartupEventBuffer.hpp"

#include <algorithm>

namespace vindrel {

bool WindowServerStartupEventBuffer::isDesktopKind(WindowServerEvent::Kind kind) {
    using K = WindowServerEvent::Kind;
    return kind == K::windowAddedToSpace || kind == K::windowRemovedFromSpace || kind == K::spaceCurrentChanged ||
           kind == K::activeSpaceChanged;
}

void WindowServerStartupEventBuffer::append(const WindowServerEvent& event) {
    events.push_back(event);
    while (events.size() > capacity) {
        const WindowServerEvent& oldest = events.front();
        if (oldest.kind != WindowServerEvent::Kind::windowFocused) trimmedNonFocusEvent = true;
        if (isDesktopKind(oldest.kind)) trimmedDesktopEvent = true;
        events.pop_front();
    }
}

WindowServerStartupEventBuffer::Replay WindowServerStartupEventBuffer::drain(
    const std::function<bool(const WindowServerEvent&)>& skipping) {
    std::vector<WindowServerEvent> taken(std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    Replay replay;
    replay.needsInventory = trimmedNonFocusEvent;
    replay.sawDesktopChange = trimmedDesktopEvent;
    events.clear();
    trimmedNonFocusEvent = false;
    trimmedDesktopEvent = false;
    // Stable, so events with equal uptimes keep their arrival order.
    std::stable_sort(taken.begin(), taken.end(), [](const WindowServerEvent& a, const WindowServerEvent& b) {
        return a.arrivedAtUptime < b.arrivedAtUptime;
    });
    for (auto& event : taken) {
        // A skipped event sets no flag either, while flags left by trimmed events stand whatever
        // `skipping` says; an empty `skipping` keeps everything.
        if (skipping && skipping(event)) continue;
        if (isDesktopKind(event.kind)) replay.sawDesktopChange = true;
        if (event.kind == WindowServerEvent::Kind::windowFocused) {
            replay.focusEvents.push_back(std::move(event));
        } else {
            replay.needsInventory = true;
        }
    }
    return replay;
}

}  // namespace vindrel
