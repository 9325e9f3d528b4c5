#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelPlatform/System/ObservationToken.hpp"

namespace vindrel {

// The active displays list: an error code (0 = success) and, on success, the display ids in the system's order.
struct ActiveDisplayList {
    std::int32_t error = 0;
    std::vector<std::uint32_t> displays;
};

// Displays, in window space. Main thread; the change handler runs on the main executor.
class DisplayInterface {
public:
    virtual ~DisplayInterface() = default;

    virtual ActiveDisplayList activeDisplayList() = 0;
    virtual std::uint32_t mainDisplayID() = 0;
    virtual WindowFrame displayBounds(std::uint32_t display) = 0;

    // Displays were added, removed, moved or resized.
    virtual ObservationToken addDisplayChangeObserver(std::function<void()> handler) = 0;
    virtual void removeObserver(ObservationToken token) = 0;
};

}  // namespace vindrel
