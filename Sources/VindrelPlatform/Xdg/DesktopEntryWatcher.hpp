#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"

namespace vindrel {

// Tells when the desktop entries of the data folders may have changed: an entry added, rewritten, removed or
// renamed in a data folder's "applications" folder or its subfolders, or such a folder made or removed. The
// folders that exist are watched with inotify; for one that does not exist yet, its nearest existing parent is,
// for the next name on the way, so a folder made later is found. A burst of changes (a package installing its
// files) is told once, `settleDelay` after the last of them. Main thread: readEvents() runs when
// fileDescriptor() is readable, and `changed` runs on the executor.
class DesktopEntryWatcher : public std::enable_shared_from_this<DesktopEntryWatcher> {
public:
    static constexpr TimeInterval settleDelay = 1.0;
    // Subfolders of an "applications" folder watched, as deep as the entries are read.
    static constexpr int maximumFolderDepth = 3;
    static constexpr std::size_t maximumWatches = 1024;

    // Without inotify (no descriptor left) nothing is ever told; fileDescriptor() is then -1.
    static std::shared_ptr<DesktopEntryWatcher> make(std::vector<std::filesystem::path> dataDirectories,
                                                     std::shared_ptr<MainExecutor> executor,
                                                     std::function<void()> changed);
    ~DesktopEntryWatcher();
    DesktopEntryWatcher(const DesktopEntryWatcher&) = delete;
    DesktopEntryWatcher& operator=(const DesktopEntryWatcher&) = delete;

    int fileDescriptor() const { return descriptor_; }
    // Reads what the kernel queued, without waiting; a change that concerns the entries watches again what it
    // must and (re)starts the settle delay.
    void readEvents();
    // The folders watched now.
    std::set<std::filesystem::path> watchedFolders() const;

private:
    struct Watch {
        std::filesystem::path path;
        // An "applications" folder or one of its subfolders: every entry in it counts.
        bool entries = false;
        // A parent waiting for these names to appear.
        std::set<std::string> awaited;
    };

    DesktopEntryWatcher(std::vector<std::filesystem::path> dataDirectories, std::shared_ptr<MainExecutor> executor,
                        std::function<void()> changed);
    void arm();
    void settle();

    std::vector<std::filesystem::path> dataDirectories_;
    std::shared_ptr<MainExecutor> executor_;
    std::function<void()> changed_;
    int descriptor_ = -1;
    std::map<int, Watch> watches_;
    ScheduledWork pending_;
};

}  // namespace vindrel
