#include "VindrelPlatform/X11/X11HostPlatform.hpp"

#include <string>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel::x11 {

ShortcutNaming shortcutNaming() {
    ShortcutNaming naming;
    // Command is the Super key and Option is Alt here; the keys are named as X11 desktops label them.
    naming.modifierNames = {"Super", "Alt", "Ctrl", "Shift"};
    naming.separator = "+";
    return naming;
}

HostPlatformDescription hostPlatformDescription() {
    HostPlatformDescription host = HostPlatformDescription::current("X11/EWMH");
    host.windowServerName = "X server";
    host.windowAccess.statusName = "Window Manager";
    host.windowAccess.availableState = "found";
    host.windowAccess.unavailableState = "not found";
    // Nothing can be granted: what helps is a window manager that starts, and the check runs again.
    host.windowAccess.requestTitle = "Check for Window Manager Again";
    host.windowAccess.hasSettingsPage = false;
    host.windowAccess.availableSentence = "A window manager is running.";
    host.windowAccess.unavailableSentence = "No window manager is running yet.";
    host.windowAccess.explanation = std::string(VindrelProduct::displayName) +
                                    " reads window titles and activates the window you choose through the window manager.";
    host.shortcutNaming = shortcutNaming();
    // Launch at Login is an entry in the XDG autostart folder.
    host.launchAtLogin = LaunchAtLoginTerms::autostartFolder(host.operatingSystemName);
    return host;
}

}  // namespace vindrel::x11
