#pragma once

#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtCore/QString>
#include <string_view>

// The core names its symbols ("magnifyingglass", "lock.shield"...); here they become the desktop theme's
// freedesktop icons, drawn in one tint colour, with a simple drawing of our own where the theme has none.
namespace vindrel::SymbolIcons {

// The freedesktop icon name for a symbol; empty for an unknown symbol.
QString themeName(std::string_view symbolName);

// The symbol at `side` logical pixels, tinted. An unknown symbol gives a plain rounded square.
QPixmap pixmap(std::string_view symbolName, int side, const QColor& tint, double devicePixelRatio = 1.0);

}  // namespace vindrel::SymbolIcons
