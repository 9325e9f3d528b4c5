#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Models/ScreenSpace.hpp"
#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelCore/Domain/Settings/SettingsEnumerations.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarPresentationStateMachine.hpp"
#include "VindrelPlatform/System/Screens.hpp"

// Where the sidebar panel sits for each of its modes, in screen space (y up). Pure arithmetic: the panel controller
// feeds it the screens, the pointer, the rows and the width variable, and converts the answer to X once.
namespace vindrel::SidebarFrameLayout {

inline constexpr double iconStripWidth = 44;
inline constexpr double minimumExpandedWidth = 180;
inline constexpr double maximumExpandedWidth = 220;

// The expanded width the "VINDREL_SIDEBAR_WIDTH" value asks for, clamped to 180-220. The whole value must be one
// finite number in the C locale; anything else (spaces, words, nan, inf, hex, an out-of-range exponent) is ignored.
std::optional<double> widthOverride(std::optional<std::string_view> value);

// The height the rows need before padding: 22 a header, 28 a window or application; an empty list 150 expanded and
// 36 as the icon strip.
double contentHeight(const std::vector<SidebarListRow>& rows, bool iconStrip);

// The screen the panel goes to: the target display's, else the one under the pointer, else the main one; none
// without a main screen (the caller then centres the window).
std::optional<ScreenInfo> screen(const std::vector<ScreenInfo>& screens, std::optional<std::uint32_t> targetDisplayID,
                                 ScreenPoint pointer);

// The frame for `mode` (the target during a transition) on a screen's visible frame, made integral.
WindowFrame frame(const WindowFrame& visibleFrame, SidebarScreenEdge edge, SidebarPresentationStateMachine::Mode mode,
                  std::optional<double> widthOverride, const std::vector<SidebarListRow>& rows);

// The smallest frame with whole-number edges that holds `frame`: origin floored, far edges ceiled.
WindowFrame integral(const WindowFrame& frame);

}  // namespace vindrel::SidebarFrameLayout
