/*
 * Remembers, for each top-level window it has seen, the native id last handed out, and turns Qt
 * events into register and unregister calls. The constructor and eventFilter() pass windows to
 * track(), which compares the current id with the stored one; the destroyed signal leads to
 * forget(). A stored zero means the window is known but has no id registered.
 */
#include "VindrelApp/AppLifecycle/OwnWindowEventFilter.hpp"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace vindrel {

OwnWindowEventFilter::OwnWindowEventFilter(Callbacks callbacks) : callbacks_(std::move(callbacks)) {
    if (auto* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        isInstalled_ = true;
    }
    // Windows already on screen showed before anyone watched.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (isOwnWindow(*window) && window->isVisible()) track(*window);
    }
}

OwnWindowEventFilter::~OwnWindowEventFilter() { stop(); }

void OwnWindowEventFilter::stop() {
    if (isInstalled_) {
        if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
        isInstalled_ = false;
    }
    // The keys still point to live objects, because forget() drops an entry on destroyed. The ids
    // dropped here are not reported to unregisterWindow.
    for (const auto& [window, number] : registered_) {
        QObject::disconnect(window, &QObject::destroyed, this, nullptr);
    }
    registered_.clear();
    callbacks_ = {};
}

bool OwnWindowEventFilter::isOwnWindow(const QWidget& widget) {
    if (!widget.isWindow()) return false;
    const Qt::WindowType type = widget.windowType();
    return type != Qt::Popup && type != Qt::ToolTip;
}

bool OwnWindowEventFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::WinIdChange && type != QEvent::Close) return false;
    if (!watched->isWidgetType()) return false;
    auto& widget = static_cast<QWidget&>(*watched);
    if (!isOwnWindow(widget)) return false;
    if (type == QEvent::Close) {
        if (callbacks_.windowWillClose) callbacks_.windowWillClose(widget);
    } else if (type == QEvent::Show || registered_.count(&widget) != 0) {
        track(widget);
    }
    return false;
}

void OwnWindowEventFilter::track(QWidget& window) {
    if (!callbacks_.registerWindow) return;
    // Zero while the native side is not made yet or already gone: nothing to register then.
    const auto number = static_cast<std::uint32_t>(window.internalWinId());
    const auto [entry, added] = registered_.try_emplace(&window, 0);
    // Connected only for a new entry, so repeated shows don't stack up connections.
    if (added) QObject::connect(&window, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
    if (entry->second == number) return;
    // The old id goes out before the new one comes in: 7 turning into 9 gives unregister 7,
    // register 9.
    if (entry->second != 0 && callbacks_.unregisterWindow) callbacks_.unregisterWindow(entry->second);
    entry->second = number;
    if (number != 0) callbacks_.registerWindow(number);
}

void OwnWindowEventFilter::forget(QObject* window) {
    const auto known = registered_.find(window);
    if (known == registered_.end()) return;
    const std::uint32_t number = known->second;
    // Erased before the callback runs, so a nested call finds no stale entry.
    registered_.erase(known);
    if (number != 0 && callbacks_.unregisterWindow) callbacks_.unregisterWindow(number);
}

}  // namespace vindrel
