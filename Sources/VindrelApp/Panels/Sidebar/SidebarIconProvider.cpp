/*
 * Looks up, prepares and caches the icons of the sidebar rows. A call to icon first empties the
 * cache if the installed applications' generation has moved, then returns the cached entry or
 * fetches a picture, runs it through SidebarIconRasterizer and stores the result. Entries keyed by
 * process are also recorded in processEntries_, which dropProcessEntries uses to prune them, so
 * the two maps must change together.
 */
#include "VindrelApp/Panels/Sidebar/SidebarIconProvider.hpp"

#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <unordered_set>

#include "VindrelApp/Support/ApplicationIconImage.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarIconRasterizer.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/SymbolIcons.hpp"

namespace vindrel {

namespace {

constexpr const char* processKeyPrefix = "pid-";
// The largest bitmap the rasteriser makes.
constexpr int largestPixelSide = SidebarIconRasterizer::iconSide * SidebarIconRasterizer::scaleFactors.back();

// The window picture, tinted where it is drawn: the symbolic case the rasteriser passes through.
QIcon windowSymbol() {
    QIcon symbol;
    const QColor tint = PanelColors::secondaryLabel(QGuiApplication::palette());
    // One pixmap for each pixel ratio, matching the sizes the rasteriser makes for ordinary icons.
    for (const int scale : SidebarIconRasterizer::scaleFactors) {
        symbol.addPixmap(SymbolIcons::pixmap("macwindow", SidebarIconRasterizer::iconSide, tint, scale));
    }
    // The mask flag is what makes prepare return this icon unchanged.
    symbol.setIsMask(true);
    return symbol;
}

}  // namespace

SidebarIconProvider::SidebarIconProvider(std::shared_ptr<ApplicationIconSource> source)
    : source_(std::move(source)), generation_(ApplicationIconImage::installedApplicationsGeneration()) {}

std::string SidebarIconProvider::cacheKey(const std::string& bundleIdentifier, std::int32_t processIdentifier) {
    if (!bundleIdentifier.empty()) return bundleIdentifier;
    // Process 4242 without a bundle identifier gets the key "pid-4242".
    return processKeyPrefix + std::to_string(processIdentifier);
}

QIcon SidebarIconProvider::fetch(const std::string& bundleIdentifier, std::int32_t processIdentifier) const {
    const QImage picture = ApplicationIconImage::applicationIcon(source_.get(), processIdentifier, std::nullopt,
                                                                 bundleIdentifier, largestPixelSide);
    // The window symbol is cached like a real icon, so a failed lookup is not repeated for each
    // request until the generation changes or the entry is dropped.
    if (picture.isNull()) return windowSymbol();
    return QIcon(QPixmap::fromImage(picture));
}

QIcon SidebarIconProvider::icon(const std::string& bundleIdentifier, std::int32_t processIdentifier) {
    // An application installed or removed since may have brought the icon its windows lacked.
    if (const std::uint64_t current = ApplicationIconImage::installedApplicationsGeneration(); current != generation_) {
        generation_ = current;
        // Both maps are cleared, or processEntries_ would name keys the cache no longer holds.
        cache_.clear();
        processEntries_.clear();
    }
    std::string key = cacheKey(bundleIdentifier, processIdentifier);
    if (auto found = cache_.find(key); found != cache_.end()) return found->second;
    QIcon prepared = SidebarIconRasterizer::prepare(fetch(bundleIdentifier, processIdentifier));
    // Has to precede the next line, which moves key away.
    if (bundleIdentifier.empty()) processEntries_.emplace(key, processIdentifier);
    cache_.emplace(std::move(key), prepared);
    return prepared;
}

void SidebarIconProvider::dropProcessEntries(const std::vector<std::int32_t>& presentProcessIdentifiers) {
    if (processEntries_.empty()) return;
    // A set makes each membership test constant time on average, however long the process list is.
    const std::unordered_set<std::int32_t> present(presentProcessIdentifiers.begin(), presentProcessIdentifiers.end());
    for (auto entry = processEntries_.begin(); entry != processEntries_.end();) {
        if (present.contains(entry->second)) {
            ++entry;
            continue;
        }
        // The cache entry goes first because its key is read from the entry that the next line
        // destroys.
        cache_.erase(entry->first);
        // erase returns the following iterator; incrementing the erased one would be invalid.
        entry = processEntries_.erase(entry);
    }
}

}  // namespace vindrel
