#pragma once

#include <QtGui/QIcon>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelPlatform/System/ApplicationIconSource.hpp"

namespace vindrel {

// The application icons of the switcher rows, one per application: cached under the bundle identifier (or
// "pid-<n>" for a process without one), so every window of an application shares one icon object. Each icon
// is 30 by 30 points: the application's icon as every list finds it (ApplicationIconImage::applicationIcon),
// else a plain window symbol. Entries are never removed. Main thread.
class WindowSwitcherIconProvider {
public:
    static constexpr int iconSide = 30;

    // Without a source every icon is the window symbol.
    explicit WindowSwitcherIconProvider(std::shared_ptr<ApplicationIconSource> source = {});

    static std::string cacheKey(const WindowItem& item);
    // Never null.
    QIcon icon(const WindowItem& item);
    // Fetches the icons not cached yet, each key once.
    void preload(const std::vector<WindowItem>& items);

    std::size_t cachedIconCount() const { return cache_.size(); }

private:
    QIcon fetch(const WindowItem& item) const;

    std::shared_ptr<ApplicationIconSource> source_;
    std::unordered_map<std::string, QIcon> cache_;
};

}  // namespace vindrel
