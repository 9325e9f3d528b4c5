#include "VindrelApp/Support/ShellWindow.hpp"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace vindrel::ShellWindow {

std::unique_ptr<QWidget> makeFixed(const QString& title, QSize size) {
    auto window = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    window->setWindowTitle(title);
    window->setFixedSize(size);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    return window;
}

void present(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace vindrel::ShellWindow
