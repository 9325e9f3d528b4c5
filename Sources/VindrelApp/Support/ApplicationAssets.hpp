#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <functional>
#include <optional>

namespace vindrel {

// The application's own pictures ("AppIcon", "WelcomeHero-Dark", "WelcomeHero-Light"), drawn as SVG and
// rendered at the size asked for.
namespace ApplicationAssets {

// A picture by name at `size` (device pixels), none when there is no such asset.
using Lookup = std::function<std::optional<QPixmap>(const QString& name, QSize size)>;

std::optional<QPixmap> image(const QString& name, QSize size);
// The built-in lookup.
Lookup bundled();
// The application's icon: the application window icon when one is set, else "AppIcon".
QPixmap applicationIcon(QSize size);

}  // namespace ApplicationAssets

}  // namespace vindrel
