#include "VindrelPlatform/X11/X11Desktop.hpp"

namespace vindrel::x11 {

// Notification fan-out: the window-server notifications the event thread hands to the sink, for the kinds
// registered and, for most, the windows subscribed.

void X11Desktop::setNotificationSink(WindowServerNotificationSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void X11Desktop::registerNotification(std::uint32_t notification) {
    std::lock_guard lock(mutex_);
    registered_.insert(notification);
}

void X11Desktop::setSubscribedWindows(std::set<std::uint32_t> windows) {
    std::vector<xcb_window_t> fresh;
    {
        std::lock_guard lock(mutex_);
        for (const std::uint32_t window : windows) {
            if (subscribed_.count(window) == 0) fresh.push_back(window);
        }
        subscribed_ = std::move(windows);
    }
    watchNow(fresh);
}

void X11Desktop::deliver(std::uint32_t notification, const void* data, std::ptrdiff_t length, std::uint32_t) {
    WindowServerNotificationSink sink;
    {
        std::lock_guard lock(mutex_);
        if (!sink_ || registered_.count(notification) == 0) return;
        sink = sink_;
    }
    // Connection 1 stands for this layer's one event connection.
    sink(notification, data, length, 1);
}

void X11Desktop::deliverWindow(std::uint32_t notification, std::uint32_t window, bool onlySubscribed) {
    if (onlySubscribed) {
        std::lock_guard lock(mutex_);
        if (subscribed_.count(window) == 0) return;
    }
    deliver(notification, &window, sizeof window, window);
}

}  // namespace vindrel::x11
