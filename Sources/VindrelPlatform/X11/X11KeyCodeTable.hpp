#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vindrel::x11 {

// The keyboard's physical positions in the core's vocabulary: an X key code maps to the virtual key code of
// the key at the same position, whatever the layout's characters. Positions come from the server's XKB key
// names ("TLDE", "AE01", "TAB", "SPCE", "ESC"...); where the server names no key, the evdev numbering (the
// kernel's code plus 8) stands in. Pure once built; any thread may read it.
class X11KeyCodeTable {
public:
    // One position: its virtual key code, its XKB key name and the kernel's evdev code for it.
    struct Position {
        std::int64_t virtualKeyCode;
        std::string_view xkbName;
        std::uint8_t evdevCode;
    };
    // Every position the table knows, in virtual key code order.
    static std::span<const Position> positions();

    // From the server's key names (X key code to name) and aliases (alias to the name it stands for).
    static X11KeyCodeTable fromKeyNames(const std::map<std::uint8_t, std::string>& names,
                                        const std::map<std::string, std::string>& aliases = {});
    // The evdev numbering alone, for a server without XKB.
    static X11KeyCodeTable evdev();
    // Asks the server for its XKB key names; the evdev numbering when XKB does not answer.
    static X11KeyCodeTable read(xcb_connection_t* connection);

    std::optional<std::uint8_t> xKeyCode(std::uint32_t virtualKeyCode) const;
    std::optional<std::int64_t> virtualKeyCode(std::uint32_t xKeyCode) const;

    bool operator==(const X11KeyCodeTable&) const = default;

private:
    static constexpr std::int16_t none = -1;
    void assign(std::int64_t virtualKeyCode, std::uint8_t xKeyCode);

    // Indexed by X key code and by virtual key code (all below 128).
    std::array<std::int16_t, 256> virtualByX_ = filled();
    std::array<std::int16_t, 128> xByVirtual_ = filledVirtual();

    static constexpr std::array<std::int16_t, 256> filled() {
        std::array<std::int16_t, 256> values{};
        values.fill(none);
        return values;
    }
    static constexpr std::array<std::int16_t, 128> filledVirtual() {
        std::array<std::int16_t, 128> values{};
        values.fill(none);
        return values;
    }
};

}  // namespace vindrel::x11
