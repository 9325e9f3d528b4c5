/*
 * Watches for clicks and application switches that overtake a hidden hold, and runs one action at
 * the first that counts. start() notes which application is in front and installs the observers
 * through observe_; their input comes to handle(), which weighs it against that starting point.
 * Before the action runs, the watch is ended, so a second input finds an outdated generation.
 * live() supplies the system's observers and a separate tracker of the last other application in
 * front, which goes on between watches.
 */
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldPreparationInputMonitor.hpp"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtGui/QInputEvent>
#include <utility>

#include "VindrelPlatform/System/PointerMonitorInterface.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"

namespace vindrel {

namespace {

// Sees every mouse press delivered to one of this program's windows, once: at the window, before any widget.
class LocalMouseDownFilter final : public QObject {
public:
    LocalMouseDownFilter(std::function<TimeInterval(std::uint32_t)> toUptime, std::function<void(TimeInterval)> handler)
        : toUptime_(std::move(toUptime)), handler_(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // isWindowType() is true for a QWindow and false for a widget. Without this test the same
        // click would be reported again for the widgets Qt passes it on to.
        if (event != nullptr && event->type() == QEvent::MouseButtonPress && watched != nullptr &&
            watched->isWindowType()) {
            // X server times are 32-bit milliseconds, so the event's wider timestamp is cut back
            // to the form toUptime_ takes.
            const auto serverTime = static_cast<std::uint32_t>(static_cast<QInputEvent*>(event)->timestamp());
            // A copy: the press may end the watch, and the watch this filter.
            const auto handler = handler_;
            handler(toUptime_(serverTime));
        }
        // False lets Qt go on delivering the press; the filter just listens.
        return false;
    }

private:
    std::function<TimeInterval(std::uint32_t)> toUptime_;
    std::function<void(TimeInterval)> handler_;
};

// The last application other than this program that the workspace brought to the front, watched for as long
// as this object lives (main thread).
class LastOtherFrontmostApplication {
public:
    LastOtherFrontmostApplication(std::shared_ptr<WorkspaceInterface> workspace, std::int32_t ownProcessIdentifier,
                                  const RecentHoldPreparationInputMonitor::FrontmostProcessIdentifier& initialFrontmost)
        : workspace_(std::move(workspace)), ownProcessIdentifier_(ownProcessIdentifier) {
        if (!workspace_) return;
        // A given initialFrontmost has the last word: when it answers nothing, or our own process,
        // the workspace is not asked instead, and the value stays empty until the first activation
        // notice.
        if (initialFrontmost) {
            const auto pid = initialFrontmost();
            if (pid && *pid != ownProcessIdentifier_) processIdentifier_ = pid;
        } else {
            note(workspace_->frontmostApplication());
        }
        // The observer captures this object's address, hence the removal in the destructor and the
        // deleted copy operations.
        token_ = workspace_->addObserver(WorkspaceNotice::didActivateApplication,
                                         [this](const std::optional<RunningApplicationInfo>& application) { note(application); });
    }
    ~LastOtherFrontmostApplication() {
        if (workspace_ && token_ != 0) workspace_->removeObserver(token_);
    }
    LastOtherFrontmostApplication(const LastOtherFrontmostApplication&) = delete;
    LastOtherFrontmostApplication& operator=(const LastOtherFrontmostApplication&) = delete;

    std::optional<std::int32_t> processIdentifier() const { return processIdentifier_; }

private:
    // A notice without an application, or about this program, leaves the old value in place, so
    // opening one of our windows does not lose the application behind it.
    void note(const std::optional<RunningApplicationInfo>& application) {
        if (application && application->processIdentifier != ownProcessIdentifier_)
            processIdentifier_ = application->processIdentifier;
    }

