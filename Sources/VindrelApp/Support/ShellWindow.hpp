#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <memory>

class QWidget;

// The application's own ordinary windows (About, welcome, diagnostics): made once, kept while closed.
namespace vindrel::ShellWindow {

// A titled window with close and minimise buttons, of a fixed size (not resizable), holding one
// margin-less vertical layout.
std::unique_ptr<QWidget> makeFixed(const QString& title, QSize size);
// Shows the window in front and gives it the keyboard.
void present(QWidget& window);

}  // namespace vindrel::ShellWindow
