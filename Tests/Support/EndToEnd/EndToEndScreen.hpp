#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include "X11/X11TestConnection.hpp"

namespace vindrel::test_support {

// What an end-to-end test sees of the display, on a connection of its own: every top-level window's map and
// unmap, focus arriving at windows, changes of the active window, with the time each was read; the input focus,
// desktops, window states and pixels. Waits are on X events with deadlines, never sleeps.
class EndToEndScreen {
public:
    using Clock = std::chrono::steady_clock;
    enum class EventKind { mapped, unmapped, destroyed, focusIn, activeWindowChanged, titleChanged };
    struct Event {
        EventKind kind;
        // The window the event is about; for activeWindowChanged the new active window (none when unset).
        xcb_window_t window;
        Clock::time_point time;
    };
    // Pixels of a window or of the screen, 0x00RRGGBB each.
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
        bool operator==(const Image&) const = default;
    };

    explicit EndToEndScreen(const std::string& display);
    EndToEndScreen(const EndToEndScreen&) = delete;
    EndToEndScreen& operator=(const EndToEndScreen&) = delete;

    X11TestConnection& x() { return connection_; }

    // Reads the events the server has sent so far, without waiting.
    void pump();
    // The number of events recorded so far: a mark to look or wait from.
    std::size_t mark();
    const std::vector<Event>& events() const { return events_; }
    // The first event from `from` on of that kind about the window (any window when none), waiting until the
    // deadline.
    std::optional<Event> waitForEvent(std::size_t from, EventKind kind, xcb_window_t window, double seconds);
    std::optional<Event> findEvent(std::size_t from, EventKind kind, xcb_window_t window) const;
    // True as soon as the condition holds, re-checked on every X event; false when the deadline passed first.
    bool waitUntil(const std::function<bool()>& condition, double seconds);

    // Watches focus arriving at these windows too (top-level windows are watched from their creation on).
    void watch(xcb_window_t window);

    xcb_window_t inputFocus();
    xcb_window_t activeWindow();
    int currentDesktop();
    // Switches desktops as a pager would, and waits until the window manager did.
    bool showDesktop(int index, double seconds = 10);
    std::optional<int> desktopOf(xcb_window_t window);
    bool isViewable(xcb_window_t window);
    // Minimised: ICCCM WM_STATE iconic.
    bool isIconic(xcb_window_t window);
    bool exists(xcb_window_t window);
    // Where a window is on the screen, in root coordinates.
    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
        int right() const { return x + width; }
        int bottom() const { return y + height; }
    };
    // None when the window is gone.
    std::optional<Frame> frameOf(xcb_window_t window);
    // The window's parent (a window manager's frame, or the root); none when the window is gone.
    xcb_window_t parentOf(xcb_window_t window);
    std::string title(xcb_window_t window);
    // Top-level client windows (children of the root or of a window manager's frame) whose _NET_WM_PID is the pid.
    std::vector<xcb_window_t> windowsOf(pid_t pid);
    // A window of the process whose title satisfies the predicate; none when there is none (yet).
    std::optional<xcb_window_t> windowOf(pid_t pid, const std::function<bool(const std::string&)>& title);
    // Asks the window manager to activate a window as a pager would (showing its desktop first).
    void requestActivation(xcb_window_t window);

    // The window's pixels, or only its top rows when `rows` is given (a smaller image is read much faster).
    std::optional<Image> capture(xcb_window_t window, std::optional<std::uint16_t> rows = std::nullopt);
    // Polls the window's pixels (or its top rows) every millisecond until the test says they are as wanted; the
    // image then, or none at the deadline.
    std::optional<Image> waitForPixels(xcb_window_t window, const std::function<bool(const Image&)>& wanted, double seconds,
                                       std::optional<std::uint16_t> rows = std::nullopt);
    // Waits until the window's pixels have not changed for `steady` seconds (an animation ran out and its last
    // frame was drawn); that picture, or none at the deadline.
    std::optional<Image> waitForSteadyPixels(xcb_window_t window, double steady, double seconds);
    // More than one colour: the window has drawn something.
    static bool isPainted(const Image& image);
    std::optional<Image> captureScreen() { return capture(connection_.root()); }
    static bool savePng(const Image& image, const std::filesystem::path& path);
    // The whole screen into a PNG file (its folder is made when missing).
    bool saveScreenshot(const std::filesystem::path& path);

private:
    void record(EventKind kind, xcb_window_t window);
    void handle(xcb_generic_event_t* event);
    // Watches a window; one found by an event that is already viewable counts as mapped now (its own map notice
    // came before the watch).
    void select(xcb_window_t window, bool discovered = true);
    void selectExisting();

    X11TestConnection connection_;
    xcb_atom_t activeAtom_;
    xcb_atom_t clientListAtom_;
    xcb_atom_t nameAtom_;
    xcb_atom_t pidAtom_;
    std::set<xcb_window_t> selected_;
    // The _NET_WM_PID of every watched window read so far; none for a window without one (a frame, a window
    // before its client set it), read again only when that property changes.
    std::map<xcb_window_t, std::optional<pid_t>> pids_;
    std::vector<Event> events_;
};

}  // namespace vindrel::test_support
