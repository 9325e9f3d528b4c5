#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vindrel {

// An icon as a running application states it: rows of 32-bit ARGB pixels (not premultiplied), top row first.
struct ApplicationIconPixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> argb;

    bool operator==(const ApplicationIconPixels&) const = default;
};

// Where an installed application's icon is found: a name of the icon theme, or an image file.
struct ApplicationIconLocation {
    enum class Kind { themeName, imageFile };
    Kind kind = Kind::themeName;
    std::string value;

    bool operator==(const ApplicationIconLocation&) const = default;
};

// Application icons for the window lists. What other programs state is untrusted: every answer has been
// checked for size and shape, and no path is ever built from a bundle identifier. Main thread.
class ApplicationIconSource {
public:
    virtual ~ApplicationIconSource() = default;

    // The icon the running application shows, in the size nearest `desiredSide` pixels; the window (when
    // known) is asked first. None when the application states no usable icon.
    virtual std::optional<ApplicationIconPixels> runningApplicationIcon(std::int32_t processIdentifier,
                                                                        std::optional<std::int64_t> windowNumber,
                                                                        std::int32_t desiredSide) = 0;
    // The icon of the installed application with this bundle identifier, when one is known.
    virtual std::optional<ApplicationIconLocation> installedApplicationIcon(const std::string& bundleIdentifier) = 0;
};

}  // namespace vindrel
