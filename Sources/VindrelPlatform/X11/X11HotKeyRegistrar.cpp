/*
 * Answers each call with unavailableStatus, keeping no handler and contacting no server; the
 * results that carry a second value leave it at 0.
 */
#include "VindrelPlatform/X11/X11HotKeyRegistrar.hpp"

namespace vindrel::x11 {

HotKeyRegistrarResult X11HotKeyRegistrar::installEventHandler(Handler) { return {unavailableStatus, 0}; }

HotKeyRegistrarResult X11HotKeyRegistrar::registerHotKey(std::uint32_t, std::uint32_t, HotKeyIdentifier) {
    return {unavailableStatus, 0};
}

std::int32_t X11HotKeyRegistrar::unregisterHotKey(std::uint64_t) { return unavailableStatus; }

std::int32_t X11HotKeyRegistrar::removeEventHandler(std::uint64_t) { return unavailableStatus; }

}  // namespace vindrel::x11
