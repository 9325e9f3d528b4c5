#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "VindrelCore/Domain/Models/FrontmostApplicationResolver.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/ObservationToken.hpp"
#include "VindrelPlatform/System/RunningApplicationInfo.hpp"
#include "VindrelPlatform/System/SessionNotices.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"

namespace vindrel {

// Watches the workspace for another application becoming active, the session becoming active again and
// the computer waking. It remembers the last active application other than this one, for the
// current-application commands while this application is frontmost, and forwards the other two events.
// Each event is acted on one main-executor hop after it arrives. Main thread only.
class SystemLifecycleCoordinator {
public:
    SystemLifecycleCoordinator(WorkspaceInterface& workspace, SessionNotices& sessionNotices,
                               std::int32_t ownProcessIdentifier, std::shared_ptr<MainExecutor> executor);
    ~SystemLifecycleCoordinator();
    SystemLifecycleCoordinator(const SystemLifecycleCoordinator&) = delete;
    SystemLifecycleCoordinator& operator=(const SystemLifecycleCoordinator&) = delete;

    // Replaces the registrations of an earlier start.
    void start(std::function<void()> sessionDidBecomeActive, std::function<void()> didWake);
    void stop();
    bool isStarted() const { return applicationActivationObserver_ != 0; }

    // The last active application other than this one, while that very process still runs.
    std::optional<FrontmostApplicationInfo> lastExternalApplication() const;
    // The frontmost application unless it is this one, else the last external application.
    std::optional<FrontmostApplicationInfo> currentApplication() const;

private:
    struct ExternalApplication {
        FrontmostApplicationInfo info;
        std::optional<Date> launchDate;
    };

    void updateLastExternalApplication(const std::optional<RunningApplicationInfo>& application);
    static FrontmostApplicationInfo info(const RunningApplicationInfo& application);

    WorkspaceInterface& workspace_;
    SessionNotices& sessionNotices_;
    std::int32_t ownProcessIdentifier_;
    std::shared_ptr<MainExecutor> executor_;
    ObservationToken applicationActivationObserver_ = 0;
    ObservationToken sessionActivationObserver_ = 0;
    ObservationToken wakeObserver_ = 0;
    std::optional<ExternalApplication> lastExternalApplication_;
    std::shared_ptr<SystemLifecycleCoordinator*> lifetime_;
};

}  // namespace vindrel
