#include "VindrelApp/Settings/DesktopApplicationBundleLookup.hpp"

#include <QtGui/QPixmap>
#include <cmath>
#include <filesystem>

#include "VindrelApp/Support/ApplicationIconImage.hpp"
#include "VindrelPlatform/System/ApplicationIconSource.hpp"

namespace vindrel {

namespace {

using ApplicationIconImage::devicePixelRatio;

int pixelSide() { return static_cast<int>(std::lround(DesktopApplicationBundleLookup::iconSide * devicePixelRatio())); }

QIcon iconOf(const QImage& image) {
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio());
    return QIcon(pixmap);
}

// The entry at a location the user chose or the index listed; only absolute paths are read.
std::optional<DesktopEntryIconLocator::EntryKeys> entryAt(const std::string& url) {
    const std::filesystem::path path(url);
    if (url.empty() || url.find('\0') != std::string::npos || !path.is_absolute()) return std::nullopt;
    return DesktopEntryIconLocator::read(path);
}

}  // namespace

DesktopApplicationBundleLookup::DesktopApplicationBundleLookup(std::shared_ptr<ApplicationIconSource> icons,
                                                               DesktopEntryIconLocator entries)
    : icons_(std::move(icons)), entries_(std::move(entries)) {}

std::optional<std::string> DesktopApplicationBundleLookup::urlForApplication(const std::string& bundleIdentifier) {
    const std::optional<std::filesystem::path> entry = entries_.entry(bundleIdentifier);
    if (!entry) return std::nullopt;
    return entry->string();
}

std::optional<ApplicationBundle> DesktopApplicationBundleLookup::bundle(const std::string& url) {
    const auto keys = entryAt(url);
    if (!keys || keys->type != "Application") return std::nullopt;
    ApplicationBundle result;
    const std::string identifier =
        keys->startupWMClass ? *keys->startupWMClass : std::filesystem::path(url).stem().string();
    if (DesktopEntryIconLocator::isAcceptableIdentifier(identifier)) result.bundleIdentifier = identifier;
    result.displayName = keys->name;
    return result;
}

QIcon DesktopApplicationBundleLookup::iconForFile(const std::string& url) {
    const auto keys = entryAt(url);
    if (!keys || !keys->icon) return {};
    const std::optional<ApplicationIconLocation> location = DesktopEntryIconLocator::location(*keys->icon);
    if (!location) return {};
    return iconOf(ApplicationIconImage::fromLocation(*location, pixelSide()));
}

QIcon DesktopApplicationBundleLookup::icon(const RunningApplicationInfo& application) {
    if (!icons_) return {};
    if (auto pixels = icons_->runningApplicationIcon(application.processIdentifier, std::nullopt, pixelSide())) {
        QIcon own = iconOf(ApplicationIconImage::fromPixels(*pixels));
        if (!own.isNull()) return own;
    }
    if (!application.bundleIdentifier) return {};
    const std::optional<ApplicationIconLocation> location = icons_->installedApplicationIcon(*application.bundleIdentifier);
    if (!location) return {};
    return iconOf(ApplicationIconImage::fromLocation(*location, pixelSide()));
}

}  // namespace vindrel
