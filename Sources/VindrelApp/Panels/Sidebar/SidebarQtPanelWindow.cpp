#include "VindrelApp/Panels/Sidebar/SidebarQtPanelWindow.hpp"

#include <xcb/xcb.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Panels/Shared/PanelWindowChrome.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarViewController.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel {

namespace {

// Whether the window lies directly in the root: a manager that took the window in keeps it in a frame of its own
// until it has seen the unmap, and gives it back to the root only then.
bool isChildOfRoot(xcb_connection_t* connection, xcb_window_t window) {
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    return tree && tree->parent == tree->root;
}

QRect integralRect(const QRectF& rect) {
    const int left = static_cast<int>(std::lround(rect.left()));
    const int top = static_cast<int>(std::lround(rect.top()));
    const int right = static_cast<int>(std::lround(rect.left() + rect.width()));
    const int bottom = static_cast<int>(std::lround(rect.top() + rect.height()));
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

}  // namespace

SidebarQtPanelWindow::SidebarQtPanelWindow(SidebarViewController& content, Dependencies dependencies)
    : dependencies_(std::move(dependencies)), window_(std::make_unique<PanelShortcutWindow>(dependencies_.keyCodeLookup)) {
    PanelShortcutWindow& window = *window_;
    window.setWindowTitle(QString::fromUtf8(VindrelProduct::displayName) + QStringLiteral(" Sidebar"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&content.view());
    window.resize(340, 720);
    PanelWindowChrome::apply(window);
    // The panel stays where its controller puts it: no moving by dragging the background.
    if (QObject* mover = window.findChild<QObject*>("vindrel-panel-background-mover", Qt::FindDirectChildrenOnly)) {
        window.removeEventFilter(mover);
        delete mover;
    }
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows tooltips only in the active window, and the sidebar is rarely active: a cut title still shows whole.
    window.setAttribute(Qt::WA_AlwaysShowToolTips);

    SidebarViewController* list = &content;
    const QPointer<QObject> guard(&content);
    const auto hide = [list, guard] {
        if (guard) list->performHide();
    };
    window.performPanelCancel = hide;
    window.performPanelClose = hide;
    window.installEventFilter(this);
}

SidebarQtPanelWindow::~SidebarQtPanelWindow() {
    if (window_) window_->removeEventFilter(this);
}

ScreenCoordinates SidebarQtPanelWindow::coordinates() const {
    return dependencies_.coordinates ? dependencies_.coordinates() : ScreenCoordinates::current();
}

WindowFrame SidebarQtPanelWindow::frame() const { return coordinates().toScreenSpace(QRectF(window_->geometry())); }

void SidebarQtPanelWindow::setFrame(const WindowFrame& frame, bool display) {
    ++frameRevision_;
    const QRect rect = integralRect(coordinates().toQt(frame));
    placed_ = rect;
    if (askedSinceMap_.size() < 256) askedSinceMap_.push_back(rect.topLeft());
    if (window_->geometry() != rect) window_->setGeometry(rect);
    if (display && window_->isVisible()) window_->update();
}

void SidebarQtPanelWindow::prepareForMap(bool takesKeyboard) {
    xcb_connection_t* connection = PanelShortcutWindow::toolkitConnection();
    if (connection == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window_->winId());
    // Shown without the keyboard, the panel is kept out of the window manager's hands: managers place, stack and
    // focus on click the windows they take in by rules of their own (one moved the panel away from its edge,
    // others gave it the focus on a click and so cancelled the activation the click asked for, one never let an
    // edge reveal show it), and a window no manager holds stays where its frame says and never takes the focus
    // unasked. Shown to take the keyboard, it is managed, since only the manager hands the focus over and back.
    // A window the manager still holds in its frame is managed once more: unmanaged, it would map in a hidden
    // frame.
    unmanaged_ = !takesKeyboard && isChildOfRoot(connection, id);
    applyOverrideRedirect(connection);
    if (!atoms_) {
        atoms_ = Atoms{PanelShortcutWindow::internAtom(connection, "WM_PROTOCOLS"),
                       PanelShortcutWindow::internAtom(connection, "WM_TAKE_FOCUS")};
    }
    // WM_HINTS: flags, input, then the rest as the toolkit wrote them; the input hint is flag 1.
    {
        std::array<std::uint32_t, 9> hints{};
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
                                   nullptr),
            &std::free);
        if (reply && reply->format == 32) {
            const auto length = std::min<std::size_t>(hints.size(), static_cast<std::size_t>(
                                                                        xcb_get_property_value_length(reply.get())) / 4);
            std::memcpy(hints.data(), xcb_get_property_value(reply.get()), length * 4);
        }
        hints[0] |= 1u;
        hints[1] = takesKeyboard ? 1u : 0u;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                            static_cast<std::uint32_t>(hints.size()), hints.data());
    }
    window_->markAsPanelBeforeMap();
    // The toolkit offers every window the "take focus" protocol, which makes a manager that focuses on click send
    // the focus to a window whose input hint declines it (some then name it active, and the window being
    // activated from the list loses). The panel asks for the keyboard only through the manager's own request.
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> protocols(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, id, atoms_->protocols, XCB_ATOM_ATOM, 0, 16), nullptr),
        &std::free);
    if (protocols && protocols->type == XCB_ATOM_ATOM && protocols->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(protocols.get()));
        const auto count = static_cast<std::size_t>(xcb_get_property_value_length(protocols.get())) / sizeof(xcb_atom_t);
        std::vector<xcb_atom_t> kept;
        for (std::size_t index = 0; index < count; ++index)
            if (values[index] != atoms_->takeFocus) kept.push_back(values[index]);
        if (kept.size() != count)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms_->protocols, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(kept.size()), kept.data());
    }
    xcb_flush(connection);
}

