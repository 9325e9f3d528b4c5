/*
 * Maps the login item service's raw status to the application's own status and brings the
 * registration in line with a wanted state. `setEnabled` reads the status through `status`, lets
 * `launchAtLoginSystemChangeNeeded` decide, and makes at most one call on the service.
 */
#include "VindrelApp/SystemIntegration/LoginItems/LoginItemController.hpp"

#include "VindrelPlatform/Xdg/XdgAutostartLoginItemService.hpp"

namespace vindrel::LoginItemController {

LaunchAtLoginSystemStatus systemStatus(std::int64_t serviceStatus) {
    switch (serviceStatus) {
        case LoginItemServiceStatus::notRegistered:
            return LaunchAtLoginSystemStatus::notRegistered;
        case LoginItemServiceStatus::enabled:
            return LaunchAtLoginSystemStatus::enabled;
        case LoginItemServiceStatus::requiresApproval:
            return LaunchAtLoginSystemStatus::requiresApproval;
        case LoginItemServiceStatus::notFound:
            return LaunchAtLoginSystemStatus::unavailable;
        // The raw status is a plain integer, so values outside the four known ones can arrive and
        // must still map to something.
        default:
            return LaunchAtLoginSystemStatus::unknown;
    }
}

LaunchAtLoginSystemStatus status(LoginItemService& service) { return systemStatus(service.status()); }

void setEnabled(bool enabled, LoginItemService& service) {
    switch (launchAtLoginSystemChangeNeeded(enabled, status(service))) {
        case LaunchAtLoginSystemChange::none:
            return;
        case LaunchAtLoginSystemChange::registerItem:
            service.registerItem();
            return;
        case LaunchAtLoginSystemChange::unregisterItem:
            service.unregisterItem();
            return;
    }
}

LoginItemService& systemService() {
    // Built on the first call and kept for the rest of the process, so the environment is read for
    // it only once.
    static XdgAutostartLoginItemService service(
        XdgAutostartLoginItemService::standardConfiguration(ApplicationPaths::processEnvironment()));
    return service;
}

}  // namespace vindrel::LoginItemController
