#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

namespace vindrel {

// A key press in the core's vocabulary: the virtual key code of the key's position and the four modifiers.
// Caps Lock and Num Lock play no part.
struct TranslatedKeyPress {
    std::optional<std::int64_t> keyCode;
    bool command = false;
    bool control = false;
    bool option = false;
    bool shift = false;

    bool operator==(const TranslatedKeyPress&) const = default;
};

// The X11 keyboard's table from an X key code to the core's virtual key code.
using XKeyCodeLookup = std::function<std::optional<std::int64_t>(std::uint32_t xKeyCode)>;

namespace KeyEventTranslation {

// Under X11 the position comes from the event's X key code through `lookup`; elsewhere (the offscreen
// platform, or without a lookup) from Qt's key, read as a US layout position. Command is Super (Qt's Meta),
// Option is Alt.
TranslatedKeyPress translate(const QKeyEvent& event, const XKeyCodeLookup& lookup = {});

// The position of a Qt key on a US layout; shifted symbols give their unshifted key ("?" gives "/").
std::optional<std::int64_t> keyCodeForQtKey(int qtKey);

}  // namespace KeyEventTranslation

}  // namespace vindrel
