#pragma once

#include <QtCore/QSocketNotifier>
#include <functional>
#include <memory>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"
#include "VindrelPlatform/Xdg/DesktopEntryWatcher.hpp"

namespace vindrel {

// Keeps application names and icons in step with the applications installed or removed while the program runs:
// the data folders' entries are watched, read again on a worker once a change has settled, and when what they
// say changed, the icons kept by the lists are dropped (ApplicationIconImage::installedApplicationsChanged) and
// `changed` runs, on the main thread. Main thread.
class InstalledApplicationsWatch {
public:
    InstalledApplicationsWatch(std::shared_ptr<DesktopEntryIconLocator> locator, std::shared_ptr<MainExecutor> executor,
                               std::function<void()> changed);
    ~InstalledApplicationsWatch();
    InstalledApplicationsWatch(const InstalledApplicationsWatch&) = delete;
    InstalledApplicationsWatch& operator=(const InstalledApplicationsWatch&) = delete;

private:
    std::shared_ptr<SerialWorker> worker_;
    std::shared_ptr<DesktopEntryWatcher> watcher_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vindrel
