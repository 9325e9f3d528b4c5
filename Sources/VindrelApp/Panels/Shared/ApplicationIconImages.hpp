#pragma once

#include <QtGui/QImage>

#include "VindrelPlatform/System/ApplicationIconSource.hpp"

// Pictures of the icons the window lists show, from what the icon source reported. A picture that cannot
// be read is null.
namespace vindrel::ApplicationIconImages {

QImage image(const ApplicationIconPixels& pixels);
// A theme icon is rendered `pixelSide` pixels square; an image file is read whole, up to 4096 pixels a side.
QImage image(const ApplicationIconLocation& location, int pixelSide);

}  // namespace vindrel::ApplicationIconImages
