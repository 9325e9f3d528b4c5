/*
 * Helpers over an xcb connection that the caller owns and must disconnect: opening it, finding its
 * root, agreeing on XInput2, fetching a server time and passing a key on to another client.
 * Replies and errors go through reply() and free themselves, while polled events are freed by
 * hand. The one piece of state shared between calls is an atomic flag that stops
 * connectToDisplay() before it contacts the server.
 */
#include "VindrelPlatform/X11/X11InputSupport.hpp"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace vindrel::x11 {

namespace {
std::atomic<bool> refusingNewConnections{false};
}  // namespace

void refuseNewConnections(bool refused) { refusingNewConnections = refused; }
bool newConnectionsRefused() { return refusingNewConnections.load(); }

xcb_connection_t* connectToDisplay(const std::string& display) {
    if (newConnectionsRefused()) return nullptr;
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    // xcb_connect() returns an object even on failure, so the error is asked for separately and
    // the failed connection still has to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The first screen's root, whichever screen number the display string names.
    return screens.rem > 0 ? screens.data->root : XCB_NONE;
}

std::uint8_t inputExtension(xcb_connection_t* connection) {
    const auto* data = xcb_get_extension_data(connection, &xcb_input_id);
    if (!data || !data->present) return 0;
    auto version = reply(xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    // Versions 2.2 and 3.0 pass; 2.1 gives 0.
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2)) return 0;
    return data->major_opcode;
}

std::optional<std::uint32_t> freshServerTime(xcb_connection_t* connection, xcb_window_t root, int timeoutMilliseconds) {
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection, 0, window, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Appending zero bytes leaves the property's content alone but still makes the server send a
    // PropertyNotify with its current time. The event mask set at creation is what brings it to
    // us.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    std::optional<std::uint32_t> time;
    const int fd = xcb_get_file_descriptor(connection);
    for (int waited = 0; !time && waited < 2 && !xcb_connection_has_error(connection);) {
        // The queue is drained before sleeping, since xcb may already have read the event off the
        // socket, where poll() would no longer see it.
        while (auto* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(event)->window == window)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
        }
        if (time) break;
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, timeoutMilliseconds) <= 0) ++waited;
    }
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    return time;
}

bool handKeyToItsGrabber(xcb_connection_t* connection, xcb_window_t root, std::uint8_t keyCode, std::uint16_t state) {
    const auto* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    if (!xtest || !xtest->present || xcb_connection_has_error(connection)) return false;
    // Keeps the eight modifier bits; the bits above them are pointer buttons, which a key grab
    // does not accept. A state of 0x0110 becomes 0x10.
    const auto modifiers = static_cast<std::uint16_t>(state & 0xff);
    const auto error = reply(xcb_request_check(
        connection, xcb_grab_key_checked(connection, 1, root, modifiers, keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    // The grab is only a probe: success means no other client holds the combination, so it is
    // undone at once. BadAccess is how the server says that another client has it.
    if (!error) {
        xcb_ungrab_key(connection, keyCode, root, modifiers);
        return false;
    }
    if (error->error_code != XCB_ACCESS) return false;
    // Has to come before the typed key, which our active grab would otherwise take again.
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    for (const std::uint8_t type : {XCB_KEY_RELEASE, XCB_KEY_PRESS, XCB_KEY_RELEASE})
        xcb_test_fake_input(connection, type, keyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return true;
}

}  // namespace vindrel::x11
