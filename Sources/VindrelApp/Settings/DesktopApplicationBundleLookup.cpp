/*
 * Reads desktop entries and turns their keys into identifiers, names and icons. A caller gets a
 * location from an identifier and passes it back for the bundle or the icon; each of those calls
 * reads the entry anew, as nothing is cached here. Both icon paths end in the same conversion from
 * an image at device resolution to a QIcon.
 */
#include "VindrelApp/Settings/DesktopApplicationBundleLookup.hpp"

#include <QtGui/QPixmap>
#include <cmath>
#include <filesystem>

#include "VindrelApp/Support/ApplicationIconImage.hpp"
#include "VindrelPlatform/System/ApplicationIconSource.hpp"

namespace vindrel {

namespace {

using ApplicationIconImage::devicePixelRatio;

// The side in device pixels, rounded to the nearest: 32 at a ratio of 1.5 gives 48.
int pixelSide() { return static_cast<int>(std::lround(DesktopApplicationBundleLookup::iconSide * devicePixelRatio())); }

QIcon iconOf(const QImage& image) {
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    // Without the ratio a 48 pixel image would count as 48 logical pixels instead of 32.
    pixmap.setDevicePixelRatio(devicePixelRatio());
    return QIcon(pixmap);
}

// The entry at a location the user chose or the index listed; only absolute paths are read.
std::optional<DesktopEntryIconLocator::EntryKeys> entryAt(const std::string& url, std::string_view locale) {
    const std::filesystem::path path(url);
    // A std::string may hold a NUL byte, at which system calls would cut the path short and open
    // another file.
    if (url.empty() || url.find('\0') != std::string::npos || !path.is_absolute()) return std::nullopt;
    return DesktopEntryIconLocator::read(path, locale);
}

}  // namespace

DesktopApplicationBundleLookup::DesktopApplicationBundleLookup(std::shared_ptr<ApplicationIconSource> icons,
                                                               std::shared_ptr<DesktopEntryIconLocator> entries)
    : icons_(std::move(icons)), entries_(std::move(entries)) {}

std::optional<std::string> DesktopApplicationBundleLookup::urlForApplication(const std::string& bundleIdentifier) {
    if (!entries_) return std::nullopt;
    const std::optional<std::filesystem::path> entry = entries_->entry(bundleIdentifier);
    if (!entry) return std::nullopt;
    return entry->string();
}

std::optional<ApplicationBundle> DesktopApplicationBundleLookup::bundle(const std::string& url) {
    const auto keys = entryAt(url, entries_ ? entries_->locale() : std::string());
    if (!keys || keys->type != "Application") return std::nullopt;
    ApplicationBundle result;
    // For "/opt/org.example.Editor.desktop" without a StartupWMClass, stem() drops only the last
    // suffix and gives "org.example.Editor".
    const std::string identifier =
        keys->startupWMClass ? *keys->startupWMClass : std::filesystem::path(url).stem().string();
    // An unacceptable identifier is left unset, but the bundle is still returned with its name, so
    // callers must check the identifier.
    if (DesktopEntryIconLocator::isAcceptableIdentifier(identifier)) result.bundleIdentifier = identifier;
    result.displayName = keys->name;
    return result;
}

QIcon DesktopApplicationBundleLookup::iconForFile(const std::string& url) {
    // No locale is passed, because only the icon key is used.
    const auto keys = entryAt(url, {});
    if (!keys || !keys->icon) return {};
    const std::optional<ApplicationIconLocation> location = DesktopEntryIconLocator::location(*keys->icon);
    if (!location) return {};
    return iconOf(ApplicationIconImage::fromLocation(*location, pixelSide()));
}

QIcon DesktopApplicationBundleLookup::icon(const RunningApplicationInfo& application) {
    return iconOf(ApplicationIconImage::applicationIcon(icons_.get(), application.processIdentifier, std::nullopt,
                                                        application.bundleIdentifier.value_or(""), pixelSide()));
}

}  // namespace vindrel
