/*
 * Keeps a set of inotify watches in step with the folders on disk and turns their events into one
 * delayed callback. make() arms the first watches; readEvents() then drains the queue, and if an
 * event matters it calls arm() again and restarts the timer that ends in settle(). arm() works out
 * the whole wanted set anew each time, so it serves equally for the start, for a new folder and
 * for a lost one. The watch map it leaves, keyed by watch descriptor, is what readEvents() judges
 * the next events by.
 */
#include "VindrelPlatform/Xdg/DesktopEntryWatcher.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace vindrel {

namespace {

// IN_CLOSE_WRITE reports a rewritten entry when its writer closes it, not at each write.
// IN_ONLYDIR makes the watch fail if the path is no longer a folder.
constexpr std::uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                      IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t parentEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error) && !error;
}

}  // namespace

std::shared_ptr<DesktopEntryWatcher> DesktopEntryWatcher::make(std::vector<std::filesystem::path> dataDirectories,
                                                               std::shared_ptr<MainExecutor> executor,
                                                               std::function<void()> changed) {
    // The constructor is private, which rules out make_shared. Shared ownership is required, since
    // readEvents() uses weak_from_this().
    std::shared_ptr<DesktopEntryWatcher> watcher(
        new DesktopEntryWatcher(std::move(dataDirectories), std::move(executor), std::move(changed)));
    watcher->arm();
    return watcher;
}

DesktopEntryWatcher::DesktopEntryWatcher(std::vector<std::filesystem::path> dataDirectories,
                                         std::shared_ptr<MainExecutor> executor, std::function<void()> changed)
    : dataDirectories_(std::move(dataDirectories)),
      executor_(std::move(executor)),
      changed_(std::move(changed)),
      descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

DesktopEntryWatcher::~DesktopEntryWatcher() {
    pending_.cancel();
    // Closing the inotify descriptor also drops its watches.
    if (descriptor_ >= 0) ::close(descriptor_);
}

void DesktopEntryWatcher::arm() {
    if (descriptor_ < 0) return;
    std::map<std::filesystem::path, Watch> wanted;
    for (const auto& data : dataDirectories_) {
        const std::filesystem::path applications = data / "applications";
        if (isDirectory(applications)) {
            wanted[applications].entries = true;
            std::error_code error;
            std::filesystem::recursive_directory_iterator walk(
                applications, std::filesystem::directory_options::skip_permission_denied, error);
            for (auto it = walk; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
                if (wanted.size() >= maximumWatches) break;
                // Direct children of "applications" have depth 0, so with a maximum of 3 the
                // folders a, a/b and a/b/c are watched, and c is not entered.
                if (it.depth() + 1 >= maximumFolderDepth) it.disable_recursion_pending();
                std::error_code kind;
                if (it->is_directory(kind)) wanted[it->path()].entries = true;
            }
            continue;
        }
        // The nearest parent that exists waits for the next name on the way down.
        std::filesystem::path missing = applications;
        // With /home/u present but no .local in it, the climb ends at parent /home/u and awaits
        // ".local". When that appears, arm() runs again and waits one level further down.
        std::filesystem::path parent = missing.parent_path();
        while (!isDirectory(parent) && parent != parent.parent_path()) {
            missing = parent;
            parent = parent.parent_path();
        }
        if (isDirectory(parent)) wanted[parent].awaited.insert(missing.filename().string());
    }
    std::map<int, Watch> armed;
    for (auto& [path, watch] : wanted) {
        const std::uint32_t mask = watch.entries ? entryEvents : parentEvents;
        // A folder already watched gives back its old descriptor, so unchanged folders stay
        // watched without a gap. A folder that cannot be watched is passed over.
        const int descriptor = ::inotify_add_watch(descriptor_, path.c_str(), mask);
        if (descriptor < 0) continue;
        // Two paths to one folder share a watch: what each wants is joined.
        Watch& joined = armed[descriptor];
        if (joined.path.empty()) joined.path = path;
        joined.entries = joined.entries || watch.entries;
        joined.awaited.insert(watch.awaited.begin(), watch.awaited.end());
        // The narrower mask just replaced the wider one.
        if (joined.entries && !watch.entries) ::inotify_add_watch(descriptor_, path.c_str(), entryEvents);
    }
    // Dropped last, once the descriptors still in use are known.
    for (const auto& [descriptor, watch] : watches_) {
        if (!armed.contains(descriptor)) ::inotify_rm_watch(descriptor_, descriptor);
    }
    watches_ = std::move(armed);
}

void DesktopEntryWatcher::readEvents() {
    if (descriptor_ < 0) return;
    bool relevant = false;
    alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
    while (true) {
        const ssize_t length = ::read(descriptor_, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) continue;
        // The descriptor does not block, so an empty queue ends the loop with an error here.
        if (length <= 0) break;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof(event));
            const std::string_view name(event.len > 0 ? buffer.data() + offset + sizeof(inotify_event) : "");
            // The kernel pads the name with null bytes, and event.len counts them, so the name is
            // cut at the first one.
            const std::string_view trimmed = name.substr(0, name.find('\0'));
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            // Events were lost: anything may have changed.
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                relevant = true;
                continue;
            }
            // A watch let go of here says nothing more.
            const auto found = watches_.find(event.wd);
            if (found == watches_.end()) continue;
            const Watch& watch = found->second;
            // The watched folder itself is gone or moved; arm() then falls back to a parent that
            // exists.
            if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) relevant = true;
            if (watch.awaited.contains(std::string(trimmed))) relevant = true;
            if (watch.entries && ((event.mask & IN_ISDIR) != 0 || trimmed.ends_with(".desktop"))) relevant = true;
        }
    }
    if (!relevant) return;
    // Renewed at once rather than after the delay, so files landing in a folder just made are
    // heard and push the callback back.
    arm();
    pending_.cancel();
    // Held weakly, so a pending callback does not keep the watcher alive.
    const std::weak_ptr<DesktopEntryWatcher> weak = weak_from_this();
    pending_ = executor_->schedule(settleDelay, [weak] {
        if (auto self = weak.lock()) self->settle();
    });
}

void DesktopEntryWatcher::settle() {
    if (changed_) changed_();
}

std::set<std::filesystem::path> DesktopEntryWatcher::watchedFolders() const {
    std::set<std::filesystem::path> folders;
    // Includes parents that are merely waited on. A folder reached by two paths appears under the
    // first.
    for (const auto& [descriptor, watch] : watches_) folders.insert(watch.path);
    return folders;
}

}  // namespace vindrel
