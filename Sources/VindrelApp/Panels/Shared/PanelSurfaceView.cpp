#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtCore/QByteArray>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <cstdlib>
#include <memory>
#include <string>

#include "VindrelApp/Support/PanelColors.hpp"

namespace vindrel {

namespace {

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The translucent look: the window colour, a little see-through, inside a hairline of the separator colour.
class VisualEffectBackingView final : public QWidget {
public:
    VisualEffectBackingView(const PanelSurfaceView& surface, QWidget* parent) : QWidget(parent), surface_(surface) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(QPen(PanelColors::separator(palette()), 0.5));
        painter.setBrush(PanelColors::withAlpha(PanelColors::windowBackground(palette()), 0.92));
        painter.drawPath(roundedPath(bounds, surface_.cornerRadius()));
    }

private:
    const PanelSurfaceView& surface_;
};

// The opaque look: the window colour, bordered by the separator colour only under increased contrast.
class OpaquePanelBackingView final : public QWidget {
public:
    OpaquePanelBackingView(const PanelSurfaceView& surface, QWidget* parent) : QWidget(parent), surface_(surface) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool border = PanelSurfaceView::wantsIncreasedContrast();
        QRectF bounds = rect();
        if (border) {
            bounds.adjust(0.5, 0.5, -0.5, -0.5);
            painter.setPen(QPen(PanelColors::separator(palette()), 1));
        } else {
            painter.setPen(Qt::NoPen);
        }
        painter.setBrush(PanelColors::windowBackground(palette()));
        painter.drawPath(roundedPath(bounds, surface_.cornerRadius()));
    }

private:
    const PanelSurfaceView& surface_;
};

}  // namespace

PanelSurfaceView::PanelSurfaceView(PanelVisualStyle::Surface surface, double cornerRadius,
                                   RenderingModeProvider provider, QWidget* parent)
    : QWidget(parent),
      contentView_(new PanelContentView(this)),
      surface_(surface),
      renderingModeProvider_(provider ? std::move(provider) : RenderingModeProvider(&PanelSurfaceView::currentRenderingMode)),
      state_(PanelVisualStyle::values(surface).initialMaterialState),
      cornerRadius_(cornerRadius) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rebuildSurface(true);
}

PanelSurfaceRenderingMode PanelSurfaceView::currentRenderingMode() {
    if (wantsIncreasedContrast() || !compositingManagerRunning()) return PanelSurfaceRenderingMode::opaque;
    return PanelSurfaceRenderingMode::visualEffect;
}

bool PanelSurfaceView::wantsIncreasedContrast() {
    const QByteArray appearance = qgetenv("VINDREL_APPEARANCE");
    return appearance == "high-contrast-light" || appearance == "high-contrast-dark";
}

bool PanelSurfaceView::compositingManagerRunning() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr) return true;
    xcb_connection_t* connection = x11->connection();
    if (connection == nullptr) return true;
    // An atom lives as long as the server: asked once, every later check is one round trip. Only the GUI
    // thread asks.
    static xcb_connection_t* atomConnection = nullptr;
    static xcb_atom_t selection = XCB_ATOM_NONE;
    if (atomConnection != connection || selection == XCB_ATOM_NONE) {
        // The screen number of DISPLAY (":0.1" is screen 1); libxcb wants every out-parameter.
        char* host = nullptr;
        int display = 0;
        int screen = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
        std::free(host);
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        const xcb_intern_atom_cookie_t atomCookie =
            xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str());
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
        // An atom nobody created has no owner; it is asked for again, as a compositor may create it later.
        if (!atom || atom->atom == XCB_ATOM_NONE) return false;
        atomConnection = connection;
        selection = atom->atom;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void PanelSurfaceView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    updateWindowMask();
    if (backingView_ != nullptr) backingView_->update();
}

void PanelSurfaceView::renderingModeMayHaveChanged() {
    // Holds the surface weakly: a queued call to a destroyed receiver is dropped.
    QMetaObject::invokeMethod(this, [this] { rebuildSurface(false); }, Qt::QueuedConnection);
}

void PanelSurfaceView::rebuildSurface(bool force) {
    PanelSurfaceRenderingMode wanted = renderingModeProvider_();
    if (wanted == PanelSurfaceRenderingMode::liquidGlass) wanted = PanelSurfaceRenderingMode::visualEffect;
    cutsCorners_ = wanted == PanelSurfaceRenderingMode::opaque && !compositingManagerRunning();
    if (!force && wanted == renderingMode_) {
        updateWindowMask();
        return;
    }
    QWidget* old = backingView_;
    renderingMode_ = wanted;
    if (wanted == PanelSurfaceRenderingMode::opaque) {
        backingView_ = new OpaquePanelBackingView(*this, this);
    } else {
        backingView_ = new VisualEffectBackingView(*this, this);
    }
    // The content moves to the new background before the old one goes, so it is never destroyed with it.
    contentView_->setParent(backingView_);
    delete old;
    layOutChildren();
    backingView_->show();
    contentView_->show();
    updateWindowMask();
}

bool PanelSurfaceView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        rebuildSurface(false);
        break;
    case QEvent::ParentChange:
        updateWindowMask();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        renderingModeMayHaveChanged();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PanelSurfaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutChildren();
    updateWindowMask();
}

void PanelSurfaceView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateWindowMask();
}

void PanelSurfaceView::layOutChildren() {
    backingView_->setGeometry(rect());
    // The content fills the surface exactly, whatever the background.
    contentView_->setGeometry(QRect(QPoint(0, 0), size()));
}

void PanelSurfaceView::updateWindowMask() {
    QWidget* top = window();
    // Without a compositing manager the transparent corners would show black: the window is cut to shape.
    const bool wanted = top != nullptr && top->isWindow() && cutsCorners_;
    if (maskedWindow_ != nullptr && (!wanted || maskedWindow_ != top)) maskedWindow_->clearMask();
    if (wanted) {
        const QRect inWindow(top == this ? QPoint(0, 0) : mapTo(top, QPoint(0, 0)), size());
        top->setMask(QRegion(roundedPath(inWindow, cornerRadius_).toFillPolygon().toPolygon()));
        maskedWindow_ = top;
    } else {
        maskedWindow_ = nullptr;
    }
}

}  // namespace vindrel
