#pragma once

class QWidget;

// The shared look of the floating panels: no title bar or window buttons, a transparent window background
// for the rounded surface to draw on, and moving the panel by dragging its background. The owner sets the
// window type (tool panel, tooltip) and stacking; applying the chrome twice changes nothing more.
namespace vindrel::PanelWindowChrome {

void apply(QWidget& window);

// Hides a panel window. When the pointer rests on it, Qt's hide asks the X server where the pointer is (a round
// trip, on the switch's path) to send enter and leave events; the panel first hears that the pointer left,
// which needs no request, and the hide then asks nothing.
void hide(QWidget& window);

}  // namespace vindrel::PanelWindowChrome
