#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace vindrel::test_support {

// Moves and clicks the pointer on the display as a user would, through XTest, on a connection of its own.
// Every call returns once the server has taken the input in.
class X11TestPointer {
public:
    explicit X11TestPointer(const std::string& display);
    ~X11TestPointer();
    X11TestPointer(const X11TestPointer&) = delete;
    X11TestPointer& operator=(const X11TestPointer&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // To root coordinates.
    void moveTo(std::int16_t x, std::int16_t y);
    void press(std::uint8_t button = 1);
    void release(std::uint8_t button = 1);
    void click(std::uint8_t button = 1) {
        press(button);
        release(button);
    }
    // The centre of a window, in root coordinates.
    std::pair<std::int16_t, std::int16_t> centreOf(xcb_window_t window);

private:
    void sync();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

}  // namespace vindrel::test_support
