#pragma once

#include <QtGui/QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VindrelPlatform/System/ApplicationIconSource.hpp"
#include "VindrelPlatform/Xdg/IconThemeLookup.hpp"

namespace vindrel::ApplicationIconImage {

// The application's device pixel ratio, at least 1: icons are fetched at their side in points times this.
double devicePixelRatio();

// The pixels a running application stated; a null image when they do not fill the stated size.
QImage fromPixels(const ApplicationIconPixels& pixels);
// The theme icon, found through the icon theme, or the image file, at `pixelSide` pixels for a drawing and as
// stored for a picture of at most 4096 pixels a side; a null image when there is none.
QImage fromLocation(const ApplicationIconLocation& location, int pixelSide);

// The one icon lookup of every list: the installed application's icon (its desktop entry's), else the icon the
// running application states (its window's, when a window is given and the system confirms its process), else a
// null image.
QImage applicationIcon(ApplicationIconSource* source, std::int32_t processIdentifier,
                       std::optional<std::int64_t> windowNumber, const std::string& bundleIdentifier,
                       int pixelSide);

// The icon at `pixelSide` pixels, scaled to fit and centred on a transparent square; a null image for none.
QImage squared(const QImage& image, int pixelSide);

// The icon theme lookup theme names go through: the user's theme as Qt knows it (else "hicolor" alone) over the
// environment's icon folders. Made at the first call, which is on the main thread (Qt names the theme); any
// thread after that.
std::shared_ptr<IconThemeLookup> iconTheme();
// Replaces it (tests point it at folders of their own).
void setIconTheme(std::shared_ptr<IconThemeLookup> lookup);

// The installed applications changed: the icon theme lists its folders again and icons kept by the lists are
// fetched again. Any thread.
void installedApplicationsChanged();
// Counts those changes, so a list can tell that the icons it keeps are stale.
std::uint64_t installedApplicationsGeneration();

}  // namespace vindrel::ApplicationIconImage
