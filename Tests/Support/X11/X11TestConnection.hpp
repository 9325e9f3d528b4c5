#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vindrel::test_support {

// A test's own view of the display: reads the properties the window manager and clients set, and waits
// for a condition to hold, re-checking it on every X event until the deadline.
class X11TestConnection {
public:
    explicit X11TestConnection(const std::string& display);
    ~X11TestConnection();
    X11TestConnection(const X11TestConnection&) = delete;
    X11TestConnection& operator=(const X11TestConnection&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    xcb_atom_t atom(const std::string& name);

    // A 32-bit property (CARDINAL, WINDOW, ATOM...) as its values; empty when missing.
    std::vector<std::uint32_t> values(xcb_window_t window, const std::string& property);
    std::optional<std::string> text(xcb_window_t window, const std::string& property);
    // The managed windows the window manager lists (_NET_CLIENT_LIST).
    std::vector<std::uint32_t> clientList();
    bool hasState(xcb_window_t window, const std::string& state);
    // Asks the window manager through a client message to the root, as a pager or taskbar does: `type` about
    // `window` with these 32-bit values.
    void sendRootMessage(xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5>& data);
    void sendRootMessage(xcb_window_t window, const std::string& type, const std::array<std::uint32_t, 5>& data) {
        sendRootMessage(window, atom(type), data);
    }
    // Watches a client window's property changes too (the root is watched from the start).
    void watch(xcb_window_t window);
    // A passive grab of the key with these modifiers on the root, as a program grabs its shortcut; whether the
    // server gave it.
    bool grabKey(xcb_keycode_t key, std::uint16_t modifiers);
    // The key events its grabs brought since the last call, as X11TestClient records them (pressRecord,
    // releaseRecord), oldest first; any other event is dropped. Everything sent before the call is in.
    std::vector<std::string> takeKeyRecords();

    // True as soon as the condition holds; false when the deadline passed first.
    bool waitUntil(const std::function<bool()>& condition, double seconds = 5);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

}  // namespace vindrel::test_support
