#pragma once

#include "VindrelPlatform/System/HotKeyRegistrar.hpp"

namespace vindrel::x11 {

// X11 has no second path for hot keys beside the keyboard tap's own grabs (a grab is per combination and
// per client, so a second one would only contend with the first): every call fails with one fixed status,
// which offersRegisteredHotKeys() states up front, and the hot-key monitors work through the tap alone.
class X11HotKeyRegistrar final : public HotKeyRegistrar {
public:
    // The platform offers no registered hot keys (the classic "unimplemented" status).
    static constexpr std::int32_t unavailableStatus = -4;

    bool offersRegisteredHotKeys() const override { return false; }
    HotKeyRegistrarResult installEventHandler(Handler handler) override;
    HotKeyRegistrarResult registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                         HotKeyIdentifier identifier) override;
    std::int32_t unregisterHotKey(std::uint64_t hotKey) override;
    std::int32_t removeEventHandler(std::uint64_t handler) override;
};

}  // namespace vindrel::x11