void SidebarQtPanelWindow::applyOverrideRedirect(xcb_connection_t* connection) {
    const std::uint32_t overrideRedirect = unmanaged_ ? 1u : 0u;
    xcb_change_window_attributes(connection, static_cast<xcb_window_t>(window_->winId()), XCB_CW_OVERRIDE_REDIRECT,
                                 &overrideRedirect);
}

void SidebarQtPanelWindow::show(bool activate) {
    PanelShortcutWindow& window = *window_;
    window.setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    // The attribute reaches the native window only when it is created; a created one needs it on itself.
    if (QWindow* handle = window.windowHandle()) handle->setProperty("_q_showWithoutActivating", !activate);
    // No manager gives the keyboard to a window it does not hold: one shown without is mapped again, managed.
    if (activate && unmanaged_ && window.isVisible()) window.hide();
    if (!window.isVisible()) {
        prepareForMap(activate);
        placementRestored_ = false;
        askedSinceMap_.clear();
        if (placed_) askedSinceMap_.push_back(placed_->topLeft());
    }
    window.show();
    // A click on a row must not hand the input focus to the panel (a window manager that focuses on click would,
    // and so would the toolkit itself, and the window being activated would lose it): the panel declines the
    // keyboard unless asked for it. The toolkit keeps its own flag; the manager reads the hint written at the map.
    if (QWindow* handle = window.windowHandle()) handle->setFlag(Qt::WindowDoesNotAcceptFocus, !activate);
    // The toolkit writes the window's attributes from its flags, override-redirect among them: a mapped window left
    // so would have its moves asked of a manager that does not hold it.
    if (xcb_connection_t* connection = PanelShortcutWindow::toolkitConnection(); connection != nullptr && unmanaged_) applyOverrideRedirect(connection);
    window.raise();
}

void SidebarQtPanelWindow::orderFrontRegardless() { show(false); }

void SidebarQtPanelWindow::makeKeyAndOrderFront() {
    show(true);
    if (dependencies_.ownApplication) {
        // Through the window manager with the input layer's latest event time, which a global shortcut carries.
        dependencies_.ownApplication->makeKeyAndOrderFront(static_cast<std::uint32_t>(window_->winId()));
    } else {
        window_->activateWindow();
    }
}

void SidebarQtPanelWindow::orderOut() {
    ++frameRevision_;
    PanelWindowChrome::hide(*window_);
}

// X gives the keyboard to the window being activated next; the panel has nothing to hand over itself.
void SidebarQtPanelWindow::resignKey() {}

bool SidebarQtPanelWindow::isVisible() const { return window_->isVisible(); }

bool SidebarQtPanelWindow::isKey() const { return window_->isActiveWindow(); }

void SidebarQtPanelWindow::center() {
    QScreen* screen = window_->screen() != nullptr ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect geometry = window_->geometry();
    geometry.moveCenter(screen->availableGeometry().center());
    ++frameRevision_;
    window_->setGeometry(geometry);
}

void SidebarQtPanelWindow::layoutIfNeeded() {
    QCoreApplication::sendPostedEvents(window_.get(), QEvent::LayoutRequest);
    if (QLayout* layout = window_->layout()) layout->activate();
}

void SidebarQtPanelWindow::displayIfNeeded() {
    if (window_->isVisible()) window_->repaint();
}

void SidebarQtPanelWindow::restorePlacement() {
    // Some managers place every window they take in by rules of their own (away from others, off the edges):
    // the panel goes back where its frame says, once per map, so a manager that insists is not fought.
    if (placementRestored_ || !placed_ || !window_->isVisible()) return;
    // A place asked for since the map is ours, reported late while an animation runs on.
    const QPoint now = window_->geometry().topLeft();
    if (std::find(askedSinceMap_.begin(), askedSinceMap_.end(), now) != askedSinceMap_.end()) return;
    placementRestored_ = true;
    window_->setGeometry(*placed_);
}

bool SidebarQtPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Move && !placementRestored_ && placed_) {
        // After the move is taken in: the geometry is the manager's from then on.
        QMetaObject::invokeMethod(this, [this] { restorePlacement(); }, Qt::QueuedConnection);
        return false;
    }
    if (watched != window_.get() || event->type() != QEvent::Close) return false;
    // The panel is never closed, only ordered out: by its owner when one listens.
    event->ignore();
    if (windowWillClose) {
        windowWillClose();
    } else {
        orderOut();
    }
    return true;
}

}  // namespace vindrel
