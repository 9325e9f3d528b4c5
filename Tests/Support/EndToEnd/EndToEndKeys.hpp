#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "X11/X11TestKeyboard.hpp"

namespace vindrel::test_support {

// The keyboard of an end-to-end test: keys named by their keysyms and mapped to key codes through the server's
// keyboard mapping, pressed and released through XTest. Each call returns the moment the server takes the input in
// (for measurements), once it has. Presses are a few milliseconds apart at the least, as a user's are: the server
// stamps events in milliseconds, and two presses of a shortcut with one stamp are one press to the program.
class EndToEndKeys {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint32_t super = 0xffeb, tab = 0xff09, grave = 0x60, escape = 0xff1b, enter = 0xff0d,
                                   backspace = 0xff08, shift = 0xffe1, space = 0x20, alt = 0xffe9;

    explicit EndToEndKeys(const std::string& display) : keyboard_(display) {}

    // The least time between two presses.
    static constexpr std::chrono::milliseconds quickest{2};

    // Throws std::runtime_error when no key types the symbol. A press comes `spacing` after the last one at the
    // earliest.
    Clock::time_point press(std::uint32_t keySymbol, std::chrono::milliseconds spacing = quickest);
    Clock::time_point release(std::uint32_t keySymbol);
    Clock::time_point tap(std::uint32_t keySymbol, std::chrono::milliseconds spacing = quickest);
    // Taps the keys of lower-case letters and digits one after the other, each press `spacing` after the one
    // before (the first after the last press made); the time of the first press.
    Clock::time_point type(std::string_view text, std::chrono::milliseconds spacing = quickest);
    std::uint8_t keyCode(std::uint32_t keySymbol);

    X11TestKeyboard& keyboard() { return keyboard_; }

private:
    X11TestKeyboard keyboard_;
    Clock::time_point lastPress_{};
};

}  // namespace vindrel::test_support
