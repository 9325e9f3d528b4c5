#include "VindrelApp/Panels/Shared/PanelWindowChrome.hpp"

#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

namespace vindrel::PanelWindowChrome {

namespace {

constexpr const char* moverName = "vindrel-panel-background-mover";

// A left press that no child took (it bubbled up to the window) starts a window-manager move.
class BackgroundMover final : public QObject {
public:
    explicit BackgroundMover(QWidget& window) : QObject(&window), window_(window) { setObjectName(moverName); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_ || event->type() != QEvent::MouseButtonPress) return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) return false;
        QWindow* handle = window_.windowHandle();
        return handle != nullptr && handle->startSystemMove();
    }

private:
    QWidget& window_;
};

}  // namespace

void apply(QWidget& window) {
    const Qt::WindowFlags wanted = window.windowFlags() | Qt::FramelessWindowHint;
    if (wanted != window.windowFlags()) window.setWindowFlags(wanted);
    // Without a compositing manager nothing blends a translucent window: such a window is drawn opaque and cut to
    // its shape by the surface's window mask instead (a translucent window under a mask is not fully repainted).
    const bool translucent = PanelSurfaceView::compositingManagerRunning();
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    window.setAutoFillBackground(!translucent);
    if (window.findChild<QObject*>(moverName, Qt::FindDirectChildrenOnly) == nullptr) {
        window.installEventFilter(new BackgroundMover(window));
    }
}

void hide(QWidget& window) {
    if (window.isVisible() && window.underMouse()) {
        if (QWindow* handle = window.windowHandle()) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(handle, &leave);
        }
    }
    window.hide();
}

}  // namespace vindrel::PanelWindowChrome
