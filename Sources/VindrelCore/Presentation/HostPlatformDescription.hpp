#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vindrel {

// How texts name the access the window registry needs to read and switch windows, and how it is gained. The
// defaults are a system with an Accessibility permission and a settings page that grants it; a desktop where
// no permission exists (X11: the display and an EWMH window manager only have to answer) supplies its own.
struct WindowAccessTerms {
    // The status line's label and its two states ("Accessibility: granted").
    std::string statusName = "Accessibility";
    std::string availableState = "granted";
    std::string unavailableState = "not granted";
    // The status menu's command while access is missing; empty keeps the permission request's own title.
    std::string requestTitle;
    // Whether a settings page can grant the access; without one no menu offers to open it.
    bool hasSettingsPage = true;

    std::string statusLine(bool available) const {
        return statusName + ": " + (available ? availableState : unavailableState);
    }

    bool operator==(const WindowAccessTerms&) const = default;
};

// What the user-facing texts state about the system this build runs on. The platform layer fills it
// (operating system from os-release, the window backend it drives), so no text names a system that
// is not the one in use.
struct HostPlatformDescription {
    // The terms below keep their defaults unless the platform sets them.
    HostPlatformDescription(std::string operatingSystemName_ = {}, std::string operatingSystemVersion_ = {},
                            std::string windowBackend_ = {})
        : operatingSystemName(std::move(operatingSystemName_)),
          operatingSystemVersion(std::move(operatingSystemVersion_)),
          windowBackend(std::move(windowBackend_)) {}

    // The operating system's name as texts mention it, e.g. "Debian GNU/Linux".
    std::string operatingSystemName;
    // The operating system's human-readable version, e.g. "Debian GNU/Linux 12 (bookworm)".
    std::string operatingSystemVersion;
    // The window system and protocol the registry reads, e.g. "X11/EWMH".
    std::string windowBackend;
    // The component that serves windows, as the diagnostics name it, e.g. "X server".
    std::string windowServerName = "WindowServer";
    WindowAccessTerms windowAccess;

    // From the text of an os-release file: the name is NAME, the version the first of VERSION,
    // VERSION_ID, BUILD_ID and PRETTY_NAME that is set; absent keys take the format's default "Linux".
    static HostPlatformDescription fromOsRelease(std::string_view contents, std::string windowBackend);
    // Reads /etc/os-release, else /usr/lib/os-release; when neither is readable, the defaults.
    static HostPlatformDescription current(std::string windowBackend);

    bool operator==(const HostPlatformDescription&) const = default;
};

}  // namespace vindrel
