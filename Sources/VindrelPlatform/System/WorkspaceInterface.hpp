#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "VindrelPlatform/System/ObservationToken.hpp"
#include "VindrelPlatform/System/RunningApplicationInfo.hpp"

namespace vindrel {

// What the workspace tells its observers about applications.
enum class WorkspaceNotice { didLaunchApplication, didTerminateApplication, didActivateApplication, didHideApplication, didUnhideApplication };

// Called on the main executor with the application the notice names, when it names one.
using WorkspaceNoticeHandler = std::function<void(const std::optional<RunningApplicationInfo>& application)>;

// The workspace: running applications, the frontmost one, and requests to them. Main thread, except
// `runningApplication`, which any thread may call.
class WorkspaceInterface {
public:
    virtual ~WorkspaceInterface() = default;

    // In the workspace's own order; terminated applications may still be listed for a moment.
    virtual std::vector<RunningApplicationInfo> runningApplications() = 0;
    virtual std::optional<RunningApplicationInfo> runningApplication(std::int32_t processIdentifier) = 0;
    virtual std::optional<RunningApplicationInfo> frontmostApplication() = 0;

    // Each answers whether the system accepted the request, not whether it has taken effect.
    virtual bool activate(std::int32_t processIdentifier, bool ignoringOtherApplications) = 0;
    virtual bool hide(std::int32_t processIdentifier) = 0;
    virtual bool unhide(std::int32_t processIdentifier) = 0;
    virtual bool terminate(std::int32_t processIdentifier) = 0;

    virtual ObservationToken addObserver(WorkspaceNotice notice, WorkspaceNoticeHandler handler) = 0;
    virtual void removeObserver(ObservationToken token) = 0;
};

}  // namespace vindrel
