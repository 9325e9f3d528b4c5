#pragma once

#include <functional>
#include <memory>

#include "VindrelApp/Panels/Sidebar/SidebarPanelController.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarQtPanelWindow.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarViewController.hpp"

namespace vindrel {

class AppSettingsRepository;

// Builds the real sidebar: the list, its X11 panel window, the Qt animator and the panel controller that drives
// them. The controller owns the rest; the application keeps the controller.
namespace SidebarPanel {

struct Dependencies {
    SidebarViewController::Dependencies view;
    SidebarQtPanelWindow::Dependencies window;
    // The screens, the pointer and its buttons (a server query); none: the sidebar places itself nowhere.
    std::shared_ptr<Screens> screens;
    // None: the list's executor.
    std::shared_ptr<MainExecutor> executor;
    // None: motion is never reduced.
    std::function<bool()> reducesMotion;
    std::shared_ptr<DiagnosticCaptureController> capture;
};

std::shared_ptr<SidebarPanelController> make(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                             std::shared_ptr<WindowListRegistry> windowRegistryService,
                                             std::function<void()> openSettings,
                                             std::function<void()> copySupportSummary,
                                             std::function<void()> quitVindrel, Dependencies dependencies);

}  // namespace SidebarPanel

}  // namespace vindrel
