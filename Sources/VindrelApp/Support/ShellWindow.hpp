#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <memory>

class QWidget;

// The application's own ordinary windows (About, welcome, settings, diagnostics): made once, kept while closed.
namespace vindrel::ShellWindow {

// A titled window with close and minimise buttons, of a fixed size (not resizable), holding one
// margin-less vertical layout.
std::unique_ptr<QWidget> makeFixed(const QString& title, QSize size);
// Keeps the fixed window's width and makes its height the one its content needs at that width (at most the
// screen's), so nothing is cut and no empty band is left under the content.
void fitHeightToContent(QWidget& window);
// Asks for a window every manager places as an ordinary window and a tiling manager (i3) floats at the size it
// asks for: the normal type followed by the dialog type, without a transient owner. Call before the window is
// first shown.
void requestFloating(QWidget& window);
// Centres the window on the screen under the pointer (else the primary screen), as a position the program
// asked for, which managers that would otherwise cascade it into a corner (Mutter) keep.
void placeAtCenter(QWidget& window);
// Shows the window in front and gives it the keyboard; a window shown for the first time is centred first.
void present(QWidget& window);

}  // namespace vindrel::ShellWindow
