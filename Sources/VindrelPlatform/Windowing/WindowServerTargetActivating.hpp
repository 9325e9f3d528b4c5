#pragma once

#include <cstdint>
#include <functional>

namespace vindrel {

// Asks the window server to bring the process that owns a window to the front with that window as its
// target. True means the request was delivered, never that the window holds keyboard focus: window
// activation's own focus checks decide that. False whenever the window's owner is not the given process,
// `shouldContinue` turns false, or the window server cannot be asked. Main thread.
class WindowServerTargetActivating {
public:
    virtual ~WindowServerTargetActivating() = default;

    virtual bool activate(std::uint32_t windowID, std::int32_t processIdentifier,
                          const std::function<bool()>& shouldContinue) = 0;
};

}  // namespace vindrel
