#pragma once

#include <xcb/xcb.h>

#include <mutex>
#include <optional>
#include <string>

#include "VindrelPlatform/X11/X11Connection.hpp"

namespace vindrel::x11 {

// Whether an EWMH window manager runs, and its name, followed from events rather than asked for: the root's
// _NET_SUPPORTING_WM_CHECK names the manager's check window, which names itself and carries the manager's
// name. A change of the root's property, a change of the name, or the check window's destruction (the manager
// quit or crashed, and its windows went with its connection) is read again. Read on the event thread; answered
// to any thread.
class X11WindowManagerWatch {
public:
    struct Manager {
        bool present = false;
        // _NET_WM_NAME of the check window (else its WM_NAME); empty when it states none.
        std::string name;
        bool operator==(const Manager&) const = default;
    };

    // Reads the manager on the event connection and listens to its check window. Event thread.
    void read(X11Connection& events);
    // Whether an event concerns the manager's presence or name, so the owner reads again. Event thread.
    bool concerns(const xcb_generic_event_t* event, const X11Connection& events) const;
    // None until the first read.
    std::optional<Manager> manager() const;

private:
    mutable std::mutex mutex_;
    std::optional<Manager> manager_;
    // The check window listened to; the event thread only.
    xcb_window_t checkWindow_ = XCB_NONE;
};

}  // namespace vindrel::x11