    std::shared_ptr<WorkspaceInterface> workspace_;
    std::int32_t ownProcessIdentifier_;
    ObservationToken token_ = 0;
    std::optional<std::int32_t> processIdentifier_;
};

}  // namespace

std::shared_ptr<RecentHoldPreparationInputMonitor> RecentHoldPreparationInputMonitor::make(
    FrontmostProcessIdentifier frontmostProcessIdentifier, std::int32_t ownProcessIdentifier, Observe observe,
    FrontmostProcessIdentifier applicationBehindOwnWindows) {
    return std::shared_ptr<RecentHoldPreparationInputMonitor>(
        new RecentHoldPreparationInputMonitor(std::move(frontmostProcessIdentifier), ownProcessIdentifier,
                                              std::move(observe), std::move(applicationBehindOwnWindows)));
}

std::shared_ptr<RecentHoldPreparationInputMonitor> RecentHoldPreparationInputMonitor::live(
    std::shared_ptr<WorkspaceInterface> workspace, std::shared_ptr<PointerMonitorInterface> pointerMonitor,
    std::int32_t ownProcessIdentifier, std::function<TimeInterval(std::uint32_t)> serverTimeToUptime,
    const FrontmostProcessIdentifier& initialFrontmost) {
    // Owned by the last closure below, so this tracker lives as long as the monitor and also
    // learns of switches made while no watch is running.
    auto behind = std::make_shared<LastOtherFrontmostApplication>(workspace, ownProcessIdentifier, initialFrontmost);
    return make(frontmostProcess(workspace), ownProcessIdentifier,
                observeSystemInput(std::move(pointerMonitor), workspace, qtMouseDowns(std::move(serverTimeToUptime))),
                [behind] { return behind->processIdentifier(); });
}

RecentHoldPreparationInputMonitor::FrontmostProcessIdentifier RecentHoldPreparationInputMonitor::frontmostProcess(
    std::shared_ptr<WorkspaceInterface> workspace) {
    return [workspace = std::move(workspace)]() -> std::optional<std::int32_t> {
        if (!workspace) return std::nullopt;
        const auto application = workspace->frontmostApplication();
        if (!application) return std::nullopt;
        return application->processIdentifier;
    };
}

RecentHoldPreparationInputMonitor::RecentHoldPreparationInputMonitor(FrontmostProcessIdentifier frontmostProcessIdentifier,
                                                                     std::int32_t ownProcessIdentifier, Observe observe,
                                                                     FrontmostProcessIdentifier applicationBehindOwnWindows)
    : frontmostProcessIdentifier_(std::move(frontmostProcessIdentifier)), ownProcessIdentifier_(ownProcessIdentifier),
      observe_(std::move(observe)), applicationBehindOwnWindows_(std::move(applicationBehindOwnWindows)) {}

void RecentHoldPreparationInputMonitor::start(TimeInterval startedAt, bool observesApplicationChanges,
                                              std::function<void()> superseded) {
    // Raised before the old observers are removed, so whatever they still deliver during the
    // removal is already outdated.
    const std::uint64_t generation = ++generation_;
    removeObservers();
    Front initial;
    initial.frontmost = frontmostProcessIdentifier_ ? frontmostProcessIdentifier_() : std::nullopt;
    // With our process 500 in front and 900 behind it, handBack becomes 900, and the return to 900
    // does not end the hold. With 900 in front from the start, handBack stays empty and the
    // comparison with frontmost covers it.
    if (initial.frontmost == ownProcessIdentifier_ && applicationBehindOwnWindows_)
        initial.handBack = applicationBehindOwnWindows_();
    // Without an installer there is no watch, and the action is not run.
    if (!observe_) return;
    const std::weak_ptr<RecentHoldPreparationInputMonitor> weakSelf = weak_from_this();
    auto shared = std::make_shared<const std::function<void()>>(std::move(superseded));
    StopObserving stop = observe_([weakSelf, generation, startedAt, observesApplicationChanges, initial,
                                   shared](const Input& input) {
        if (auto self = weakSelf.lock())
            self->handle(input, generation, startedAt, observesApplicationChanges, initial, *shared);
    });
    // An input delivered during the installation can end this watch, or start another, before
    // stopObserving_ holds its remover. The generation shows this, and the remover is then used at
    // once and not stored over a newer one.
    if (generation_ == generation) {
        stopObserving_ = std::move(stop);
    } else if (stop) {
        // Replaced or stopped while the observers were being installed.
        stop();
    }
}

void RecentHoldPreparationInputMonitor::handle(const Input& input, std::uint64_t generation, TimeInterval startedAt,
                                               bool observesApplicationChanges, const Front& initial,
                                               const std::function<void()>& superseded) {
    if (generation_ != generation) return;
    bool supersedes = false;
    if (const auto* activated = std::get_if<ApplicationActivated>(&input)) {
        // Three conditions exclude a process: it is ours, it was in front at the start, or it is
        // the one focus is handed back to. If 700 was in front and a notice names 900, it counts
        // when the frontmost query also answers 900 at this moment; a late notice about an
        // application already left behind does not.
        const std::int32_t pid = activated->processIdentifier;
        // Only an activation that really put another application in front counts, and not the focus our own
        // closing window hands back.
        supersedes = observesApplicationChanges && pid != ownProcessIdentifier_ &&
                     (!initial.frontmost || *initial.frontmost != pid) && initial.handBack != pid &&
                     frontmostProcessIdentifier_ &&
                     frontmostProcessIdentifier_() == std::optional<std::int32_t>(pid);
    } else if (const auto* pointer = std::get_if<PointerDown>(&input)) {
        // A click already in the event stream before the press does not count.
        supersedes = pointer->at >= startedAt;
    }
    // The generation is compared a second time because the frontmost query above is a callback,
    // which may have stopped or replaced the watch.
    if (!supersedes || generation_ != generation) return;
    // Removing the observers may destroy the handler that holds the action.
    const std::function<void()> action = superseded;
    // The watch is fully ended before the action runs, so the action may call start() without its
    // new observers being removed here.
    ++generation_;
    removeObservers();
    if (action) action();
}

void RecentHoldPreparationInputMonitor::stop() {
    ++generation_;
    removeObservers();
}

void RecentHoldPreparationInputMonitor::removeObservers() {
    if (!stopObserving_) return;
    // Moved out before the call, so a stop() reached from inside the removal finds nothing to
    // remove a second time.
    StopObserving stop = std::move(stopObserving_);
    stopObserving_ = nullptr;
    stop();
}

RecentHoldPreparationInputMonitor::Observe RecentHoldPreparationInputMonitor::observeSystemInput(
    std::shared_ptr<PointerMonitorInterface> pointerMonitor, std::shared_ptr<WorkspaceInterface> workspace,
    LocalMouseDowns localMouseDowns) {
    return [pointerMonitor = std::move(pointerMonitor), workspace = std::move(workspace),
            localMouseDowns = std::move(localMouseDowns)](InputHandler handler) -> StopObserving {
        // One handler serves all three observers, and each observer's closure keeps it alive.
        auto shared = std::make_shared<const InputHandler>(std::move(handler));
        ObservationToken pointerToken = 0;
        if (pointerMonitor) {
            pointerToken = pointerMonitor->addGlobalMouseDownMonitor(
                [shared](MouseButton, TimeInterval timestamp) { (*shared)(PointerDown{timestamp}); });
        }
        StopObserving stopLocal;
        if (localMouseDowns) stopLocal = localMouseDowns([shared](TimeInterval timestamp) { (*shared)(PointerDown{timestamp}); });
        ObservationToken workspaceToken = 0;
        if (workspace) {
            workspaceToken = workspace->addObserver(
                WorkspaceNotice::didActivateApplication, [shared](const std::optional<RunningApplicationInfo>& application) {
                    if (application) (*shared)(ApplicationActivated{application->processIdentifier});
                });
        }
        // A token of 0 stands for an observer that was not installed. The closure also keeps the
        // monitor and the workspace alive until it is dropped, so the removal can still reach
        // them.
        return [pointerMonitor, workspace, pointerToken, workspaceToken, stopLocal] {
            if (pointerMonitor && pointerToken != 0) pointerMonitor->removeMonitor(pointerToken);
            if (stopLocal) stopLocal();
            if (workspace && workspaceToken != 0) workspace->removeObserver(workspaceToken);
        };
    };
}

RecentHoldPreparationInputMonitor::LocalMouseDowns RecentHoldPreparationInputMonitor::qtMouseDowns(
    std::function<TimeInterval(std::uint32_t)> toUptime) {
    return [toUptime = std::move(toUptime)](std::function<void(TimeInterval)> handler) -> StopObserving {
        QCoreApplication* application = QCoreApplication::instance();
        // With no Qt application there are no windows to listen to; the remover handed back does
        // nothing.
        if (application == nullptr) return [] {};
        // Deleted later: the watch may end from inside the filter's own event.
        auto filter = std::shared_ptr<LocalMouseDownFilter>(new LocalMouseDownFilter(toUptime, std::move(handler)),
                                                            [](LocalMouseDownFilter* object) { object->deleteLater(); });
        // Installed on the application object, the filter sees events on their way to any object
        // of the main thread, which is why it has to pick out the windows itself.
        application->installEventFilter(filter.get());
        // The remover shares ownership of the filter. The removal stops the delivery, and the last
        // copy to go deletes it.
        return [filter] {
            if (QCoreApplication* current = QCoreApplication::instance()) current->removeEventFilter(filter.get());
        };
    };
}

}  // namespace vindrel
