#pragma once

#include <QtGui/QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelPlatform/System/ApplicationIconSource.hpp"

namespace vindrel {

// The application icons of the switcher rows, one per application: cached under the bundle identifier (or
// "pid-<n>" for a process without one), so every window of an application shares one icon object. Each icon
// is 30 by 30 points: the application's icon as every list finds it (ApplicationIconImage::applicationIcon),
// else a plain window symbol. Entries stay until the installed applications change, when they are fetched again.
//
// Finding an icon reads desktop entries, icon theme folders and image files, and asks the X server: with a
// loader, that runs on its worker and the icons arrive later on the executor, so a panel's first frame never
// waits for it; until its icon arrives an application shows the window symbol. Without one it runs on the
// caller. Main thread.
class WindowSwitcherIconProvider {
public:
    static constexpr int iconSide = 30;

    struct Loader {
        std::shared_ptr<SerialWorker> worker;
        std::shared_ptr<MainExecutor> executor;
    };

    // Without a source every icon is the window symbol.
    explicit WindowSwitcherIconProvider(std::shared_ptr<ApplicationIconSource> source = {}, Loader loader = {});
    ~WindowSwitcherIconProvider();
    WindowSwitcherIconProvider(const WindowSwitcherIconProvider&) = delete;
    WindowSwitcherIconProvider& operator=(const WindowSwitcherIconProvider&) = delete;

    static std::string cacheKey(const WindowItem& item);
    // Never null.
    QIcon icon(const WindowItem& item);
    // Fetches the icons not cached yet, each key once.
    void preload(const std::vector<WindowItem>& items);
    // Runs on the main thread when icons fetched by the loader have arrived.
    void setIconsArrived(std::function<void()> arrived) { iconsArrived_ = std::move(arrived); }

    std::size_t cachedIconCount() const { return cache_.size(); }
    // Keys being fetched by the loader.
    std::size_t pendingIconCount() const { return pending_.size(); }

private:
    struct Request {
        std::string key;
        std::int32_t processIdentifier = 0;
        std::optional<std::int64_t> windowNumber;
        std::string bundleIdentifier;
    };
    using Arrival = std::vector<std::pair<std::string, QImage>>;

    static Request request(const WindowItem& item);
    static Arrival fetchImages(ApplicationIconSource* source, const std::vector<Request>& requests, int pixelSide);
    QIcon iconFrom(const QImage& squaredImage) const;
    const QIcon& symbol();
    void dropStaleIcons();
    void load(std::vector<Request> requests);
    void receive(std::uint64_t generation, Arrival arrival);

    std::shared_ptr<ApplicationIconSource> source_;
    Loader loader_;
    std::unordered_map<std::string, QIcon> cache_;
    std::unordered_set<std::string> pending_;
    QIcon symbol_;
    // The installed applications' generation the cache was filled in.
    std::uint64_t generation_ = 0;
    std::function<void()> iconsArrived_;
    // Arrivals after the provider is gone are dropped.
    std::shared_ptr<WindowSwitcherIconProvider*> lifetime_;
};

}  // namespace vindrel
