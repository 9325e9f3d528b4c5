#pragma once

#include <xcb/xcb.h>

#include <string>
#include <sys/types.h>
#include <vector>

#include "X11/X11TestDisplay.hpp"

namespace vindrel::test_support {

class X11TestConnection;

// Debian's trayer as the system tray of a test display: a 24 px panel at the top right that takes the tray
// selection of screen 0 and embeds icons that ask to dock.
class X11TestTray {
public:
    static constexpr const char* selection = "_NET_SYSTEM_TRAY_S0";

    // Returns once trayer owns the selection. Throws std::runtime_error when it cannot start, exits, or does
    // not take the selection in time (having stopped it).
    static X11TestProcess start(const std::string& display, const std::string& logPath = {}, double deadlineSeconds = 10,
                                const std::string& program = "trayer");
    // Stops exactly that process; false when it still runs.
    static bool stop(const X11TestProcess& tray, double deadlineSeconds = 5);

    // The window owning the tray selection; none when no tray runs.
    static xcb_window_t selectionOwner(X11TestConnection& connection);
    // trayer's panel window (WM_CLASS "panel", "trayer") among the window's ancestors; none when the window
    // is not embedded in a trayer.
    static xcb_window_t panelHolding(X11TestConnection& connection, xcb_window_t window);
    // trayer's panels, found by walking the whole window tree (a round trip per window).
    static std::vector<xcb_window_t> panels(X11TestConnection& connection);
    // The windows inside trayer panels that a process made (by _NET_WM_PID), outermost first.
    static std::vector<xcb_window_t> iconsOf(X11TestConnection& connection, pid_t pid);
    // The same inside the given panels only: cheap enough to ask again and again on a desktop of many windows.
    static std::vector<xcb_window_t> iconsOf(X11TestConnection& connection, pid_t pid,
                                             const std::vector<xcb_window_t>& panels);
    // Waits until the process has an icon in one of these panels; its icons, or none at the deadline. The
    // embedding sends no event to a watcher outside the panel, so the panels are looked into every millisecond.
    static std::vector<xcb_window_t> waitForIcons(X11TestConnection& connection, pid_t pid,
                                                  const std::vector<xcb_window_t>& panels, double seconds);
};

}  // namespace vindrel::test_support
