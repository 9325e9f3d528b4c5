/*
 * Supplies the switcher with its search input: settings, search memory and a window snapshot from
 * the registry, combined by the data provider. Opening the panel goes through `begin`, which
 * starts a registry session and raises `isActive_`; ahead of that, a preload builds the same kind
 * of input with the search memory loaded on a worker, and delivers it only while no session is
 * active. Snapshots published by the registry are passed on to one handler, and one that reports
 * the engine as not ready also ends the session. Callbacks and tasks hold the coordinator weakly,
 * so neither keeps it alive.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSessionCoordinator.hpp"

#include <unistd.h>

#include <utility>
#include <vector>

#include "VindrelApp/WindowManagement/SwitchableOwnWindows.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivityOrdering.hpp"
#include "VindrelCore/Persistence/SearchMemoryStore.hpp"
#include "VindrelCore/Support/OnWorker.hpp"

namespace vindrel {

// The object has to be owned by a `shared_ptr`: `observeSnapshots` and `schedulePreload` rely on
// `weak_from_this`, which would otherwise yield an empty pointer, and their callbacks would do
// nothing.
std::shared_ptr<WindowSwitcherSessionCoordinator> WindowSwitcherSessionCoordinator::make(
    ApplicationPaths paths, std::shared_ptr<WindowListRegistry> registryService, Dependencies dependencies) {
    return std::shared_ptr<WindowSwitcherSessionCoordinator>(
        new WindowSwitcherSessionCoordinator(std::move(paths), std::move(registryService), std::move(dependencies)));
}

// Members initialise in declaration order, so `dependencies_` must stay declared after
// `preloadWorker_`; moved earlier, a supplied worker would be lost and a new one created instead.
WindowSwitcherSessionCoordinator::WindowSwitcherSessionCoordinator(ApplicationPaths paths,
                                                                   std::shared_ptr<WindowListRegistry> registryService,
                                                                   Dependencies dependencies)
    : dataProvider_(dependencies.ownProcessIdentifier.value_or(static_cast<std::int32_t>(::getpid())),
                    SwitchableOwnWindows::titles()),
      registryService_(std::move(registryService)),
      paths_(std::move(paths)),
      preloadWorker_(dependencies.preloadWorker ? dependencies.preloadWorker
                                                : std::make_shared<SerialWorker>("Vindrel.SwitcherPreload")),
      dependencies_(std::move(dependencies)) {}

WindowSwitcherSessionCoordinator::~WindowSwitcherSessionCoordinator() {
    preloadTask_.cancel();
    if (snapshotObserverID_) registryService_->removeObserver(snapshotObserverID_);
}

// Keeps a single observer and handler: a second call replaces both.
void WindowSwitcherSessionCoordinator::observeSnapshots(SnapshotHandler handler) {
    registryService_->removeObserver(snapshotObserverID_);
    handler_ = std::move(handler);
    // A strong capture would form a cycle, since the coordinator owns the registry that stores
    // this callback.
    const std::weak_ptr<WindowSwitcherSessionCoordinator> weak = weak_from_this();
    snapshotObserverID_ = registryService_->observe([weak](const WindowIndexSnapshot& snapshot) {
        if (const auto self = weak.lock()) self->snapshotPublished(snapshot);
    });
}

// The session is closed before the handler runs, so the handler already finds it inactive.
// Snapshots reach the handler whether or not the engine is ready.
void WindowSwitcherSessionCoordinator::snapshotPublished(const WindowIndexSnapshot& snapshot) {
    if (!snapshot.windowEngineStatus.isReady() && isActive_) {
        // The engine stopped under an open session: the registry is told too, or its session count would stay
        // raised and keep its focused window frozen.
        isActive_ = false;
        registryService_->endSwitcherSession();
    }
    if (handler_) {
        // The handler may replace itself while it runs.
        const SnapshotHandler handler = handler_;
        handler(snapshot);
    }
}

// A session is opened only when the engine is ready, and the input then uses the snapshot that
// opening returns. Otherwise the input is built from the current snapshot and no session is
// counted.
SearchWindowDataInput WindowSwitcherSessionCoordinator::begin(const AppSettings& settings,
                                                              const SearchMemory& searchMemory) {
    WindowIndexSnapshot snapshot = registryService_->currentSnapshot();
    if (snapshot.windowEngineStatus.isReady()) {
        snapshot = registryService_->beginSwitcherSession();
        isActive_ = true;
    } else {
        isActive_ = false;
    }
    return dataProvider_.makeSearchInput(settings, snapshot, searchMemory);
}

SearchWindowDataInput WindowSwitcherSessionCoordinator::makeCurrentInput(const AppSettings& settings,
                                                                         const SearchMemory& searchMemory) const {
    return dataProvider_.makeSearchInput(settings, registryService_->currentSnapshot(), searchMemory);
}

// Picks a window of the frontmost application, trying the registry's focused window, then the
// settings window by title, then the first in activity order. With process 42 in front and windows
// A and B of 42 and C of 7, only A and B are considered; if B is focused, B is returned.
std::optional<WindowIdentity> WindowSwitcherSessionCoordinator::currentWindowIdentity(
    const SearchWindowDataInput& input) const {
    if (!dependencies_.workspace) return std::nullopt;
    const std::optional<RunningApplicationInfo> frontmost = dependencies_.workspace->frontmostApplication();
    if (!frontmost) return std::nullopt;
    const std::int32_t pid = frontmost->processIdentifier;
    std::vector<WindowItem> candidates;
    for (const WindowItem& window : input.snapshot.windows) {
        if (window.identity.processIdentifier == pid) candidates.push_back(window);
    }
    if (candidates.empty()) return std::nullopt;

    // A focused window of another process is ignored. The listed candidate's identity is returned,
    // not the registry's, so the result is one found in `input`.
    if (const std::optional<WindowIdentity> focused = registryService_->currentFocusedWindowIdentity();
        focused && focused->processIdentifier == pid) {
        for (const WindowItem& candidate : candidates) {
            if (focused->matchesSelection(candidate.identity)) return candidate.identity;
        }
    }

    if (pid == dataProvider_.ownProcessIdentifier() && dependencies_.keyWindowTitle) {
        const std::optional<std::string> keyTitle = dependencies_.keyWindowTitle();
        if (keyTitle && *keyTitle == SwitchableOwnWindows::settingsWindowTitle()) {
            for (const WindowItem& candidate : candidates) {
                const std::string& title = candidate.title.empty() ? candidate.identity.fallbackTitle : candidate.title;
                if (title == *keyTitle) return candidate.identity;
            }
        }
    }

    const std::vector<WindowItem> ordered = WindowActivityOrdering::orderedItems(std::move(candidates), std::nullopt);
    if (ordered.empty()) return std::nullopt;
    return ordered.front().identity;
}

// The snapshot is taken now, not when the worker gets to the job. Without an executor nothing is
// loaded and `apply` is not called.
void WindowSwitcherSessionCoordinator::schedulePreload(AppSettings settings, std::function<bool()> canApply,
                                                       PreloadApply apply) {
    // Cancelling comes before the executor check, so an earlier preload is dropped even when no
    // new one starts.
    preloadTask_.cancel();
    preloadTask_ = {};
    if (!dependencies_.executor) return;
    WindowIndexSnapshot snapshot = registryService_->currentSnapshot();
    preloadTask_ = spawn(*dependencies_.executor,
                         runPreload(weak_from_this(), std::move(snapshot), std::move(settings), dataProvider_, paths_,
                                    preloadWorker_, std::move(canApply), std::move(apply)),
                         {std::nullopt, "switcher preload"});
}

Task<void> WindowSwitcherSessionCoordinator::runPreload(std::weak_ptr<WindowSwitcherSessionCoordinator> weak,
                                                        WindowIndexSnapshot snapshot, AppSettings settings,
                                                        WindowListDataProvider provider, ApplicationPaths paths,
                                                        std::shared_ptr<SerialWorker> worker,
                                                        std::function<bool()> canApply, PreloadApply apply) {
    const std::stop_token stop = currentStopToken();
    // The job owns copies of what it needs and does not touch the coordinator, which may be
    // destroyed while it runs.
    auto load = [stop, snapshot = std::move(snapshot), settings = std::move(settings), provider = std::move(provider),
                 paths = std::move(paths)]() -> std::optional<SearchWindowDataInput> {
        if (stop.stop_requested()) return std::nullopt;
        SearchMemory memory = SearchMemory::empty();
        try {
            memory = SearchMemoryStore(paths).load();
        } catch (...) {
            // An unreadable history still lets the panel open with its windows.
            memory = SearchMemory::empty();
        }
        // Checked again because a stop may have been requested during the load.
        if (stop.stop_requested()) return std::nullopt;
        return provider.makeSearchInput(settings, snapshot, memory);
    };
    auto loading = onWorker(*worker, std::move(load));
    const auto loaded = co_await loading;
    const auto self = weak.lock();
    // The inner optional is empty when the job saw the stop request.
    if (!self || currentStopToken().stop_requested() || !loaded || !*loaded) co_return;
    // A session opened meanwhile owns the list.
    if (self->isActive_) co_return;
    // An empty `canApply` counts as a refusal.
    if (!canApply || !canApply()) co_return;
    // The handle is released first, so a `schedulePreload` made from inside `apply` does not
    // cancel this running task.
    self->preloadTask_ = {};
    if (apply) apply(**loaded);
}

}  // namespace vindrel
