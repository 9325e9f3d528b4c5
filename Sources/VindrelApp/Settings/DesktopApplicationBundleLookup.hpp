#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/Settings/ApplicationBundleLookup.hpp"
#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"

namespace vindrel {

class ApplicationIconSource;

// Installed applications as the desktop entries of the XDG data folders describe them, and application icons
// from the system's icon source. An entry is another program's file: it is read up to a size cap, only a
// "Type=Application" entry is an application, and an identifier outside [A-Za-z0-9._-] is not stated. Entries
// are found by listed file name or StartupWMClass, never by a path built from an identifier. Main thread.
class DesktopApplicationBundleLookup final : public ApplicationBundleLookup {
public:
    // The side, in logical pixels, icons are fetched at; views draw them at 24 or 16.
    static constexpr int iconSide = 32;

    // Without an icon source, running applications have no icon of their own.
    explicit DesktopApplicationBundleLookup(
        std::shared_ptr<ApplicationIconSource> icons,
        std::shared_ptr<DesktopEntryIconLocator> entries = DesktopEntryIconLocator::standard());

    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) override;
    std::optional<ApplicationBundle> bundle(const std::string& url) override;
    QIcon iconForFile(const std::string& url) override;
    QIcon icon(const RunningApplicationInfo& application) override;

private:
    std::shared_ptr<ApplicationIconSource> icons_;
    std::shared_ptr<DesktopEntryIconLocator> entries_;
};

}  // namespace vindrel
