#pragma once

#include <cstdint>
#include <functional>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/System/ObservationToken.hpp"

namespace vindrel {

enum class MouseButton { left, right };

// Mouse-downs anywhere outside this program's own windows. Main thread; the handler runs on the main
// executor with the event's time in seconds of system uptime.
class PointerMonitorInterface {
public:
    virtual ~PointerMonitorInterface() = default;
    // 0 when the system installs no monitor.
    virtual ObservationToken addGlobalMouseDownMonitor(std::function<void(MouseButton button, TimeInterval timestamp)> handler) = 0;
    virtual void removeMonitor(ObservationToken token) = 0;
};

}  // namespace vindrel
