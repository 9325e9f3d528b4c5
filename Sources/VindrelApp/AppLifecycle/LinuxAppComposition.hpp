#pragma once

#include <memory>

#include "VindrelApp/AppLifecycle/AppNeighbours.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPanelControlling.hpp"
#include "VindrelPlatform/System/SystemInterfaces.hpp"

namespace vindrel {

class AppSettingsRepository;
class GlobalKeyboardEventRouter;
class WindowRegistryService;
namespace x11 {
class X11Desktop;
class X11KeyboardEventTap;
}  // namespace x11

// The program as it runs on an X11 desktop: the X11 system interfaces (with logind's session notices and the
// window icons), the X11 keyboard tap behind the shared keyboard router and its hot-key registrar, the
// registry service over them, and every neighbour of the application delegate. Made once, after the
// QApplication and before the delegate; kept for the life of the process.
struct LinuxAppComposition {
    SystemInterfaces interfaces;
    AppNeighbours neighbours;

    std::shared_ptr<x11::X11Desktop> desktop;
    std::shared_ptr<x11::X11KeyboardEventTap> keyboardTap;
    std::shared_ptr<GlobalKeyboardEventRouter> router;
    // Made by the delegate's construction through `neighbours`.
    std::shared_ptr<WindowRegistryService> registryService() const;

    // The one place the sidebar panel is made: the real panel once the build has one.
    static std::shared_ptr<SidebarPanelControlling> makeSidebarPanel(std::shared_ptr<AppSettingsRepository> settings,
                                                                     std::shared_ptr<WindowListRegistry> registry,
                                                                     std::function<void()> openSettings,
                                                                     std::function<void()> copySupportSummary,
                                                                     std::function<void()> quit);

    std::shared_ptr<std::shared_ptr<WindowRegistryService>> registryServiceSlot =
        std::make_shared<std::shared_ptr<WindowRegistryService>>();
};

// Builds the Linux set over the default display, with `executor` as the main thread's executor (Qt's event
// loop). The display must be reachable.
LinuxAppComposition makeLinuxAppNeighbours(std::shared_ptr<MainExecutor> executor);

}  // namespace vindrel
