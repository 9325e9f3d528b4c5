#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/System/AXValue.hpp"

namespace vindrel::test_support {

// One entry of the simulated desktop's fault table: which calls it affects and what it does to them.
// A call matches when its member name equals `call` and every given filter matches; the first matching
// entry with calls left applies. Calls are the interface member names ("copyAttributeValue",
// "queryWindows", "activate"...).
struct SimulatedFault {
    std::string call{};
    // The attribute, action or notification name, when the call has one; empty matches any.
    std::string argument{};
    std::optional<std::int32_t> processIdentifier{};
    // A window number, or an element's identifier.
    std::optional<std::uint64_t> element{};

    // The call fails with this code (an AXError, a window-server status; any value makes a call that
    // returns an object return none, and a request return false).
    std::optional<std::int32_t> error{};
    // The call succeeds with this value instead (a value of the wrong type).
    std::optional<AXValue> value{};
    // Virtual seconds the call takes; past the element's messaging timeout it fails with -25204 at the timeout.
    TimeInterval latency = 0;
    // The call never returns by itself: the metered work ends only when cancelled; it then fails with -25204.
    bool hang = false;
    // The window named by `element` is destroyed just before the call (gone before its query, mid-activation).
    bool destroysWindow = false;
    // The window named by `element` moves to this process just before the call (an owner change between reads).
    std::optional<std::int32_t> newOwner{};

    // How many matching calls it affects; -1 for every one.
    int times = -1;
};

// What happens to raw window-server notifications of one number (or of every number).
struct SimulatedNotificationFault {
    enum class Kind { late, dropped, duplicated, reordered, malformed };
    Kind kind = Kind::dropped;
    std::optional<std::uint32_t> notification{};
    // For late ones: how many virtual seconds they arrive after the change.
    TimeInterval delay = 0;
    int times = -1;
};

}  // namespace vindrel::test_support
