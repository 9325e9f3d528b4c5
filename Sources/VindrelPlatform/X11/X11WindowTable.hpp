#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "VindrelPlatform/X11/X11Connection.hpp"

namespace vindrel::x11 {

// One window as the layer classifies it, with its process.
struct X11ClientWindow {
    X11WindowFacts facts;
    std::int32_t processIdentifier = 0;
};

// What the desktop states as a whole at one moment.
struct X11DesktopState {
    // Answered from the live table; false when read from the server for want of a current table.
    bool fromTable = false;
    // The managed clients, in the manager's list order.
    std::vector<xcb_window_t> clients;
    // Bottom to top.
    std::vector<xcb_window_t> stacking;
    xcb_window_t active = XCB_NONE;
    // The managed client holding the input focus (which may sit in a child of it), or none; the desktop
    // fills it in from its focus facts.
    xcb_window_t focused = XCB_NONE;
    std::uint32_t currentDesktop = 0;
    std::uint32_t desktopCount = 1;
    std::vector<X11Monitor> monitors;
};

// The desktop as the event thread keeps it from the events it hears: every managed client with its facts
// (class and protocols included) and process, the lists, the active window, the desktops and the monitors.
// Only the event thread writes; any thread reads, and gets copies.
class X11WindowTable {
public:
    X11DesktopState state() const;
    // The windows the table knows, at their positions in `windows`; none where it does not know one.
    std::vector<std::optional<X11ClientWindow>> lookup(const std::vector<xcb_window_t>& windows) const;
    std::optional<std::int32_t> processOf(xcb_window_t window) const;
    bool contains(xcb_window_t window) const;

    void setClients(std::vector<xcb_window_t> clients);
    void setStacking(std::vector<xcb_window_t> stacking);
    void setActive(xcb_window_t active);
    void setCurrentDesktop(std::uint32_t desktop);
    void setDesktopCount(std::uint32_t count);
    void setMonitors(std::vector<X11Monitor> monitors);
    // Whether the monitors differed from the table's (and so replaced them).
    bool replaceMonitors(std::vector<X11Monitor> monitors);
    void put(X11ClientWindow window);
    void erase(xcb_window_t window);

private:
    mutable std::mutex mutex_;
    X11DesktopState state_;
    std::unordered_map<xcb_window_t, X11ClientWindow> windows_;
};

}  // namespace vindrel::x11
