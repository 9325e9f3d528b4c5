#pragma once

#include <QtCore/QEasingCurve>

class QLineEdit;

namespace vindrel {

// The look shared by the floating panels, per panel family.
namespace PanelVisualStyle {

enum class Surface { windowSwitcher, sidebar };

// How a panel's background material follows the window's activity.
enum class MaterialState { followsWindowActiveState, active, inactive };

struct SurfaceValues {
    int searchFieldHeight;
    double searchFieldFontSize;
    double noticeFontSize;
    int noticeHeight;
    int noticeLines;
    MaterialState initialMaterialState;
};

const SurfaceValues& values(Surface surface);

// A borderless search field without background at the surface's size.
void configureSearchField(QLineEdit& field, Surface surface);

// The sidebar's expand animation curve.
const QEasingCurve& sidebarExpandTimingFunction();

}  // namespace PanelVisualStyle

}  // namespace vindrel
