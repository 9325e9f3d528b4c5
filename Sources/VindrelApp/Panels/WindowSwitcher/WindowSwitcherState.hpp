#pragma once

#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherMode.hpp"

namespace vindrel {

// The one mutable holder of the switcher's current mode, shared by the view controller with its input
// and selection coordinators so that all of them always see the same mode. Main thread only.
class WindowSwitcherState {
public:
    // Starts in search mode; afterwards holds the mode of the last presentation, also once hidden.
    WindowSwitcherMode mode = WindowSwitcherMode::search();
};

}  // namespace vindrel
