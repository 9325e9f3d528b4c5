/*
 * Looks up the Super keys in the keyboard mapping and tries to grab each one alone on the root,
 * first through the core protocol and, if that is not refused, through XInput2 on each master
 * keyboard. The first refusal settles the answer and ends the search. A grab that goes through is
 * undone before the next attempt, so the probe itself keeps no key.
 */
#include "VindrelPlatform/X11/X11SuperKeyProbe.hpp"

#include <xcb/xinput.h>
#include <xcb/xproto.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "VindrelPlatform/X11/X11InputSupport.hpp"

namespace vindrel::x11 {
namespace {

constexpr xcb_keysym_t superLeft = 0xffeb, superRight = 0xffec;

// The keys that type Super_L or Super_R unshifted: the Super keys a user presses.
std::vector<xcb_keycode_t> superKeys(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_keycode_t first = setup->min_keycode;
    // Keycodes lie between 8 and 255, so the count is at most 248 and fits the request's single
    // byte.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    auto mapping = reply(xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, count), nullptr));
    std::vector<xcb_keycode_t> keys;
    if (!mapping || mapping->keysyms_per_keycode == 0) return keys;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The symbols come as one row per key, and the first in a row is the unshifted one: with 7
    // symbols a key, index 2 is read at position 14. The bound stops at the last complete row of
    // the reply.
    for (int index = 0; index < count && (index + 1) * mapping->keysyms_per_keycode <= length; ++index) {
        const xcb_keysym_t symbol = symbols[index * mapping->keysyms_per_keycode];
        if (symbol == superLeft || symbol == superRight) keys.push_back(static_cast<xcb_keycode_t>(first + index));
    }
    return keys;
}

// The master keyboards an XInput2 grab names (another client's grab counts against ours only on the same device).
std::vector<xcb_input_device_id_t> masterKeyboards(xcb_connection_t* connection) {
    std::vector<xcb_input_device_id_t> devices;
    auto answer = reply(xcb_input_xi_query_device_reply(
        connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL_MASTER), nullptr));
    if (!answer) return devices;
    for (auto info = xcb_input_xi_query_device_infos_iterator(answer.get()); info.rem > 0;
         xcb_input_xi_device_info_next(&info))
        if (info.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD) devices.push_back(info.data->deviceid);
    return devices;
}

// Only BadAccess means another client holds the key; any other error counts as not refused. The
// checked request waits for the server's verdict, so the ungrab is sent only for a grab that took
// effect.
bool coreGrabRefused(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t key) {
    auto error = reply(xcb_request_check(
        connection, xcb_grab_key_checked(connection, 1, root, 0, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    if (!error) xcb_ungrab_key(connection, key, root, 0);
    return error && error->error_code == XCB_ACCESS;
}

// The server answers an XInput2 key grab with the modifier states it could not grab.
bool inputGrabRefused(xcb_connection_t* connection, xcb_window_t root, xcb_input_device_id_t device, xcb_keycode_t key) {
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    const std::uint32_t modifiers[] = {0};
    auto answer = reply(xcb_input_xi_passive_grab_device_reply(
        connection,
        xcb_input_xi_passive_grab_device(connection, XCB_CURRENT_TIME, root, XCB_CURSOR_NONE, key, device, 1, 1,
                                         XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                         XCB_INPUT_GRAB_MODE_22_ASYNC, 1, &mask, modifiers),
        nullptr));
    if (!answer) return false;
    // One modifier state was asked for, so an empty list of failures means the grab is ours and
    // has to be released.
    if (answer->num_modifiers == 0) {
        xcb_input_xi_passive_ungrab_device(connection, root, key, device, 1, XCB_INPUT_GRAB_TYPE_KEYCODE, modifiers);
        return false;
    }
    return true;
}

}  // namespace

std::optional<bool> isSuperKeyHeldAlone(const std::string& display) {
    xcb_connection_t* connection = connectToDisplay(display);
    if (!connection) return std::nullopt;
    const xcb_window_t root = rootOf(connection);
    const auto keys = superKeys(connection);
    // Without the XInput extension the device list stays empty and the core grab alone decides.
    const auto devices = inputExtension(connection) != 0 ? masterKeyboards(connection) : std::vector<xcb_input_device_id_t>{};
    bool held = false;
    for (const xcb_keycode_t key : keys) {
        held = coreGrabRefused(connection, root, key);
        for (std::size_t index = 0; !held && index < devices.size(); ++index)
            held = inputGrabRefused(connection, root, devices[index], key);
        if (held) break;
    }
    // The releases reach the server before the connection closes (closing would release them too).
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return held;
}

}  // namespace vindrel::x11
