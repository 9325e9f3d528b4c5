/*
 * Renders SVG pictures from the compiled-in Qt resources into pixmaps of a requested size, and
 * uses one of them as the application icon when no window icon is set.
 */
#include "VindrelApp/Support/ApplicationAssets.hpp"

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

// The resources live in this static library; they are registered once before the first lookup.
static void registerApplicationAssets() { Q_INIT_RESOURCE(VindrelAppAssets); }

namespace vindrel::ApplicationAssets {

std::optional<QPixmap> image(const QString& name, QSize size) {
    // A static initialiser runs once, even with concurrent first calls. The registering function
    // sits outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool registered = [] {
        registerApplicationAssets();
        return true;
    }();
    (void)registered;
    QFile file(QStringLiteral(":/assets/") + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid() || size.isEmpty()) return std::nullopt;
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // A drawing of 200 by 100 on a 100 by 100 canvas covers 100 by 50; the rest stays transparent.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(canvas);
}

Lookup bundled() { return [](const QString& name, QSize size) { return image(name, size); }; }

QPixmap applicationIcon(QSize size) {
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) return icon.pixmap(size);
    if (auto drawn = image(QStringLiteral("AppIcon"), size)) return *drawn;
    return {};
}

}  // namespace vindrel::ApplicationAssets
