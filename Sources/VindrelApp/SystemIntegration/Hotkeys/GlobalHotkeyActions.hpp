#pragma once

#include <functional>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyEventContext.hpp"

namespace vindrel {

// The main-thread actions of the global shortcuts, each given the press's context; willReregister runs
// before a changed registration replaces the old monitors.
struct GlobalHotkeyActions {
    std::function<void(const GlobalHotkeyEventContext&)> recent;
    std::function<void(const GlobalHotkeyEventContext&)> recentBackward;
    std::function<void(const GlobalHotkeyEventContext&)> currentApplication;
    std::function<void()> willReregister;
};

}  // namespace vindrel
