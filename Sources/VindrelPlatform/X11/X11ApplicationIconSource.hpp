#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "VindrelPlatform/System/ApplicationIconSource.hpp"
#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"

struct xcb_connection_t;

namespace vindrel {

// Application icons on X11: the window's _NET_WM_ICON (read only from a window the X server says the process
// owns, when the server can say; without a window, from the first managed window the server says it owns),
// else the desktop entry of the bundle identifier. The property is another
// client's: its type, format and length are checked, each entry's size is checked against what was read,
// and the read itself is capped.
class X11ApplicationIconSource final : public ApplicationIconSource {
public:
    static constexpr std::uint32_t maximumSide = 1024;
    // The most 32-bit values read of one property: one icon of the largest size and a few smaller ones.
    static constexpr std::uint32_t maximumPropertyValues = 2 * (2 + maximumSide * maximumSide);

    // The most managed windows looked through for a process's windows.
    static constexpr std::uint32_t maximumClientWindows = 65536;

    // The connection is not owned and must outlive the source; without a locator nothing is installed.
    X11ApplicationIconSource(xcb_connection_t* connection, std::shared_ptr<DesktopEntryIconLocator> locator);
    ~X11ApplicationIconSource() override;

    std::optional<ApplicationIconPixels> runningApplicationIcon(std::int32_t processIdentifier,
                                                                std::optional<std::int64_t> windowNumber,
                                                                std::int32_t desiredSide) override;
    std::optional<ApplicationIconLocation> installedApplicationIcon(const std::string& bundleIdentifier) override;

    // The entry of a _NET_WM_ICON value whose larger side is nearest `desiredSide` (the larger one on a tie,
    // the first among equals). Entries sized outside 1...1024 are skipped; an entry longer than what remains
    // ends the walk, since nothing after it can be framed.
    static std::optional<ApplicationIconPixels> bestIcon(std::span<const std::uint32_t> property,
                                                         std::int32_t desiredSide);

private:
    // A 32-bit property of that type, capped; empty when it is missing or of another shape.
    std::vector<std::uint32_t> values(std::uint32_t window, std::uint32_t property, std::uint32_t type,
                                      std::uint32_t maximumValues);
    std::optional<ApplicationIconPixels> windowIcon(std::uint32_t window, std::int32_t desiredSide);

    xcb_connection_t* connection_;
    std::shared_ptr<DesktopEntryIconLocator> locator_;
    std::uint32_t iconAtom_ = 0;
    std::uint32_t clientListAtom_ = 0;
    std::uint32_t rootWindow_ = 0;
};

}  // namespace vindrel
