#pragma once

#include <cstdint>
#include <functional>

#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// The name a registered hot key is delivered under: a four-character signature and a number.
struct HotKeyIdentifier {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;

    bool operator==(const HotKeyIdentifier&) const = default;
};

// One press of a registered hot key.
struct HotKeyEvent {
    // The status of reading the event's identifier; the identifier means something only when it is 0.
    std::int32_t identifierStatus = 0;
    HotKeyIdentifier identifier;
    // Seconds on the monotonic base of the application's Clock.
    TimeInterval time = 0;

    bool operator==(const HotKeyEvent&) const = default;
};

// A status and, when the status is 0, the reference of what was made.
struct HotKeyRegistrarResult {
    std::int32_t status = 0;
    std::uint64_t reference = 0;

    bool operator==(const HotKeyRegistrarResult&) const = default;
};

// The system's registered hot keys: a combination registered here is delivered to the installed handlers even
// while another program has the focus. Events arrive on a thread of the backend's; the handlers are asked in
// the order they were installed until one answers `handled`; `eventNotHandled` passes the event on, and any
// other status ends the delivery with that status. Every call is safe from any thread, the delivering one
// included.
class HotKeyRegistrar {
public:
    static constexpr std::int32_t handled = 0;
    static constexpr std::int32_t eventNotHandled = -9874;

    using Handler = std::function<std::int32_t(const HotKeyEvent&)>;

    virtual ~HotKeyRegistrar() = default;
    // False where the platform has no registered hot keys at all, so every call would fail the same way:
    // callers then skip this path instead of reporting the same failure at every registration.
    virtual bool offersRegisteredHotKeys() const { return true; }
    // Installs a handler for hot-key presses; the reference names it for removeEventHandler.
    virtual HotKeyRegistrarResult installEventHandler(Handler handler) = 0;
    // Registers a key code with an exact hot-key modifier mask (KeyboardModifierFlags::commandKey...) under
    // the identifier; the reference names it for unregisterHotKey.
    virtual HotKeyRegistrarResult registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                 HotKeyIdentifier identifier) = 0;
    virtual std::int32_t unregisterHotKey(std::uint64_t hotKey) = 0;
    virtual std::int32_t removeEventHandler(std::uint64_t handler) = 0;
};

}  // namespace vindrel
