#pragma once

class QWidget;

// The shared look of the floating panels: no title bar or window buttons, a transparent window background
// for the rounded surface to draw on, and moving the panel by dragging its background. The owner sets the
// window type (tool panel, tooltip) and stacking; applying the chrome twice changes nothing more.
namespace vindrel::PanelWindowChrome {

void apply(QWidget& window);

}  // namespace vindrel::PanelWindowChrome
