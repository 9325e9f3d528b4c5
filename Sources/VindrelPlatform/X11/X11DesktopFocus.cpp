#include "VindrelPlatform/X11/X11Desktop.hpp"

namespace vindrel::x11 {

// Focus waiting: the active window and the focused client as the latest events state them, and the threads that
// wait for a window to hold both. The event thread publishes them before the rest of a batch is handled.

X11Desktop::FocusFacts X11Desktop::focusFacts() const {
    std::lock_guard lock(mutex_);
    return focus_;
}

bool X11Desktop::waitForFocus(xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return focusChanged_.wait_until(lock, deadline, [&] { return focus_.active == window && focus_.focused == window; });
}

void X11Desktop::publishFocus(std::optional<xcb_window_t> active, std::optional<xcb_window_t> focused) {
    {
        std::lock_guard lock(mutex_);
        if (active) focus_.active = *active;
        if (focused) focus_.focused = *focused;
    }
    focusChanged_.notify_all();
}

void X11Desktop::focusEvent(xcb_window_t window, bool in, std::uint8_t detail, std::uint8_t mode) {
    // Pointer focus follows the pointer, not the keyboard; a grab's own focus events move nothing, and
    // focus moving into a child stays within the client.
    if (detail == XCB_NOTIFY_DETAIL_POINTER || detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
        detail == XCB_NOTIFY_DETAIL_NONE) {
        return;
    }
    if (mode == XCB_NOTIFY_MODE_GRAB || (!in && mode == XCB_NOTIFY_MODE_UNGRAB)) return;
    if (in) {
        publishFocus(std::nullopt, window);
        return;
    }
    if (detail == XCB_NOTIFY_DETAIL_INFERIOR) return;
    bool left = false;
    {
        std::lock_guard lock(mutex_);
        left = focus_.focused == window;
    }
    if (left) publishFocus(std::nullopt, XCB_NONE);
}

void X11Desktop::noteFocus(xcb_generic_event_t* event) {
    auto& e = *events_;
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
        const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
        if (watched_.count(focus->event) != 0) focusEvent(focus->event, type == XCB_FOCUS_IN, focus->detail, focus->mode);
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (property->window == e.root() && property->atom == e.atom(Atom::netActiveWindow) && rootRead_.active) {
            publishFocus(*rootRead_.active, std::nullopt);
        }
    }
}

}  // namespace vindrel::x11
