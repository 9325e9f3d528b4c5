#include "VindrelApp/AppLifecycle/StatusItemController.hpp"

#include <QtCore/QObject>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <algorithm>

#include "VindrelApp/Panels/Shared/WindowListTransientFeedback.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/RuntimeStatusFormatter.hpp"
#include "VindrelCore/Presentation/StatusBarTooltipPresentation.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

namespace {

const Logger& logger() {
    static const Logger instance("StatusItemController");
    return instance;
}

// A tray menu shows no key equivalents: on X11 nothing answers them, in the open menu or outside it.
QString menuTitle(const std::string& text) {
    // Rows may hold a window title: "&" is literal.
    return PlainText::forButton(PlainText::singleLine(PlainText::fromUtf8(text)));
}

}  // namespace

StatusItemController::StatusItemController(Dependencies dependencies, WindowAccessTerms windowAccess,
                                           ShortcutNaming shortcutNaming)
    : dependencies_(std::move(dependencies)),
      windowAccess_(std::move(windowAccess)),
      shortcutNaming_(std::move(shortcutNaming)),
      context_(std::make_unique<QObject>()),
      lifetime_(std::make_shared<StatusItemController*>(this)) {
    if (!dependencies_.isTrayAvailable) dependencies_.isTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!dependencies_.showFeedback) {
        dependencies_.showFeedback = [](const std::string& message, const std::string& title) {
            WindowListTransientFeedback::presenter().show(message, title);
        };
    }
}

StatusItemController::~StatusItemController() {
    trayCheck_.cancel();
    context_.reset();
    delete menu_.data();
}

void StatusItemController::configure(const AppSettings& settings, bool keyboardShortcutsPaused,
                                     bool accessibilityTrusted, bool softwareUpdatesConfigured,
                                     const WindowEngineStatus& windowEngineStatus, StatusItemActions actions) {
    actions_ = std::move(actions);
    const bool created = !statusItem_;
    if (created) {
        statusItem_ = std::make_unique<QSystemTrayIcon>();
        QObject::connect(statusItem_.get(), &QSystemTrayIcon::activated, context_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             // The left button opens the same menu as the right one.
                             if (reason == QSystemTrayIcon::Trigger) openMenuAtPointer();
                         });
    }
    configureButton(settings, keyboardShortcutsPaused);

    auto entries = StatusMenuModel::entries(StatusMenuPresentation::sections(
        settings, keyboardShortcutsPaused, accessibilityTrusted, softwareUpdatesConfigured, windowEngineStatus,
        windowAccess_));
    if (!menu_) {
        menu_ = new QMenu();
        statusItem_->setContextMenu(menu_);
    }
    // The icon keeps its one menu, so a menu open under the user's pointer and keyboard stays open through a
    // configure. Lines that run the same commands as before take their new words in place (the highlighted item
    // stays highlighted); lines of another kind are made anew.
    const auto sameCommands = [](const StatusMenuEntry& before, const StatusMenuEntry& after) {
        return before.isSeparator == after.isSeparator && before.action == after.action;
    };
    const bool sameShape = std::equal(entries_.begin(), entries_.end(), entries.begin(), entries.end(), sameCommands);
    entries_ = std::move(entries);
    if (!sameShape) {
        // The new items come before the old ones go: an open menu that is empty for a moment closes. One of the old
        // items may be the one whose command led here: they are deleted once control returns to the event loop.
        const auto old = menu_->actions();
        addEntries(*menu_);
        for (QAction* item : old) {
            menu_->removeAction(item);
            item->deleteLater();
        }
    }
    showEntries(*menu_);
    if (created) {
        statusItem_->show();
        watchForMissingTray();
    }
}

void StatusItemController::configureButton(const AppSettings& settings, bool keyboardShortcutsPaused) {
    statusItem_->setIcon(trayIcon());
    setToolTip(StatusBarTooltipPresentation::text(settings, keyboardShortcutsPaused, std::nullopt, windowAccess_,
                                                  shortcutNaming_));
}

void StatusItemController::setToolTip(const std::string& text) {
    toolTip_ = text;
    if (statusItem_) statusItem_->setToolTip(PlainText::forRichTextWidget(PlainText::fromUtf8(text)));
}

void StatusItemController::addEntries(QMenu& menu) {
    for (const auto& entry : entries_) {
        if (entry.isSeparator) {
            menu.addSeparator();
            continue;
        }
        QAction* item = menu.addAction(QString());
        if (entry.action) {
            const StatusItemAction action = *entry.action;
            QObject::connect(item, &QAction::triggered, context_.get(), [this, action] { perform(action); });
        }
    }
}

void StatusItemController::showEntries(QMenu& menu) {
    rows_.fill(nullptr);
    const auto items = menu.actions();
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const StatusMenuEntry& entry = entries_[index];
        if (entry.isSeparator) continue;
        QAction* item = items[static_cast<qsizetype>(index)];
        item->setText(menuTitle(entry.title));
        item->setEnabled(entry.isEnabled);
        item->setCheckable(entry.isChecked);
        item->setChecked(entry.isChecked);
        if (const auto row = StatusMenuModel::statusRow(entry.role)) rows_[static_cast<std::size_t>(*row)] = item;
    }
}

