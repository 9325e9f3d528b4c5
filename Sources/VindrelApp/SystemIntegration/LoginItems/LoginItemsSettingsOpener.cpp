/*
 * Finds the autostart folder for an environment and hands its address to the opener. The overload
 * without arguments supplies the system opener and the process environment.
 */
#include "VindrelApp/SystemIntegration/LoginItems/LoginItemsSettingsOpener.hpp"

#include "VindrelApp/SystemIntegration/SystemSettingsLinks.hpp"
#include "VindrelPlatform/Xdg/XdgAutostartLoginItemService.hpp"

namespace vindrel::LoginItemsSettingsOpener {

std::vector<std::string> loginItemsSettingsURLs(const ApplicationPaths::Environment& environment) {
    std::vector<std::string> addresses;
    // A relative folder is dropped like a missing one, since a file address needs an absolute
    // path; the list is then empty and there is nothing to open.
    if (const auto folder = XdgAutostartLoginItemService::autostartDirectory(environment); folder && folder->is_absolute())
        addresses.push_back(SystemSettingsLinks::fileAddress(*folder));
    return addresses;
}

bool openLoginItemsSettings(UrlOpener& opener, const ApplicationPaths::Environment& environment) {
    return SystemSettingsLinks::openFirst(opener, loginItemsSettingsURLs(environment));
}

bool openLoginItemsSettings() {
    return openLoginItemsSettings(SystemSettingsLinks::systemOpener(), ApplicationPaths::processEnvironment());
}

}  // namespace vindrel::LoginItemsSettingsOpener
