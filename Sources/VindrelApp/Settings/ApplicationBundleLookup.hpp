#pragma once

#include <QtGui/QIcon>
#include <optional>
#include <string>

#include "VindrelPlatform/System/RunningApplicationInfo.hpp"

namespace vindrel {

// What an installed application's bundle states about itself. On this platform the bundle is the
// application's desktop entry: its identifier is the entry's `StartupWMClass`, else its file name without
// ".desktop"; its display name is the entry's `Name`.
struct ApplicationBundle {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> displayName;

    bool operator==(const ApplicationBundle&) const = default;
};

// The workspace's knowledge of installed applications and of application icons, as the ignored-applications
// editor asks for it. The desktop implementation sits on the application icon source and its desktop-entry
// lookup, which find entries only by exact name or `StartupWMClass` and never build a path from an identifier.
class ApplicationBundleLookup {
public:
    virtual ~ApplicationBundleLookup() = default;

    // Where the installed application with this identifier is (its desktop entry); none when not installed.
    virtual std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) = 0;
    // The bundle at a location; none when it cannot be read or is no application.
    virtual std::optional<ApplicationBundle> bundle(const std::string& url) = 0;
    // The icon the desktop shows for the application at a location; a null icon when there is none.
    virtual QIcon iconForFile(const std::string& url) = 0;
    // A running application's icon; a null icon when it has none.
    virtual QIcon icon(const RunningApplicationInfo& application) = 0;
};

// Knows no installed application and no icon: every identifier shows as itself with the generic symbol.
class EmptyApplicationBundleLookup final : public ApplicationBundleLookup {
public:
    std::optional<std::string> urlForApplication(const std::string&) override { return std::nullopt; }
    std::optional<ApplicationBundle> bundle(const std::string&) override { return std::nullopt; }
    QIcon iconForFile(const std::string&) override { return {}; }
    QIcon icon(const RunningApplicationInfo&) override { return {}; }
};

}  // namespace vindrel
