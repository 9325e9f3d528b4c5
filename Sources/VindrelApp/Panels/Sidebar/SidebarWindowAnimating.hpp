#pragma once

#include <functional>
#include <memory>

#include "VindrelCore/Domain/Models/WindowFrame.hpp"

namespace vindrel {

class SidebarPanelWindow;

// How an animation's progress follows time. Both are linear today; the opening one is the panels' shared
// expansion curve, so it changes with the panels' style.
enum class SidebarTimingFunction { sidebarExpand, linear };

// Moves the panel window to a frame over a duration. The completion always runs later on the main thread, after
// the animation has ended (or was stopped by a newer one), never inside the call; only the frame changes.
class SidebarWindowAnimating {
public:
    virtual ~SidebarWindowAnimating() = default;
    virtual void animate(const std::shared_ptr<SidebarPanelWindow>& window, const WindowFrame& frame, double duration,
                         SidebarTimingFunction timingFunction, std::function<void()> completion) = 0;
};

}  // namespace vindrel
