#include "VindrelPlatform/X11/X11HostPlatform.hpp"

namespace vindrel::x11 {

HostPlatformDescription hostPlatformDescription() {
    HostPlatformDescription host = HostPlatformDescription::current("X11/EWMH");
    host.windowServerName = "X server";
    host.windowAccess.statusName = "Window Manager";
    host.windowAccess.availableState = "found";
    host.windowAccess.unavailableState = "not found";
    // Nothing can be granted: what helps is a window manager that starts, and the check runs again.
    host.windowAccess.requestTitle = "Check for Window Manager Again";
    host.windowAccess.hasSettingsPage = false;
    return host;
}

}  // namespace vindrel::x11
