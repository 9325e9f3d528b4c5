/*
 * Connects a desktop entry watcher to the Qt event loop and reloads the locator when entries
 * change. The notifier wakes readEvents on the watcher, whose callback queues the rebuild on a
 * serial worker; a rebuild that reports a change then posts the notification to the main executor.
 * Weak references guard each hop, since work already queued can outlive this object.
 */
#include "VindrelApp/Support/InstalledApplicationsWatch.hpp"

#include "VindrelApp/Support/ApplicationIconImage.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

namespace {
const Logger& logger() {
    static const Logger instance("InstalledApplications");
    return instance;
}
}  // namespace

InstalledApplicationsWatch::InstalledApplicationsWatch(std::shared_ptr<DesktopEntryIconLocator> locator,
                                                       std::shared_ptr<MainExecutor> executor,
                                                       std::function<void()> changed)
    : worker_(std::make_shared<SerialWorker>("Vindrel.DesktopEntries")) {
    if (!locator || !executor) return;
    const std::weak_ptr<bool> alive = alive_;
    // The worker is captured weakly so that the callback stored in the watcher does not keep it
    // alive.
    auto rebuild = [locator, executor, worker = std::weak_ptr<SerialWorker>(worker_), alive,
                    changed = std::move(changed)] {
        auto target = worker.lock();
        if (!target) return;
        // Reading every entry again takes a while on a full system: never on the main thread.
        target->submit([locator, executor, alive, changed] {
            if (!locator->rebuild()) return;
            ApplicationIconImage::installedApplicationsChanged();
            executor->post([alive, changed] {
                // The job may run after the destructor has released the flag; `changed` must not
                // be called then, as its captures may be gone.
                if (alive.expired()) return;
                logger().info("Installed applications changed; names and icons are read again");
                if (changed) changed();
            });
        });
    };
    watcher_ = DesktopEntryWatcher::make(locator->dataDirectories(), executor, std::move(rebuild));
    if (watcher_->fileDescriptor() < 0) {
        logger().error("Cannot watch the desktop entries; applications installed from now on are named at the next start");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(watcher_->fileDescriptor(), QSocketNotifier::Read);
    const std::weak_ptr<DesktopEntryWatcher> weak = watcher_;
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [weak] {
        if (auto watcher = weak.lock()) watcher->readEvents();
    });
}

InstalledApplicationsWatch::~InstalledApplicationsWatch() {
    // The notifier goes before the watcher, because it listens on the watcher's descriptor and
    // must stop before that is released.
    notifier_.reset();
    watcher_.reset();
    alive_.reset();
}

}  // namespace vindrel