void StatusItemController::perform(StatusItemAction action) {
    if (!actions_) return;
    // A copy: the closure may reconfigure and so replace the actions while it runs.
    const std::function<void()> closure = actions_->closure(action);
    if (closure) closure();
}

QAction* StatusItemController::row(StatusMenuRow row) const { return rows_[static_cast<std::size_t>(row)].data(); }

void StatusItemController::updateRuntimeStatus(const RuntimeStatusReport& report, const AppSettings& settings,
                                               bool keyboardShortcutsPaused) {
    const std::pair<StatusMenuRow, std::string> titles[] = {
        {StatusMenuRow::accessibility, RuntimeStatusFormatter::accessibilityLine(report, windowAccess_)},
        {StatusMenuRow::windows, RuntimeStatusFormatter::windowsLine(report)},
        {StatusMenuRow::displays, RuntimeStatusFormatter::displaysLine(report)},
        {StatusMenuRow::recent, RuntimeStatusFormatter::recentLine(report)},
        {StatusMenuRow::currentApplication, RuntimeStatusFormatter::currentApplicationLine(report)},
        {StatusMenuRow::focusedWindow, RuntimeStatusFormatter::focusedWindowLine(report)},
    };
    for (const auto& [which, title] : titles) {
        if (QAction* item = row(which)) item->setText(menuTitle(title));
    }
    if (statusItem_) setToolTip(StatusBarTooltipPresentation::text(settings, keyboardShortcutsPaused, report,
                                                                                windowAccess_, shortcutNaming_));
}

void StatusItemController::updateHotkeyStatus(const GlobalHotkeyRuntimeStatus& status) {
    // The status keeps the stored text (the log reads it); the menu names the keys as everything else shown does.
    if (QAction* item = row(StatusMenuRow::recentHotkey))
        item->setText(menuTitle(shortcutNaming_.displayLine(status.recent)));
    if (QAction* item = row(StatusMenuRow::currentApplicationHotkey))
        item->setText(menuTitle(shortcutNaming_.displayLine(status.currentApplication)));
}

void StatusItemController::openMenuAtPointer() {
    if (menu_) menu_->popup(QCursor::pos());
}

void StatusItemController::watchForMissingTray() {
    if (watchedForTray_) return;
    watchedForTray_ = true;
    if (dependencies_.isTrayAvailable()) return;
    // Qt adds the icon by itself once a tray host starts; until then the user has no way in but a second start.
    logger().error("No system tray is running; the status menu appears once one starts. Start Vindrel again to open Settings.");
    if (!dependencies_.executor) return;
    std::weak_ptr<StatusItemController*> lifetime = lifetime_;
    trayCheck_ = dependencies_.executor->schedule(trayWaitDuration, [lifetime] {
        const auto owner = lifetime.lock();
        if (!owner) return;
        StatusItemController& self = **owner;
        if (!self.dependencies_.isTrayAvailable()) self.dependencies_.showFeedback(noTrayMessage, noTrayTitle);
    });
}

QString StatusItemController::accessibilityLabel() { return QString::fromUtf8(VindrelProduct::displayName); }

QString StatusItemController::accessibilityHelp() {
    return QStringLiteral("Open ") + QString::fromUtf8(VindrelProduct::displayName) + QStringLiteral(" menu");
}

QImage StatusItemController::renderIcon(int pixelSize, const QColor& color) {
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixelSize / double(iconPoints), pixelSize / double(iconPoints));
    // Drawn in points with the origin at the bottom left.
    painter.translate(0, iconPoints);
    painter.scale(1, -1);
    painter.setBrush(Qt::NoBrush);

    QPen outline(color, 1.3);
    painter.setPen(outline);
    QPainterPath back;
    back.addRoundedRect(QRectF(8.0, 7.6, 6.7, 6.8), 1.4, 1.4);
    painter.drawPath(back);
    QPainterPath front;
    front.addRoundedRect(QRectF(3.1, 3.4, 7.4, 7.2), 1.45, 1.45);
    painter.drawPath(front);

    QPen shaftPen(color, 1.35, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(shaftPen);
    QPainterPath shaft(QPointF(7.4, 6.4));
    shaft.cubicTo(QPointF(9.0, 7.0), QPointF(10.3, 10.6), QPointF(12.9, 11.5));
    painter.drawPath(shaft);

    QPainterPath head(QPointF(12.8, 11.6));
    head.lineTo(15.0, 12.4);
    head.lineTo(14.0, 10.3);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(head, color);
    painter.end();
    return image;
}

QColor StatusItemController::trayGlyphColor() { return {0x1c, 0x1c, 0x1c}; }

QImage StatusItemController::renderOutlinedIcon(int pixelSize) {
    const QColor glyph = trayGlyphColor();
    static const QColor outline(0xff, 0xff, 0xff, 235);
    const QImage light = renderIcon(pixelSize, outline);
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The outline: the light glyph spread by about a point in every direction.
    const double spread = pixelSize / double(iconPoints);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0) painter.drawImage(QPointF(dx * spread, dy * spread), light);
    painter.drawImage(QPointF(0, 0), renderIcon(pixelSize, glyph));
    painter.end();
    return image;
}

QIcon StatusItemController::trayIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(renderOutlinedIcon(iconPoints)));
    icon.addPixmap(QPixmap::fromImage(renderOutlinedIcon(iconPoints * 2)));
    return icon;
}

}  // namespace vindrel
