#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <cstdlib>
#include <memory>
#include <utility>

#include "VindrelApp/Panels/Shared/PanelWindowChrome.hpp"
#include "VindrelCore/Domain/Shortcuts/PanelCancelShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/PanelCloseShortcut.hpp"

namespace vindrel {

namespace {
// Qt's xcb value for _NET_WM_WINDOW_TYPE_UTILITY.
constexpr int utilityWindowType = 0x20;
}  // namespace

xcb_connection_t* PanelShortcutWindow::toolkitConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

std::uint32_t PanelShortcutWindow::internAtom(xcb_connection_t* connection, std::string_view name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

PanelShortcutWindow::PanelShortcutWindow(XKeyCodeLookup keyCodeLookup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      keyCodeLookup_(std::move(keyCodeLookup)) {
    // A utility window, as a tool window would be, but not Qt's tool type: on X11 Qt makes every tool window
    // without a parent transient for its hidden client leader, which managers read as an invalid owner (marco
    // warns of it at every map). A native top-level is what it is anyway; asking for one makes its QWindow now,
    // before the native window, which reads the type from it when it is made.
    setAttribute(Qt::WA_NativeWindow);
    if (QWindow* handle = windowHandle()) handle->setProperty("_q_xcb_wm_window_type", utilityWindowType);
    setFocusPolicy(Qt::StrongFocus);
    // Sees every event for the panel before the receiver does; only events for the panel are looked at.
    qApp->installEventFilter(this);
}

PanelShortcutWindow::~PanelShortcutWindow() {
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool PanelShortcutWindow::isInsidePanel(QObject* object) const {
    // Widgets only: a key event also passes the panel's native window first, and must be offered once.
    if (!object->isWidgetType()) return false;
    const auto* widget = static_cast<const QWidget*>(object);
    return widget == this || isAncestorOf(widget);
}

bool PanelShortcutWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == nullptr || event == nullptr || !isInsidePanel(watched)) return false;
    if (interceptSearchEvent && interceptSearchEvent(*event)) return true;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claims the panel's own shortcuts before any application shortcut or the focused child can; the key
        // press that follows is handled below.
        auto& keyEvent = static_cast<QKeyEvent&>(*event);
        if (panelShortcutCallback(keyEvent) != nullptr) {
            keyEvent.accept();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto& keyEvent = static_cast<QKeyEvent&>(*event);
        if (const std::function<void()>* callback = panelShortcutCallback(keyEvent)) {
            keyEvent.accept();
            (*callback)();
            return true;
        }
    }
    return false;
}

void PanelShortcutWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Taken out first: the call may set the next one.
    if (const std::function<void()> callback = std::exchange(afterNextPaint, nullptr)) callback();
}

void PanelShortcutWindow::keyPressEvent(QKeyEvent* event) {
    // A press reaches the window itself when no child took it.
    if (handOnUnusedKey && handOnUnusedKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanelShortcutWindow::markAsPanelBeforeMap() {
    xcb_connection_t* connection = toolkitConnection();
    if (connection == nullptr) return;
    if (!panelAtoms_) {
        panelAtoms_ = {internAtom(connection, "_NET_WM_STATE"), internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                       internAtom(connection, "_NET_WM_STATE_SKIP_PAGER"), internAtom(connection, "_NET_WM_STATE_STICKY")};
    }
    const auto [stateAtom, skipTaskbar, skipPager, sticky] = *panelAtoms_;
    const auto id = static_cast<xcb_window_t>(winId());
    // On every desktop through the sticky state rather than _NET_WM_DESKTOP's "all desktops": given that value before
    // the map, xfwm4 never showed the switcher panel.
    const std::array<xcb_atom_t, 3> states{skipTaskbar, skipPager, sticky};
    // The toolkit adds its own states (above) to what it finds here when it maps the window.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

void PanelShortcutWindow::cancelOperation() {
    if (performPanelCancel) performPanelCancel();
}

const std::function<void()>* PanelShortcutWindow::panelShortcutCallback(const QKeyEvent& event) const {
    const TranslatedKeyPress press = KeyEventTranslation::translate(event, keyCodeLookup_);
    if (!press.keyCode) return nullptr;
    // In table order: close, then cancel. A row whose callback is unset lets the key go on.
    if (PanelCloseShortcut::shouldClose(*press.keyCode, press.command, press.control, press.option, press.shift)) {
        return performPanelClose ? &performPanelClose : nullptr;
    }
    if (PanelCancelShortcut::shouldCancel(*press.keyCode, press.command, press.control, press.option, press.shift)) {
        return performPanelCancel ? &performPanelCancel : nullptr;
    }
    return nullptr;
}

}  // namespace vindrel
