#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vindrel::test_support {

// Types on the display as a user would, through XTest, on a connection of its own. Every call returns once
// the server has taken the input in (a round trip), not once other clients have handled it.
class X11TestKeyboard {
public:
    static constexpr std::uint32_t superLeft = 0xffeb, shiftLeft = 0xffe1, controlLeft = 0xffe3, altLeft = 0xffe9,
                                   tab = 0xff09, up = 0xff52, escape = 0xff1b, capsLock = 0xffe5, numLock = 0xff7f,
                                   grave = 0x60, letterA = 0x61, letterX = 0x78, space = 0x20;

    explicit X11TestKeyboard(const std::string& display);
    ~X11TestKeyboard();
    X11TestKeyboard(const X11TestKeyboard&) = delete;
    X11TestKeyboard& operator=(const X11TestKeyboard&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    // The first key code that types the symbol (at any level); 0 when none does.
    xcb_keycode_t keyCode(std::uint32_t keySymbol);

    // With a delay, the server takes the press in that many milliseconds later (and this call returns after).
    void press(xcb_keycode_t key, std::uint32_t delayMilliseconds = 0);
    void release(xcb_keycode_t key);
    // Presses the keys in order, then releases them in reverse order.
    void chord(std::initializer_list<xcb_keycode_t> keys);
    void tap(xcb_keycode_t key) { chord({key}); }
    // A press and release from the server's own keyboard device rather than XTest's, as a real keyboard sends them:
    // the server keeps a key's state for each device. False when the server has no such device.
    bool tapOnKeyboardDevice(xcb_keycode_t key);
    // The server's current time in milliseconds (the stamp of a property change on a window of ours).
    std::uint32_t serverTime();
    void sync();
    // Whether another client can take the whole keyboard now (no one holds it); it is given back at once.
    bool keyboardIsFree();

private:
    void fake(std::uint8_t type, xcb_keycode_t key, std::uint32_t delayMilliseconds = 0);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t clockWindow_ = XCB_NONE;
};

}  // namespace vindrel::test_support
