#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherIconProvider.hpp"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <cmath>
#include <unordered_set>

#include "VindrelApp/Support/ApplicationIconImage.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/SymbolIcons.hpp"

namespace vindrel {

namespace {

using ApplicationIconImage::devicePixelRatio;

int pixelSide() { return static_cast<int>(std::lround(WindowSwitcherIconProvider::iconSide * devicePixelRatio())); }

// The icon as one pixmap of 30 by 30 points at the screen's pixel ratio; a picture that is not square is
// centred on a transparent square.
QIcon sizedIcon(const QImage& image) {
    if (image.isNull()) return {};
    const int side = pixelSide();
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(square);
    pixmap.setDevicePixelRatio(devicePixelRatio());
    return QIcon(pixmap);
}

}  // namespace

WindowSwitcherIconProvider::WindowSwitcherIconProvider(std::shared_ptr<ApplicationIconSource> source)
    : source_(std::move(source)) {}

std::string WindowSwitcherIconProvider::cacheKey(const WindowItem& item) {
    if (!item.identity.bundleIdentifier.empty()) return item.identity.bundleIdentifier;
    return "pid-" + std::to_string(item.identity.processIdentifier);
}

QIcon WindowSwitcherIconProvider::fetch(const WindowItem& item) const {
    QIcon icon = sizedIcon(ApplicationIconImage::applicationIcon(source_.get(), item.identity.processIdentifier,
                                                                 item.identity.windowNumber,
                                                                 item.identity.bundleIdentifier, pixelSide()));
    if (icon.isNull()) {
        QPixmap symbol = SymbolIcons::pixmap("macwindow", iconSide,
                                             PanelColors::secondaryLabel(QGuiApplication::palette()), devicePixelRatio());
        icon = QIcon(symbol);
    }
    return icon;
}

QIcon WindowSwitcherIconProvider::icon(const WindowItem& item) {
    const std::string key = cacheKey(item);
    if (auto found = cache_.find(key); found != cache_.end()) return found->second;
    QIcon fetched = fetch(item);
    cache_.emplace(key, fetched);
    return fetched;
}

void WindowSwitcherIconProvider::preload(const std::vector<WindowItem>& items) {
    std::unordered_set<std::string> seen;
    for (const WindowItem& item : items) {
        std::string key = cacheKey(item);
        if (!seen.insert(key).second || cache_.contains(key)) continue;
        cache_.emplace(std::move(key), fetch(item));
    }
}

}  // namespace vindrel
