#pragma once

#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

namespace vindrel::x11 {

// What the user-facing texts state about an X11 desktop: the operating system from os-release, the X server
// that serves the windows, and the access the registry needs, which is no permission at all: the display
// and an EWMH window manager only have to answer.
HostPlatformDescription hostPlatformDescription();
// How an X11 desktop names the keys of a shortcut: "Super+Tab" (Command is the Super key, Option is Alt).
ShortcutNaming shortcutNaming();

}  // namespace vindrel::x11
