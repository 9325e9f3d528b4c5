#pragma once

#include <memory>

#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/System/ApplicationIconSource.hpp"
#include "VindrelPlatform/System/ChoiceMonitorInterface.hpp"
#include "VindrelPlatform/System/DisplayInterface.hpp"
#include "VindrelPlatform/System/FrontProcessInterface.hpp"
#include "VindrelPlatform/System/OwnApplicationInterface.hpp"
#include "VindrelPlatform/System/PointerMonitorInterface.hpp"
#include "VindrelPlatform/System/ProbePanelInterface.hpp"
#include "VindrelPlatform/System/SessionNotices.hpp"
#include "VindrelPlatform/System/WindowListInterface.hpp"
#include "VindrelPlatform/System/WindowServerLoader.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"

namespace vindrel {

// Everything the platform logic asks of the system, in one bundle handed down from the application (or
// from a test). The window server and the front-process calls come through loaders, since they may be missing.
struct SystemInterfaces {
    std::shared_ptr<AccessibilityInterface> accessibility;
    std::shared_ptr<WindowServerLoader> windowServerLoader;
    std::shared_ptr<FrontProcessLoader> frontProcessLoader;
    std::shared_ptr<WorkspaceInterface> workspace;
    std::shared_ptr<DisplayInterface> displays;
    std::shared_ptr<WindowListInterface> windowList;
    std::shared_ptr<OwnApplicationInterface> ownApplication;
    std::shared_ptr<SessionNotices> sessionNotices;
    std::shared_ptr<PointerMonitorInterface> pointerMonitor;
    std::shared_ptr<ProbePanelInterface> probePanels;
    // None: every application shows the plain window symbol.
    std::shared_ptr<ApplicationIconSource> applicationIcons;
    // None: focus moving away from a window being activated counts as the user's newer choice.
    std::shared_ptr<ChoiceMonitorInterface> choiceMonitor;
};

}  // namespace vindrel
