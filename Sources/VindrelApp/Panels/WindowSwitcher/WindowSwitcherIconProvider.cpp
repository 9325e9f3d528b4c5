/*
 * Supplies application icons from a cache keyed by application, with a generic symbol as the
 * fallback. Given a source, a worker and an executor, missing icons are fetched on the worker and
 * posted back to receive, which fills the cache and tells the listener; lacking one of them, icon
 * and preload fetch in place. Lookups and arrivals first compare the installed-applications
 * generation and empty the cache when it has changed.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherIconProvider.hpp"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <cmath>

#include "VindrelApp/Support/ApplicationIconImage.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/SymbolIcons.hpp"

namespace vindrel {

namespace {

using ApplicationIconImage::devicePixelRatio;

// Rounded to whole pixels: 30 points at a ratio of 1.25 are 37.5, hence 38.
int pixelSide() { return static_cast<int>(std::lround(WindowSwitcherIconProvider::iconSide * devicePixelRatio())); }

}  // namespace

WindowSwitcherIconProvider::WindowSwitcherIconProvider(std::shared_ptr<ApplicationIconSource> source, Loader loader)
    : source_(std::move(source)),
      loader_(std::move(loader)),
      generation_(ApplicationIconImage::installedApplicationsGeneration()),
      lifetime_(std::make_shared<WindowSwitcherIconProvider*>(this)) {
    // The theme is named by Qt, on this thread, before any worker looks through it.
    if (source_ && loader_.worker && loader_.executor) ApplicationIconImage::iconTheme();
}

// Jobs still under way reach this object through the shared slot and then find it null. The slot
// has no lock, so destruction belongs on the thread that runs the executor's work.
WindowSwitcherIconProvider::~WindowSwitcherIconProvider() { *lifetime_ = nullptr; }

// Windows of one application share an entry; without a bundle identifier the process stands in,
// process 4321 giving pid-4321.
std::string WindowSwitcherIconProvider::cacheKey(const WindowItem& item) {
    if (!item.identity.bundleIdentifier.empty()) return item.identity.bundleIdentifier;
    return "pid-" + std::to_string(item.identity.processIdentifier);
}

WindowSwitcherIconProvider::Request WindowSwitcherIconProvider::request(const WindowItem& item) {
    return Request{cacheKey(item), item.identity.processIdentifier, item.identity.windowNumber,
                   item.identity.bundleIdentifier};
}

// Uses no member, so it can run on the worker, and yields QImage because QPixmap belongs to the
// GUI thread. Each request gets an entry, in order, even when no icon was found.
WindowSwitcherIconProvider::Arrival WindowSwitcherIconProvider::fetchImages(ApplicationIconSource* source,
                                                                          const std::vector<Request>& requests,
                                                                          int pixelSide) {
    Arrival arrival;
    arrival.reserve(requests.size());
    for (const Request& request : requests) {
        const QImage image = ApplicationIconImage::applicationIcon(source, request.processIdentifier, request.windowNumber,
                                                                   request.bundleIdentifier, pixelSide);
        arrival.emplace_back(request.key, ApplicationIconImage::squared(image, pixelSide));
    }
    return arrival;
}

const QIcon& WindowSwitcherIconProvider::symbol() {
    if (symbol_.isNull()) {
        symbol_ = QIcon(SymbolIcons::pixmap("macwindow", iconSide, PanelColors::secondaryLabel(QGuiApplication::palette()),
                                            devicePixelRatio()));
    }
    return symbol_;
}

// One pixmap of 30 by 30 points at the screen's pixel ratio; the symbol when the application has no icon.
QIcon WindowSwitcherIconProvider::iconFrom(const QImage& squaredImage) const {
    if (squaredImage.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(squaredImage);
    // Without the ratio, a 60 pixel image on a screen of ratio 2 would measure 60 points instead
    // of 30.
    pixmap.setDevicePixelRatio(devicePixelRatio());
    return QIcon(pixmap);
}

void WindowSwitcherIconProvider::dropStaleIcons() {
    const std::uint64_t current = ApplicationIconImage::installedApplicationsGeneration();
    if (current == generation_) return;
    // An application installed or removed since may have brought the icon its windows lacked.
    generation_ = current;
    cache_.clear();
    // Cleared as well, because receive discards answers of the old generation: a key left here
    // would not be asked for again and would keep showing the symbol.
    pending_.clear();
}

QIcon WindowSwitcherIconProvider::icon(const WindowItem& item) {
    dropStaleIcons();
    const std::string key = cacheKey(item);
    if (auto found = cache_.find(key); found != cache_.end()) return found->second;
    if (source_ && loader_.worker && loader_.executor) {
        // Repeated lookups ask once while the answer is under way; the symbol returned meanwhile
        // is not cached.
        if (!pending_.contains(key)) load({request(item)});
        return symbol();
    }
    const Arrival arrival = fetchImages(source_.get(), {request(item)}, pixelSide());
    QIcon fetched = iconFrom(arrival.front().second);
    // Here the symbol is cached too, so an application without an icon is not looked up again
    // until the generation changes.
    if (fetched.isNull()) fetched = symbol();
    cache_.emplace(key, fetched);
    return fetched;
}

void WindowSwitcherIconProvider::preload(const std::vector<WindowItem>& items) {
    dropStaleIcons();
    std::unordered_set<std::string> seen;
    std::vector<Request> requests;
    for (const WindowItem& item : items) {
        std::string key = cacheKey(item);
        // Five windows of one application become a single request.
        if (!seen.insert(key).second || cache_.contains(key) || pending_.contains(key)) continue;
        requests.push_back(request(item));
    }
    if (requests.empty()) return;
    if (source_ && loader_.worker && loader_.executor) {
        load(std::move(requests));
        return;
    }
    const Arrival arrival = fetchImages(source_.get(), requests, pixelSide());
    for (const auto& [key, image] : arrival) {
        QIcon fetched = iconFrom(image);
        cache_.emplace(key, fetched.isNull() ? symbol() : fetched);
    }
}

void WindowSwitcherIconProvider::load(std::vector<Request> requests) {
    for (const Request& request : requests) pending_.insert(request.key);
    const std::weak_ptr<WindowSwitcherIconProvider*> lifetime = lifetime_;
    // Side and generation are read on the calling thread, and the job owns its share of the source
    // and executor, so it needs nothing from this object while fetching.
    loader_.worker->submit([source = source_, executor = loader_.executor, requests = std::move(requests),
                            side = pixelSide(), generation = generation_, lifetime]() mutable {
        Arrival arrival = fetchImages(source.get(), requests, side);
        executor->post([arrival = std::move(arrival), generation, lifetime]() mutable {
            const auto owner = lifetime.lock();
            if (owner && *owner != nullptr) (*owner)->receive(generation, std::move(arrival));
        });
    });
}

void WindowSwitcherIconProvider::receive(std::uint64_t generation, Arrival arrival) {
    dropStaleIcons();
    // Fetched before the installed applications changed: asked again by the next lookup.
    if (generation != generation_) return;
    for (auto& [key, image] : arrival) {
        if (pending_.erase(key) == 0) continue;
        QIcon fetched = iconFrom(image);
        cache_.insert_or_assign(key, fetched.isNull() ? symbol() : fetched);
    }
    // Called once per batch, after its icons are cached, so a redraw started from it finds them.
    if (iconsArrived_) iconsArrived_();
}

}  // namespace vindrel
