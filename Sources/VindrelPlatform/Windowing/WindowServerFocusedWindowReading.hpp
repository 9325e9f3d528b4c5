#pragma once

#include <cstdint>
#include <optional>

#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryFocusedWindowSample.hpp"

namespace vindrel {

// Reads which window of a process holds keyboard focus. Awaited on the main executor; none when nothing is
// resolved or the awaiting task was cancelled.
class WindowServerFocusedWindowReading {
public:
    virtual ~WindowServerFocusedWindowReading() = default;
    virtual Task<std::optional<RegistryFocusedWindowSample>> readFocus(std::int32_t processIdentifier,
                                                                       NativeWindowIDProvider provider) = 0;
};

}  // namespace vindrel
