#pragma once

#include <string>
#include <string_view>

namespace vindrel {

// What the user-facing texts state about the system this build runs on. The platform layer fills it
// (operating system from os-release, the window backend it drives), so no text names a system that
// is not the one in use.
struct HostPlatformDescription {
    // The operating system's name as texts mention it, e.g. "Debian GNU/Linux".
    std::string operatingSystemName;
    // The operating system's human-readable version, e.g. "Debian GNU/Linux 12 (bookworm)".
    std::string operatingSystemVersion;
    // The window system and protocol the registry reads, e.g. "X11/EWMH".
    std::string windowBackend;

    // From the text of an os-release file: the name is NAME, the version the first of VERSION,
    // VERSION_ID, BUILD_ID and PRETTY_NAME that is set; absent keys take the format's default "Linux".
    static HostPlatformDescription fromOsRelease(std::string_view contents, std::string windowBackend);
    // Reads /etc/os-release, else /usr/lib/os-release; when neither is readable, the defaults.
    static HostPlatformDescription current(std::string windowBackend);

    bool operator==(const HostPlatformDescription&) const = default;
};

}  // namespace vindrel
