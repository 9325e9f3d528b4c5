#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelApp/AppLifecycle/AppNeighbours.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPanelControlling.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelPlatform/System/SystemInterfaces.hpp"

namespace vindrel {

class AlertPresenter;
class AppSettingsRepository;
class DiagnosticCaptureController;
class SwitchableOwnWindows;
class GlobalKeyboardEventRouter;
class InstalledApplicationsWatch;
class WindowRegistryService;
namespace x11 {
class X11Desktop;
class X11KeyboardEventTap;
}  // namespace x11

// The program as it runs on an X11 desktop: the X11 system interfaces (with logind's session notices and the
// window icons), the X11 keyboard tap behind the shared keyboard router and its hot-key registrar, the
// registry service over them, and every neighbour of the application delegate. Made once, after the
// QApplication and before the delegate; kept until the program ends, and let go of before the QApplication.
struct LinuxAppComposition {
    SystemInterfaces interfaces;
    AppNeighbours neighbours;

    std::shared_ptr<x11::X11Desktop> desktop;
    std::shared_ptr<x11::X11KeyboardEventTap> keyboardTap;
    std::shared_ptr<GlobalKeyboardEventRouter> router;
    // The diagnostics capture every recording site is given (also installed as the shared one).
    std::shared_ptr<DiagnosticCaptureController> capture;
    // Follows the applications installed while the program runs.
    std::shared_ptr<InstalledApplicationsWatch> installedApplications;
    // Made by the delegate's construction through `neighbours`.
    std::shared_ptr<WindowRegistryService> registryService() const;

    // What the sidebar's list and panel window are made with, as the switcher's are.
    struct SidebarServices {
        std::shared_ptr<MainExecutor> executor;
        SystemInterfaces interfaces;
        std::shared_ptr<const SwitchableOwnWindows> ownWindows;
        std::shared_ptr<Screens> screens;
        std::function<std::optional<std::uint32_t>(const std::vector<DisplayInfo>&)> mouseDisplayID;
        std::shared_ptr<AlertPresenter> alerts;
        HostPlatformDescription host;
        XKeyCodeLookup keyCodeLookup;
        std::shared_ptr<DiagnosticCaptureController> capture;
        // Checks for the window manager again; true when one runs.
        std::function<bool()> checkWindowAccess;
    };

    // The one place the sidebar panel is made.
    static std::shared_ptr<SidebarPanelControlling> makeSidebarPanel(std::shared_ptr<AppSettingsRepository> settings,
                                                                     std::shared_ptr<WindowListRegistry> registry,
                                                                     std::function<void()> openSettings,
                                                                     std::function<void()> copySupportSummary,
                                                                     std::function<void()> quit,
                                                                     const SidebarServices& services);

    std::shared_ptr<std::shared_ptr<WindowRegistryService>> registryServiceSlot =
        std::make_shared<std::shared_ptr<WindowRegistryService>>();
};

// Builds the Linux set over the default display, with `executor` as the main thread's executor (Qt's event
// loop). The display must be reachable.
LinuxAppComposition makeLinuxAppNeighbours(std::shared_ptr<MainExecutor> executor);

}  // namespace vindrel
