/*
 * Injects pointer motion and button events into an X server through XTest, every one by way of
 * fake, which waits for a reply before it returns.
 */
#include "X11/X11TestPointer.hpp"

#include <xcb/xtest.h>

#include <cstdlib>
#include <stdexcept>

namespace vindrel::test_support {

X11TestPointer::X11TestPointer(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) {
        // xcb_connect gives back a connection object even when it fails, and that object still has
        // to be released. The destructor does not run for a constructor that throws.
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to " + display);
    }
    // Root of the first screen in the setup data.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11TestPointer::~X11TestPointer() { xcb_disconnect(connection_); }

void X11TestPointer::fake(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_, x, y, 0);
    // A reply proves the server has taken the input in.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Detail 0: the coordinates are absolute, on the given root.
void X11TestPointer::moveTo(std::int16_t x, std::int16_t y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }

void X11TestPointer::press(std::uint8_t button) { fake(XCB_BUTTON_PRESS, button); }

void X11TestPointer::release(std::uint8_t button) { fake(XCB_BUTTON_RELEASE, button); }

}  // namespace vindrel::test_support
