#include "VindrelApp/Support/ShellWindow.hpp"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <algorithm>

namespace vindrel::ShellWindow {

namespace {

// Qt's xcb values for _NET_WM_WINDOW_TYPE_NORMAL and _NET_WM_WINDOW_TYPE_DIALOG; Qt writes them in this order.
constexpr int normalWindowType = 0x01;
constexpr int dialogWindowType = 0x80;
// Set once the window has been placed, so a later showing keeps where the user moved it.
constexpr const char* placedProperty = "vindrelShellWindowPlaced";

QScreen* screenForNewWindow() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

std::unique_ptr<QWidget> makeFixed(const QString& title, QSize size) {
    auto window = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    window->setWindowTitle(title);
    window->setFixedSize(size);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    requestFloating(*window);
    return window;
}

void fitHeightToContent(QWidget& window) {
    QLayout* layout = window.layout();
    if (layout == nullptr) return;
    layout->activate();
    const int width = window.width();
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    if (const QScreen* screen = screenForNewWindow()) height = std::min(height, screen->availableGeometry().height());
    if (height > 0) window.setFixedSize(width, height);
}

void requestFloating(QWidget& window) {
    // A Qt dialog type would also make the window transient for Qt's hidden client leader, which managers read
    // as an invalid owner; the type alone is asked for through the window, before its native window exists.
    window.setAttribute(Qt::WA_NativeWindow);
    if (QWindow* handle = window.windowHandle())
        handle->setProperty("_q_xcb_wm_window_type", normalWindowType | dialogWindowType);
}

void placeAtCenter(QWidget& window) {
    const QScreen* screen = screenForNewWindow();
    if (screen == nullptr) return;
    const QRect visible = screen->availableGeometry();
    const QSize size = window.frameGeometry().size().expandedTo(window.size());
    window.move(visible.x() + (visible.width() - size.width()) / 2, visible.y() + (visible.height() - size.height()) / 2);
    window.setProperty(placedProperty, true);
}

void present(QWidget& window) {
    if (!window.isVisible() && !window.property(placedProperty).toBool()) placeAtCenter(window);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace vindrel::ShellWindow
