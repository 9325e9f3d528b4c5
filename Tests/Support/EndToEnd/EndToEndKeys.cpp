/*
 * Turns keysyms into key codes and sends them as presses and releases, keeping a minimum distance
 * between presses. Tapping and typing both go through press, which alone keeps the time of the
 * last press; releases are not spaced.
 */
#include "EndToEnd/EndToEndKeys.hpp"

#include <stdexcept>

namespace vindrel::test_support {

std::uint8_t EndToEndKeys::keyCode(std::uint32_t keySymbol) {
    const auto code = keyboard_.keyCode(keySymbol);
    // X key codes start at 8, so 0 can only mean that no key was found.
    if (code == 0) throw std::runtime_error("no key types the keysym " + std::to_string(keySymbol));
    return code;
}

EndToEndKeys::Clock::time_point EndToEndKeys::press(std::uint32_t keySymbol, std::chrono::milliseconds spacing) {
    const auto code = keyCode(keySymbol);
    const auto now = Clock::now();
    // The server delays a press that follows the last one too closely: the test never sleeps.
    const auto delay = now - lastPress_ < spacing ? std::chrono::ceil<std::chrono::milliseconds>(spacing - (now - lastPress_))
                                                  : std::chrono::milliseconds(0);
    keyboard_.press(code, static_cast<std::uint32_t>(delay.count()));
    // The planned time is stored, not the time of the call. With a spacing of 2 ms and 0.5 ms
    // gone, the remaining 1.5 ms round up to a delay of 2 ms.
    lastPress_ = now + delay;
    return lastPress_;
}

EndToEndKeys::Clock::time_point EndToEndKeys::release(std::uint32_t keySymbol) {
    const auto code = keyCode(keySymbol);
    const auto sent = Clock::now();
    keyboard_.release(code);
    return sent;
}

EndToEndKeys::Clock::time_point EndToEndKeys::tap(std::uint32_t keySymbol, std::chrono::milliseconds spacing) {
    const auto sent = press(keySymbol, spacing);
    release(keySymbol);
    return sent;
}

EndToEndKeys::Clock::time_point EndToEndKeys::type(std::string_view text, std::chrono::milliseconds spacing) {
    Clock::time_point first{};
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        // Checked character by character, so the keys before a refused one have already been
        // tapped.
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' '))
            throw std::runtime_error("only lower-case letters, digits and spaces are typed");
        // Latin-1 keysyms equal the characters' codes.
        const auto sent = tap(static_cast<std::uint32_t>(static_cast<unsigned char>(c)), spacing);
        if (index == 0) first = sent;
    }
    return first;
}

}  // namespace vindrel::test_support
