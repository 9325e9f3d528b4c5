#pragma once

#include <QtGui/QImage>

#include "VindrelPlatform/System/ApplicationIconSource.hpp"

namespace vindrel::ApplicationIconImage {

// The application's device pixel ratio, at least 1: icons are fetched at their side in points times this.
double devicePixelRatio();

// The pixels a running application stated; a null image when they do not fill the stated size.
QImage fromPixels(const ApplicationIconPixels& pixels);
// The theme icon at `pixelSide` pixels, or the image file when it decodes to at most 4096 pixels a side; a
// null image when there is none.
QImage fromLocation(const ApplicationIconLocation& location, int pixelSide);

}  // namespace vindrel::ApplicationIconImage
