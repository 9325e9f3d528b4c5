#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace vindrel::test_support {

// Moves the pointer and clicks on the display as a user would, through XTest, on a connection of its own.
// Every call returns once the server has taken the input in (a round trip), not once other clients have
// handled it.
class X11TestPointer {
public:
    explicit X11TestPointer(const std::string& display);
    ~X11TestPointer();
    X11TestPointer(const X11TestPointer&) = delete;
    X11TestPointer& operator=(const X11TestPointer&) = delete;

    // To a point in root coordinates.
    void moveTo(std::int16_t x, std::int16_t y);
    void press(std::uint8_t button = 1);
    void release(std::uint8_t button = 1);
    void click(std::uint8_t button = 1) {
        press(button);
        release(button);
    }

private:
    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

}  // namespace vindrel::test_support
