/*
 * Fills the gaps in the dependencies, then builds the parts in the order they need each other: the
 * view, the window constructed from it, the animator and the controller that receives them. The
 * window's close callback is set last, because it has to point back at the finished controller.
 */
#include "VindrelApp/Panels/Sidebar/SidebarPanel.hpp"

#include "VindrelApp/Panels/Sidebar/SidebarWindowAnimator.hpp"
#include "VindrelApp/Support/QtMainExecutor.hpp"

namespace vindrel::SidebarPanel {

std::shared_ptr<SidebarPanelController> make(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                             std::shared_ptr<WindowListRegistry> windowRegistryService,
                                             std::function<void()> openSettings,
                                             std::function<void()> copySupportSummary,
                                             std::function<void()> quitVindrel, Dependencies dependencies) {
    // After this step both executors are set. If one is given the other takes it, if neither is
    // given both share a new QtMainExecutor, and if both are given each is kept.
    if (!dependencies.executor) {
        if (!dependencies.view.executor) dependencies.view.executor = std::make_shared<QtMainExecutor>();
        dependencies.executor = dependencies.view.executor;
    } else if (!dependencies.view.executor) {
        dependencies.view.executor = dependencies.executor;
    }
    if (!dependencies.view.capture) dependencies.view.capture = dependencies.capture;
    if (!dependencies.window.keyCodeLookup) dependencies.window.keyCodeLookup = dependencies.view.keyCodeLookup;

    auto view = std::make_shared<SidebarViewController>(settingsRepository, windowRegistryService, dependencies.view);
    auto window = std::make_shared<SidebarQtPanelWindow>(*view, dependencies.window);

    SidebarPanelController::Dependencies parts;
    parts.window = window;
    parts.view = view;
    parts.animator = std::make_shared<SidebarWindowAnimator>(dependencies.executor);
    parts.screens = std::move(dependencies.screens);
    parts.executor = dependencies.executor;
    parts.reducesMotion = std::move(dependencies.reducesMotion);
    parts.capture = std::move(dependencies.capture);
    auto controller = std::make_shared<SidebarPanelController>(
        std::move(settingsRepository), std::move(windowRegistryService), std::move(openSettings),
        std::move(copySupportSummary), std::move(quitVindrel), std::move(parts));
    // The controller holds the window and the window holds this callback, so a strong pointer here
    // would form a cycle and neither would be freed.
    const std::weak_ptr<SidebarPanelController> weakController = controller;
    // A window manager can close any window; the sidebar takes that as a hide, so its mode stays true.
    window->windowWillClose = [weakController] {
        if (const auto self = weakController.lock()) {
            self->windowWillClose();
            self->hidePanel(false);
        }
    };
    return controller;
}

}  // namespace vindrel::SidebarPanel
