/*
 * Gives a test its own X connection, over which it reads properties, messages the root, grabs keys
 * and waits for changes. The constructor and watch() select the events that wake waitUntil(),
 * which then tests its condition again. waitUntil() and takeKeyRecords() drain the same event
 * queue, so key events that come in during a waitUntil() are thrown away and do not appear in
 * later records.
 */
#include "X11/X11TestConnection.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <stdexcept>

#include "X11/X11TestClient.hpp"
#include "X11/X11TestDeadline.hpp"

namespace vindrel::test_support {

X11TestConnection::X11TestConnection(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) {
        // xcb wants even a failed connection released, and the destructor does not run when the
        // constructor throws.
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to " + display);
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

X11TestConnection::~X11TestConnection() { xcb_disconnect(connection_); }

xcb_atom_t X11TestConnection::atom(const std::string& name) {
    // The 0 has the server create an unknown name, so XCB_NONE means that the request failed, not
    // that the name is new.
    auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return value;
}

void X11TestConnection::sendRootMessage(xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5>& data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    // With these masks the event reaches the client that holds the redirect on the root, the
    // window manager. This connection selected substructure events too and gets a copy.
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

std::vector<std::uint32_t> X11TestConnection::values(xcb_window_t window, const std::string& property) {
    // The length is in 32-bit units: at most 65536 values are read.
    auto* reply = xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
    std::vector<std::uint32_t> result;
    if (reply && reply->format == 32) {
        // The value length is in bytes, so 12 bytes are 3 values. A missing property has format 0
        // and leaves the result empty.
        const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
        result.resize(count);
        if (count) std::memcpy(result.data(), xcb_get_property_value(reply), count * 4);
    }
    std::free(reply);
    return result;
}

std::optional<std::string> X11TestConnection::text(xcb_window_t window, const std::string& property) {
    auto* reply = xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
    std::optional<std::string> result;
    // A property that exists but is empty gives an empty string, a missing one or one of another
    // format gives nothing. The bytes carry no terminator, hence the explicit length.
    if (reply && reply->format == 8)
        result = std::string(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return result;
}

std::vector<std::uint32_t> X11TestConnection::clientList() { return values(root_, "_NET_CLIENT_LIST"); }

bool X11TestConnection::hasState(xcb_window_t window, const std::string& state) {
    const auto states = values(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), atom(state)) != states.end();
}

void X11TestConnection::watch(xcb_window_t window) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Replaces this connection's mask on the window instead of adding to it; other clients'
    // selections are untouched.
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

bool X11TestConnection::grabKey(xcb_keycode_t key, std::uint16_t modifiers) {
    // The checked form waits for the server's verdict, so a refusal because another client holds
    // the key is returned here and not queued among the events.
    auto* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool granted = error == nullptr;
    std::free(error);
    return granted;
}

std::vector<std::string> X11TestConnection::takeKeyRecords() {
    // The server answers in order, so once this reply is in, the events sent before it are in the
    // queue.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    std::vector<std::string> records;
    while (auto* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events made by a client's send request; without the mask those would
        // match neither type.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto key = reinterpret_cast<const xcb_key_press_event_t*>(event)->detail;
            records.push_back(type == XCB_KEY_PRESS ? X11TestClient::pressRecord(key) : X11TestClient::releaseRecord(key));
        }
        std::free(event);
    }
    return records;
}

bool X11TestConnection::waitUntil(const std::function<bool()>& condition, double seconds) {
    const Deadline deadline(seconds);
    for (;;) {
        while (auto* event = xcb_poll_for_event(connection_)) std::free(event);
        if (condition()) return true;
        // The condition's own round trips may have queued events; look again before waiting.
        if (auto* event = xcb_poll_for_event(connection_)) {
            std::free(event);
            continue;
        }
        // The condition is tested before the deadline, so it gets one last look after the final
        // poll() times out. On a broken connection poll() could return at once and the loop would
        // spin.
        if (deadline.expired() || xcb_connection_has_error(connection_)) return false;
        pollfd entry{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&entry, 1, deadline.remainingMilliseconds());
    }
}

}  // namespace vindrel::test_support
