#pragma once

#include "VindrelPlatform/System/HotKeyRegistrar.hpp"

namespace vindrel::benchmarks {

// A registrar without registered hot keys, as on X11: every monitor works through the router alone.
class RefusingHotKeyRegistrar final : public HotKeyRegistrar {
public:
    HotKeyRegistrarResult installEventHandler(Handler) override { return {-1, 0}; }
    HotKeyRegistrarResult registerHotKey(std::uint32_t, std::uint32_t, HotKeyIdentifier) override { return {-1, 0}; }
    std::int32_t unregisterHotKey(std::uint64_t) override { return 0; }
    std::int32_t removeEventHandler(std::uint64_t) override { return 0; }
};

}  // namespace vindrel::benchmarks
