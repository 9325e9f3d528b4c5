/*
 * Sends key events to an X display through the XTest extension, over a connection of its own, and
 * answers questions about the server's clock and keyboard grabs. A caller first turns a key symbol
 * into a key code, then presses, releases or chords it; those calls meet in fake(), which rejects
 * the code 0 that a failed lookup gives. Sending ends in sync(), so the server has handled the
 * events by the time the call returns.
 */
#include "X11/X11TestKeyboard.hpp"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <vector>

#include "X11/X11TestDeadline.hpp"

namespace vindrel::test_support {

X11TestKeyboard::X11TestKeyboard(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    clockWindow_ = xcb_generate_id(connection_);
    // The values must follow the bit order of the mask: override-redirect first, which keeps a
    // window manager from handling the window, then the event mask. Without property events
    // serverTime() would get no answer.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection_, 0, clockWindow_, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    sync();
}

X11TestKeyboard::~X11TestKeyboard() { xcb_disconnect(connection_); }

// Returns the lowest key code that carries the symbol at any level, or 0 if there is none. The
// level is not reported, so a symbol found only on a shifted level still needs its modifier
// pressed by the caller.
xcb_keycode_t X11TestKeyboard::keyCode(std::uint32_t keySymbol) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply) return 0;
    const int perKey = reply->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    xcb_keycode_t found = 0;
    for (int key = 0; key < count && !found; ++key)
        for (int level = 0; level < perKey; ++level)
            if (symbols[key * perKey + level] == keySymbol) {
                // The table is flat, with perKey symbols for each key: with a min_keycode of 8 and
                // 7 symbols per key, a match at index 212 is key 30, level 2, so key code 38.
                found = static_cast<xcb_keycode_t>(setup->min_keycode + key);
                break;
            }
    std::free(reply);
    return found;
}

void X11TestKeyboard::fake(std::uint8_t type, xcb_keycode_t key, std::uint32_t delayMilliseconds) {
    if (key == 0) throw std::runtime_error("no key code for a key the test types");
    // XTest's time is a delay in milliseconds (none: at once).
    xcb_test_fake_input(connection_, type, key, delayMilliseconds, XCB_NONE, 0, 0, 0);
    // The server holds back this client's later requests until the delay has passed, so the wait
    // here includes it.
    sync();
}

void X11TestKeyboard::press(xcb_keycode_t key, std::uint32_t delayMilliseconds) { fake(XCB_KEY_PRESS, key, delayMilliseconds); }

void X11TestKeyboard::release(xcb_keycode_t key) { fake(XCB_KEY_RELEASE, key); }

void X11TestKeyboard::chord(std::initializer_list<xcb_keycode_t> keys) {
    for (auto key : keys) press(key);
    // Keys are let go in reverse, so modifiers listed first stay down until the keys after them
    // are up.
    std::vector<xcb_keycode_t> reversed(keys);
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) release(*it);
}

bool X11TestKeyboard::tapOnKeyboardDevice(xcb_keycode_t key) {
    const auto* input = xcb_get_extension_data(connection_, &xcb_input_id);
    if (!input || !input->present) return false;
    auto* devices =
        xcb_input_xi_query_device_reply(connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr);
    if (!devices) return false;
    // 0 serves as "none found" and ends the loop at the first match. XTest's own virtual keyboard
    // is passed over by name.
    std::uint8_t device = 0;
    for (auto info = xcb_input_xi_query_device_infos_iterator(devices); info.rem > 0 && device == 0;
         xcb_input_xi_device_info_next(&info)) {
        const std::string name(xcb_input_xi_device_info_name(info.data), xcb_input_xi_device_info_name_length(info.data));
        if (info.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && name.find("XTEST") == std::string::npos)
            device = static_cast<std::uint8_t>(info.data->deviceid);
    }
    std::free(devices);
    if (device == 0) return false;
    // XInput's DeviceKeyPress and DeviceKeyRelease, the first two events after the extension's first.
    for (const int offset : {1, 2})
        xcb_test_fake_input(connection_, static_cast<std::uint8_t>(input->first_event + offset), key, 0, XCB_NONE, 0, 0, device);
    sync();
    return true;
}

std::uint32_t X11TestKeyboard::serverTime() {
    // Appending nothing leaves the property's content alone but still makes the server send a
    // PropertyNotify, which carries its current time.
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, clockWindow_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection_);
    const Deadline deadline(5);
    while (!deadline.expired()) {
        while (auto* event = xcb_poll_for_event(connection_)) {
            // The mask drops the bit that marks events sent by other clients. Events that don't
            // match are freed and lost to this connection.
            const bool mine = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                              reinterpret_cast<xcb_property_notify_event_t*>(event)->window == clockWindow_;
            const std::uint32_t time = mine ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (mine) return time;
        }
        pollfd entry{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&entry, 1, deadline.remainingMilliseconds());
    }
    throw std::runtime_error("no server time");
}

void X11TestKeyboard::sync() {
    // The server handles a connection's requests in order, so a reply to this cheap query shows
    // that the earlier ones are done.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Tests for a grab by taking one: it fails while another client holds the keyboard. A successful
// grab is given back, and sync() makes sure of that before the caller goes on.
bool X11TestKeyboard::keyboardIsFree() {
    auto* reply = xcb_grab_keyboard_reply(
        connection_, xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (free) xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    sync();
    return free;
}

}  // namespace vindrel::test_support
