#include "VindrelApp/AppLifecycle/SystemLifecycleCoordinator.hpp"

namespace vindrel {

SystemLifecycleCoordinator::SystemLifecycleCoordinator(WorkspaceInterface& workspace, SessionNotices& sessionNotices,
                                                       std::int32_t ownProcessIdentifier,
                                                       std::shared_ptr<MainExecutor> executor)
    : workspace_(workspace),
      sessionNotices_(sessionNotices),
      ownProcessIdentifier_(ownProcessIdentifier),
      executor_(std::move(executor)),
      lifetime_(std::make_shared<SystemLifecycleCoordinator*>(this)) {}

SystemLifecycleCoordinator::~SystemLifecycleCoordinator() { stop(); }

void SystemLifecycleCoordinator::start(std::function<void()> sessionDidBecomeActive, std::function<void()> didWake) {
    stop();
    updateLastExternalApplication(workspace_.frontmostApplication());
    std::weak_ptr<SystemLifecycleCoordinator*> weak = lifetime_;
    std::weak_ptr<MainExecutor> weakExecutor = executor_;
    applicationActivationObserver_ = workspace_.addObserver(
        WorkspaceNotice::didActivateApplication,
        [weak, weakExecutor](const std::optional<RunningApplicationInfo>& application) {
            if (!application) return;
            const auto executor = weakExecutor.lock();
            if (!executor) return;
            executor->post([weak, application] {
                if (auto self = weak.lock()) (*self)->updateLastExternalApplication(application);
            });
        });
    auto forward = [weakExecutor](std::function<void()> callback) {
        return [weakExecutor, callback = std::move(callback)] {
            if (!callback) return;
            if (const auto executor = weakExecutor.lock()) executor->post(callback);
        };
    };
    sessionActivationObserver_ =
        sessionNotices_.addObserver(SessionNotice::sessionDidBecomeActive, forward(std::move(sessionDidBecomeActive)));
    wakeObserver_ = sessionNotices_.addObserver(SessionNotice::didWake, forward(std::move(didWake)));
}

void SystemLifecycleCoordinator::stop() {
    if (applicationActivationObserver_ != 0) workspace_.removeObserver(applicationActivationObserver_);
    if (sessionActivationObserver_ != 0) sessionNotices_.removeObserver(sessionActivationObserver_);
    if (wakeObserver_ != 0) sessionNotices_.removeObserver(wakeObserver_);
    applicationActivationObserver_ = 0;
    sessionActivationObserver_ = 0;
    wakeObserver_ = 0;
}

FrontmostApplicationInfo SystemLifecycleCoordinator::info(const RunningApplicationInfo& application) {
    return FrontmostApplicationInfo{application.processIdentifier, application.localizedName.value_or("")};
}

void SystemLifecycleCoordinator::updateLastExternalApplication(const std::optional<RunningApplicationInfo>& application) {
    if (!application || application->processIdentifier == ownProcessIdentifier_) return;
    // A notice may name the process alone (X11 tells of the active window's process): its record holds the launch
    // that later tells it from another program under a reused pid. Without it, the remembered application never
    // matched the running one, and a panel of ours in front left no current application at all.
    if (!application->launchDate) {
        if (const auto record = workspace_.runningApplication(application->processIdentifier)) {
            lastExternalApplication_ = ExternalApplication{info(*record), record->launchDate};
            return;
        }
    }
    lastExternalApplication_ = ExternalApplication{info(*application), application->launchDate};
}

std::optional<FrontmostApplicationInfo> SystemLifecycleCoordinator::lastExternalApplication() const {
    if (!lastExternalApplication_) return std::nullopt;
    // A process identifier can be reused by another program: the remembered one counts only while the
    // process with that identifier is the one that was active (the same launch date).
    const auto running = workspace_.runningApplication(lastExternalApplication_->info.processIdentifier);
    if (!running || running->isTerminated || running->launchDate != lastExternalApplication_->launchDate)
        return std::nullopt;
    return lastExternalApplication_->info;
}

std::optional<FrontmostApplicationInfo> SystemLifecycleCoordinator::currentApplication() const {
    const auto frontmost = workspace_.frontmostApplication();
    std::optional<FrontmostApplicationInfo> current;
    if (frontmost) current = info(*frontmost);
    return FrontmostApplicationResolver::currentApplication(current, lastExternalApplication(), ownProcessIdentifier_);
}

}  // namespace vindrel
