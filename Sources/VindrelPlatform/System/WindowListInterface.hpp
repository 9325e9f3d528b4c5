#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace vindrel {

// The window server's public window list. Safe from any thread.
class WindowListInterface {
public:
    // Options of the list: only windows on screen, without desktop elements.
    static constexpr std::uint32_t optionOnScreenOnly = 0x1;
    static constexpr std::uint32_t optionExcludeDesktopElements = 0x10;

    virtual ~WindowListInterface() = default;

    // An array of window dictionaries, front to back, keyed "kCGWindowNumber", "kCGWindowOwnerPID",
    // "kCGWindowLayer" (and more); none when the list cannot be read. Values are whatever the system put
    // there, so readers check every key's presence and type.
    virtual std::optional<nlohmann::json> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) = 0;
    // The numbers of every managed window in the window manager's stacking order, the topmost first; empty when
    // the system keeps no such order or it cannot be read.
    virtual std::vector<std::int64_t> frontToBackWindowNumbers() { return {}; }
};

}  // namespace vindrel
