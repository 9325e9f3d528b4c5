#pragma once

#include <optional>

#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelCore/Domain/Settings/SettingsEnumerations.hpp"

// Frames of the two floating panels, computed from a screen's visible frame. The requested sizes are clamped to what
// the screen allows; no snapping to whole points happens here.
namespace vindrel::FloatingPanelPlacement {

// The switcher panel: centred on the visible frame.
WindowFrame centeredFrame(const WindowFrame& visibleFrame, double preferredWidth, double preferredHeight,
                          double minimumWidth, double minimumHeight, double margin);

// The sidebar panel: flush against one side of the visible frame, centred vertically.
WindowFrame edgeAnchoredFrame(const WindowFrame& visibleFrame, SidebarScreenEdge edge, double preferredWidth,
                              double minimumWidth, double maximumWidth, std::optional<double> preferredHeight,
                              double verticalMargin);

}  // namespace vindrel::FloatingPanelPlacement
