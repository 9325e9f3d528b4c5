#pragma once

#include <QtGui/QIcon>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "VindrelPlatform/System/ApplicationIconSource.hpp"

namespace vindrel {

// One prepared icon per application for the sidebar rows, cached under the bundle identifier, or "pid-" and
// the process identifier for a process without one: the application's icon as every list finds it
// (ApplicationIconImage::applicationIcon), else the symbolic window picture; fetched again once the installed
// applications changed. Main thread.
class SidebarIconProvider {
public:
    // Without a source every icon is the window symbol.
    explicit SidebarIconProvider(std::shared_ptr<ApplicationIconSource> source = {});

    static std::string cacheKey(const std::string& bundleIdentifier, std::int32_t processIdentifier);
    // Never null.
    QIcon icon(const std::string& bundleIdentifier, std::int32_t processIdentifier);
    // Drops the entries kept by process identifier for processes not in the list, so icons of processes that
    // came and went do not pile up; entries kept by bundle identifier stay.
    void dropProcessEntries(const std::vector<std::int32_t>& presentProcessIdentifiers);

    std::size_t cachedIconCount() const { return cache_.size(); }
    bool contains(const std::string& key) const { return cache_.contains(key); }

private:
    QIcon fetch(const std::string& bundleIdentifier, std::int32_t processIdentifier) const;

    std::shared_ptr<ApplicationIconSource> source_;
    std::unordered_map<std::string, QIcon> cache_;
    // The installed applications' generation the cache was filled in.
    std::uint64_t generation_ = 0;
    // The process of each entry kept by process identifier.
    std::unordered_map<std::string, std::int32_t> processEntries_;
};

}  // namespace vindrel
