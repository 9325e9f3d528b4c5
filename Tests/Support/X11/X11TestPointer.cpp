#include "X11/X11TestPointer.hpp"

#include <xcb/xtest.h>

#include <cstdlib>
#include <stdexcept>

namespace vindrel::test_support {

X11TestPointer::X11TestPointer(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11TestPointer::~X11TestPointer() { xcb_disconnect(connection_); }

void X11TestPointer::moveTo(std::int16_t x, std::int16_t y) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, x, y, 0);
    sync();
}

void X11TestPointer::press(std::uint8_t button) {
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void X11TestPointer::release(std::uint8_t button) {
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

std::pair<std::int16_t, std::int16_t> X11TestPointer::centreOf(xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (!geometry) throw std::runtime_error("no such window");
    auto* translated = xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, window, root_, static_cast<std::int16_t>(geometry->width / 2),
                                  static_cast<std::int16_t>(geometry->height / 2)),
        nullptr);
    std::free(geometry);
    if (!translated) throw std::runtime_error("no such window");
    const std::pair<std::int16_t, std::int16_t> centre{translated->dst_x, translated->dst_y};
    std::free(translated);
    return centre;
}

void X11TestPointer::sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

}  // namespace vindrel::test_support
