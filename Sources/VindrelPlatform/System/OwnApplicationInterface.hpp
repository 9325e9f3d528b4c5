#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VindrelPlatform/System/RunningApplicationInfo.hpp"

namespace vindrel {

// One of this program's own windows.
struct OwnWindowInfo {
    std::uint32_t windowNumber = 0;
    std::string title;
    bool isVisible = false;
    bool isMiniaturized = false;
    bool operator==(const OwnWindowInfo&) const = default;
};

// This program as an application: its windows and the calls that bring one of them forward without the
// Accessibility interface. Main thread.
class OwnApplicationInterface {
public:
    virtual ~OwnApplicationInterface() = default;

    virtual std::int32_t processIdentifier() = 0;
    // In the application's window order.
    virtual std::vector<OwnWindowInfo> windows() = 0;
    virtual bool isHidden() = 0;
    virtual void unhideWithoutActivation() = 0;
    virtual void setActivationPolicy(ApplicationActivationPolicy policy) = 0;
    virtual void activateIgnoringOtherApps() = 0;
    // Takes a minimised window out of the minimised state.
    virtual void deminiaturize(std::uint32_t windowNumber) = 0;
    virtual void makeKeyAndOrderFront(std::uint32_t windowNumber) = 0;
};

}  // namespace vindrel
