/*
 * Keeps one fixed set of sizes per panel family and styles search fields from it. The value sets
 * and the curve are function statics, built on first use, so the returned references stay valid
 * after the call.
 */
#include "VindrelApp/Panels/Shared/PanelVisualStyle.hpp"

#include <QtWidgets/QLineEdit>

#include "VindrelApp/Support/PanelFonts.hpp"

namespace vindrel::PanelVisualStyle {

const SurfaceValues& values(Surface surface) {
    // Control sizes as heights: large 30, regular 22.
    static const SurfaceValues switcher{30, 18, 11, 26, 1, MaterialState::followsWindowActiveState};
    static const SurfaceValues sidebarValues{22, 12, 10.5, 34, 2, MaterialState::active};
    // A surface other than windowSwitcher takes the sidebar's values, so a third enumerator would
    // too.
    return surface == Surface::windowSwitcher ? switcher : sidebarValues;
}

void configureSearchField(QLineEdit& field, Surface surface) {
    const SurfaceValues& style = values(surface);
    field.setMinimumHeight(style.searchFieldHeight);
    field.setFrame(false);
    field.setAutoFillBackground(false);
    // A copy: the transparent base reaches the field through setPalette below.
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(palette);
    field.setFont(PanelFonts::system(style.searchFieldFontSize, QFont::Normal));
    field.setAttribute(Qt::WA_MacShowFocusRect, false);
}

const QEasingCurve& sidebarExpandTimingFunction() {
    static const QEasingCurve curve(QEasingCurve::Linear);
    return curve;
}

}  // namespace vindrel::PanelVisualStyle
