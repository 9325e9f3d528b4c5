#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelPlatform/X11/X11Desktop.hpp"

namespace vindrel::x11 {

// Who asks for an activation, as EWMH counts it: an application for its own windows, a pager (or a switcher)
// for anyone's.
enum class X11ActivationSource : std::uint32_t { application = 1, pager = 2 };

// The requests this program makes of the window manager on the user's behalf. Each answers whether the
// request went out to a window that existed; whether it took effect is for the caller to verify (the focus
// facts of X11Desktop, or fresh reads). Nothing here waits on the manager, so any thread may call it.
class X11WindowActions {
public:
    explicit X11WindowActions(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {}

    // Switches to the window's desktop first when it is on another one and not sticky (managers refuse a
    // cross-desktop activation otherwise, and only flag the window), then asks for the window to be
    // activated, back to back. An iconic window is restored by the same request.
    bool activate(xcb_window_t window, X11ActivationSource source);
    // The same for a window whose placement was just read (from the live table, say): no round trip first.
    bool activate(xcb_window_t window, X11ActivationSource source, const X11WindowPlacement& placement);
    // One of this program's own windows, activated as its application with the desktop's own-window time, which
    // its _NET_WM_USER_TIME is set to first. A window on another desktop is moved to the current one: the user's
    // desktop never changes for it.
    bool activateOwnWindow(xcb_window_t window);
    // Restacks the window above its siblings.
    bool raise(xcb_window_t window);
    // The ICCCM iconic request.
    bool minimise(xcb_window_t window);
    // Asks the manager to close the window as its own close button would; false where the manager does not
    // offer that.
    bool requestClose(xcb_window_t window);
    // Sends the client WM_DELETE_WINDOW directly; false unless the window lists that protocol.
    bool sendDeleteWindow(xcb_window_t window);

    // The window an application's activation picks: its topmost window on the current desktop, else its
    // topmost anywhere (ordinary, listed windows first).
    std::optional<X11WindowFacts> activationTarget(std::int32_t processIdentifier);
    bool activateApplication(std::int32_t processIdentifier, X11ActivationSource source);
    // Minimises every window of the application not minimised already and remembers those, so the
    // application reads as hidden until unhide maps exactly them back or the user restores one.
    bool hideApplication(std::int32_t processIdentifier);
    bool unhideApplication(std::int32_t processIdentifier);
    // Asks each window of the application that takes WM_DELETE_WINDOW to close, so it can ask to save;
    // false when none went out. No signal is sent and no client is killed.
    bool quitApplication(std::int32_t processIdentifier);

private:
    bool activate(xcb_window_t window, X11ActivationSource source, const X11WindowPlacement& placement,
                  std::uint32_t time);
    bool exists(xcb_window_t window);
    // The application's managed windows with their facts (and protocols), front to back.
    std::vector<X11ClientWindow> applicationWindows(std::int32_t processIdentifier);

    std::shared_ptr<X11Desktop> desktop_;
};

}  // namespace vindrel::x11
