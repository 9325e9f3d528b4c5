#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/WindowManagement/SearchWindowDataInput.hpp"
#include "VindrelApp/WindowManagement/WindowListDataProvider.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

namespace vindrel {

// Everything about the window list one switcher session shows: opens a registry session over a frozen list
// when the window engine is ready (the live list otherwise), builds the filtered inputs that the results model
// ranks, forwards published lists, tells which window the user is in now, and preloads an input (with the
// search memory read from disk) ahead of the first presentation. Main thread, except the preload's file read,
// which runs on a serial worker of its own; its task holds the coordinator weakly.
class WindowSwitcherSessionCoordinator : public std::enable_shared_from_this<WindowSwitcherSessionCoordinator> {
public:
    using SnapshotHandler = std::function<void(const WindowIndexSnapshot&)>;
    using PreloadApply = std::function<void(const SearchWindowDataInput&)>;

    struct Dependencies {
        // Runs the preload task and receives its result.
        std::shared_ptr<MainExecutor> executor;
        // The frontmost application; none: no window is current.
        std::shared_ptr<WorkspaceInterface> workspace;
        // The title of this application's active window; none when it has none.
        std::function<std::optional<std::string>()> keyWindowTitle;
        // None: this process.
        std::optional<std::int32_t> ownProcessIdentifier;
        // None: a worker thread of its own.
        std::shared_ptr<SerialWorker> preloadWorker;
    };

    static std::shared_ptr<WindowSwitcherSessionCoordinator> make(ApplicationPaths paths,
                                                                  std::shared_ptr<WindowListRegistry> registryService,
                                                                  Dependencies dependencies);
    ~WindowSwitcherSessionCoordinator();
    WindowSwitcherSessionCoordinator(const WindowSwitcherSessionCoordinator&) = delete;
    WindowSwitcherSessionCoordinator& operator=(const WindowSwitcherSessionCoordinator&) = delete;

    // Replaces any earlier observer. A list from an engine that is not ready ends the open session first.
    void observeSnapshots(SnapshotHandler handler);
    // Opens a session over the frozen list when the engine is ready; the live list otherwise.
    SearchWindowDataInput begin(const AppSettings& settings, const SearchMemory& searchMemory);
    // The live list's input; the session is left as it is.
    SearchWindowDataInput makeCurrentInput(const AppSettings& settings, const SearchMemory& searchMemory) const;
    // The window of the input that the user is in now.
    std::optional<WindowIdentity> currentWindowIdentity(const SearchWindowDataInput& input) const;
    // Cancels the running preload and starts another from the live list. `apply` runs only while no session is
    // open and `canApply` answers true.
    void schedulePreload(AppSettings settings, std::function<bool()> canApply, PreloadApply apply);

    // A registry session (frozen list) is open. The view controller ends it: it clears this and tells the
    // registry.
    bool isActive() const { return isActive_; }
    void setActive(bool active) { isActive_ = active; }
    const WindowListDataProvider& dataProvider() const { return dataProvider_; }
    bool isPreloading() const { return preloadTask_.isValid() && !preloadTask_.isFinished(); }

private:
    WindowSwitcherSessionCoordinator(ApplicationPaths paths, std::shared_ptr<WindowListRegistry> registryService,
                                     Dependencies dependencies);
    void snapshotPublished(const WindowIndexSnapshot& snapshot);

    static Task<void> runPreload(std::weak_ptr<WindowSwitcherSessionCoordinator> weak, WindowIndexSnapshot snapshot,
                                 AppSettings settings, WindowListDataProvider provider, ApplicationPaths paths,
                                 std::shared_ptr<SerialWorker> worker, std::function<bool()> canApply,
                                 PreloadApply apply);

    WindowListDataProvider dataProvider_;
    std::shared_ptr<WindowListRegistry> registryService_;
    ApplicationPaths paths_;
    std::shared_ptr<SerialWorker> preloadWorker_;
    TaskHandle<void> preloadTask_;
    std::optional<Uuid> snapshotObserverID_;
    bool isActive_ = false;
    Dependencies dependencies_;
    SnapshotHandler handler_;
};

}  // namespace vindrel
