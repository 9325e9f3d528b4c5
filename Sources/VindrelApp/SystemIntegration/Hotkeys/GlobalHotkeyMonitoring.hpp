#pragma once

#include <cstdint>
#include <functional>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyEventContext.hpp"

namespace vindrel {

// What the hot-key coordinator hands its monitor factory: one shortcut under a numeric identifier, and the
// main-thread action of its presses.
struct GlobalHotkeyMonitorConfiguration {
    std::uint32_t id = 0;
    std::uint32_t keyCode = 0;
    // Hot-key modifier mask.
    std::uint32_t modifiers = 0;
    std::function<void(const GlobalHotkeyEventContext&)> handler;
    // The shortcut begins a hold that takes typed keys: its press arms the router's standby typing capture.
    bool armsTextInput = false;
};

// How the hot-key coordinator holds one global shortcut. Main thread.
class GlobalHotkeyMonitoring {
public:
    virtual ~GlobalHotkeyMonitoring() = default;
    // Starts listening; may throw GlobalHotkeyRegistrationError.
    virtual void registerHotkey() = 0;
    // Stops listening; any number of times.
    virtual void stop() = 0;
    // The monitor holds a registration with the keyboard event router.
    virtual bool routesThroughEventRouter() const = 0;
    // Another program holds the shortcut's combination, so the router's registration never fires.
    virtual bool isRefusedByAnotherProgram() const = 0;
};

}  // namespace vindrel
