#pragma once

#include <QtGui/QIcon>
#include <array>

// Application icons as the sidebar draws them: pre-rendered once into bitmaps of 30 points at pixel ratios 1
// and 2, so scrolling and refreshing never scale an icon again.
namespace vindrel::SidebarIconRasterizer {

inline constexpr int iconSide = 30;
inline constexpr std::array<int, 2> scaleFactors{1, 2};

// A symbolic icon (a mask, tinted where it is drawn) comes back unchanged, and so does any icon when a
// bitmap cannot be made; any other comes back as two bitmaps of 30 and 60 pixels.
QIcon prepare(const QIcon& source);

}  // namespace vindrel::SidebarIconRasterizer
