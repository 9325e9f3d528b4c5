#include "VindrelApp/Support/ApplicationIconImage.hpp"

#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstring>

namespace vindrel::ApplicationIconImage {

namespace {
// Image files named by desktop entries are decoded only up to this size.
constexpr int maximumImageFileSide = 4096;

struct IconThemeSlot {
    std::mutex mutex;
    std::shared_ptr<IconThemeLookup> lookup;
};

IconThemeSlot& currentIconTheme() {
    static IconThemeSlot slot;
    return slot;
}

std::atomic<std::uint64_t> applicationsGeneration{0};

QImage fromFile(const QString& path, int pixelSide) {
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maximumImageFileSide || size.height() > maximumImageFileSide) return {};
    // A drawing is rendered at the size it is shown at rather than scaled from its own.
    const QByteArray format = reader.format();
    if ((format == "svg" || format == "svgz") && pixelSide > 0)
        reader.setScaledSize(size.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio));
    return reader.read();
}
}  // namespace

double devicePixelRatio() { return qGuiApp != nullptr ? std::max(1.0, qGuiApp->devicePixelRatio()) : 1.0; }

std::shared_ptr<IconThemeLookup> iconTheme() {
    IconThemeSlot& slot = currentIconTheme();
    std::lock_guard lock(slot.mutex);
    if (!slot.lookup) {
        // Without a desktop Qt reports "hicolor", which the lookup falls back to anyway.
        std::string theme = QIcon::themeName().toStdString();
        if (theme == "hicolor") theme.clear();
        slot.lookup =
            std::make_shared<IconThemeLookup>(IconThemeLookup::baseDirectoriesFromEnvironment(), std::move(theme));
    }
    return slot.lookup;
}

void setIconTheme(std::shared_ptr<IconThemeLookup> lookup) {
    IconThemeSlot& slot = currentIconTheme();
    std::lock_guard lock(slot.mutex);
    slot.lookup = std::move(lookup);
}

void installedApplicationsChanged() {
    std::shared_ptr<IconThemeLookup> lookup;
    {
        IconThemeSlot& slot = currentIconTheme();
        std::lock_guard lock(slot.mutex);
        lookup = slot.lookup;
    }
    // An application's icons come with it, in the theme's folders.
    if (lookup) lookup->invalidate();
    applicationsGeneration.fetch_add(1);
}

std::uint64_t installedApplicationsGeneration() { return applicationsGeneration.load(); }

QImage squared(const QImage& image, int pixelSide) {
    if (image.isNull() || pixelSide <= 0) return {};
    const QImage scaled = image.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(pixelSide, pixelSide, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage(QPoint((pixelSide - scaled.width()) / 2, (pixelSide - scaled.height()) / 2), scaled);
    painter.end();
    return square;
}

QImage fromPixels(const ApplicationIconPixels& pixels) {
    const std::size_t expected = static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height);
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.argb.size() < expected) return {};
    // _NET_WM_ICON pixels are ARGB, not premultiplied, as QImage's ARGB32 holds them.
    QImage image(pixels.width, pixels.height, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(image.scanLine(y), pixels.argb.data() + static_cast<std::size_t>(y) * pixels.width,
                    static_cast<std::size_t>(pixels.width) * sizeof(std::uint32_t));
    }
    return image;
}

QImage fromLocation(const ApplicationIconLocation& location, int pixelSide) {
    if (location.kind == ApplicationIconLocation::Kind::themeName) {
        const auto path = iconTheme()->find(location.value, std::max(1, pixelSide));
        if (!path) return {};
        return fromFile(QString::fromStdString(path->string()), pixelSide);
    }
    return fromFile(QString::fromStdString(location.value), pixelSide);
}

QImage applicationIcon(ApplicationIconSource* source, std::int32_t processIdentifier,
                       std::optional<std::int64_t> windowNumber, const std::string& bundleIdentifier,
                       int pixelSide) {
    if (source == nullptr) return {};
    // An application's own icon is its installed entry's, as the desktop draws it: a window manager writes its
    // default picture into the window icon of every window that states none (openbox does), so that property
    // cannot tell an application from the next one.
    if (!bundleIdentifier.empty()) {
        if (auto location = source->installedApplicationIcon(bundleIdentifier)) {
            QImage installed = fromLocation(*location, pixelSide);
            if (!installed.isNull()) return installed;
        }
    }
    if (auto pixels = source->runningApplicationIcon(processIdentifier, windowNumber, pixelSide)) return fromPixels(*pixels);
    return {};
}

}  // namespace vindrel::ApplicationIconImage
