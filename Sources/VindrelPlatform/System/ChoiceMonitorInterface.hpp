#pragma once

#include <cstdint>
#include <functional>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/System/ObservationToken.hpp"

namespace vindrel {

// A choice made while this program may be bringing a window forward: the user pressed a key, or another
// program (a pager, a taskbar, an application raising itself) asked for a window to be activated.
struct ObservedChoice {
    enum class Kind { keyPress, activationRequest };
    Kind kind = Kind::keyPress;
    // Seconds of system uptime.
    TimeInterval timestamp = 0;
    // The window asked for (activation requests only).
    std::uint32_t windowNumber = 0;
    bool operator==(const ObservedChoice&) const = default;
};

// Where a system tells choices apart from focus changes, which a window manager also makes on its own (after a
// desktop switch it may refocus the window it remembers there), it reports them here; this program's own
// requests and its own windows are left out. Handlers run on the main executor.
class ChoiceMonitorInterface {
public:
    virtual ~ChoiceMonitorInterface() = default;
    // 0 when nothing can be observed.
    virtual ObservationToken addChoiceMonitor(std::function<void(const ObservedChoice& choice)> handler) = 0;
    virtual void removeMonitor(ObservationToken token) = 0;
};

}  // namespace vindrel
