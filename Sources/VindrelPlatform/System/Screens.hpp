#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Models/ScreenSpace.hpp"
#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelPlatform/System/ObservationToken.hpp"

namespace vindrel {

// One screen, in screen space.
struct ScreenInfo {
    // The display identifier the registry uses for it; none when the platform names none.
    std::optional<std::uint32_t> id;
    WindowFrame frame;
    // The frame less what panels and docks reserve.
    WindowFrame visibleFrame;
    bool isMain = false;

    bool operator==(const ScreenInfo&) const = default;
};

// The pointer and whether a mouse button is held, read together.
struct PointerState {
    ScreenPoint location;
    bool isAnyButtonPressed = false;

    bool operator==(const PointerState&) const = default;
};

// The screens, the pointer and its buttons, in screen space. Main thread; change handlers run on the main
// executor.
class Screens {
public:
    virtual ~Screens() = default;

    // In the platform's order; empty when there is no display.
    virtual std::vector<ScreenInfo> screens() = 0;
    // The screens as last heard of, for a lookup that places nothing (which screen holds the pointer): a platform
    // whose screens can change without notice answers without asking, and leaves the fresh read to placement.
    virtual std::vector<ScreenInfo> knownScreens() { return screens(); }
    virtual ScreenPoint pointerLocation() = 0;
    // Whether a mouse button is held now (the wheel is no button).
    virtual bool isAnyMouseButtonPressed() = 0;
    // Both, for a poll that asks every fraction of a second: a platform that knows the pointer has not moved
    // and no button changed since its last reading answers from that reading without asking.
    virtual PointerState polledPointer() { return {pointerLocation(), isAnyMouseButtonPressed()}; }

    // Screens were added, removed, moved or resized, or their visible frames changed.
    virtual ObservationToken addScreenChangeObserver(std::function<void()> handler) = 0;
    virtual void removeObserver(ObservationToken token) = 0;
};

}  // namespace vindrel
