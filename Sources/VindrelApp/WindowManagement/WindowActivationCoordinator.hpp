#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelApp/WindowManagement/CoordinatedWindowActivation.hpp"
#include "VindrelApp/WindowManagement/SwitchableOwnWindows.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRetryPolicy.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"
#include "VindrelPlatform/Windowing/WindowActivationRegistry.hpp"

namespace vindrel {

// Carries one user choice of a window from its activation request to one proven outcome: the own-window
// short-cut or an activation through the registry, an immediate decision or passive focus checks timed by
// the retry policy with bounded re-activation, the registry's settling of a failure, at most one
// confirmation per candidate, and the request finished on every path. When the target turns out closed it
// continues with the caller's fallback candidates, within the policy's count and time budget.
//
// The switcher and the sidebar each own one. It holds configuration only; an activation's state lives in its
// task, which keeps the configuration alive. Main thread.
class WindowActivationCoordinator {
public:
    using Duration = WindowActivationRetryPolicy::Duration;
    using RequestPointer = std::shared_ptr<WindowActivationRequest>;
    // Called on the main thread with the item of the request whose window was reached.
    using ConfirmationHandler = std::function<void(const WindowItem&)>;

    // What the coordinator asks of the world besides the registry; substitutes run it in tests.
    struct Operations {
        // Who is in front right now.
        std::function<std::optional<std::int32_t>()> frontmostProcessIdentifier;
        // The wait before a verification check; a cancelled wait ends early, without error.
        std::function<Task<void>(Duration)> sleep;
        // Monotonic seconds: the time base of the closed-target budget and the settle wait.
        std::function<TimeInterval()> uptime;
        // The wall-clock date a verified focus is recorded with.
        std::function<Date()> date;
        // The own-window short-cut; none when the item is not one of this program's windows.
        std::function<std::optional<WindowActivationResult>(const WindowItem&)> activateOwnWindow;

        // The workspace's frontmost application, a sleep on the running task's executor, the clock's uptime
        // and date, and the own windows. The clock and the workspace must outlive every activation.
        static Operations live(std::shared_ptr<WorkspaceInterface> workspace, const Clock& clock,
                               std::shared_ptr<const SwitchableOwnWindows> ownWindows);
    };

    WindowActivationCoordinator(std::shared_ptr<WindowActivationRegistry> registry, Operations operations,
                                WindowActivationRetryPolicy policy = WindowActivationRetryPolicy::standard());

    const WindowActivationRetryPolicy& policy() const;
    // Where the choices it runs open their requests.
    const std::shared_ptr<WindowActivationRegistry>& registry() const;

    // `request` comes from the registry's beginActivationRequest; `fallbackCandidates` (in the caller's order,
    // possibly empty) are tried only after a closed target. The task's cancellation ends it as superseded.
    Task<CoordinatedWindowActivation> activate(RequestPointer request, std::vector<WindowItem> fallbackCandidates,
                                               ConfirmationHandler onConfirmed) const;

    struct Configuration;

private:
    std::shared_ptr<const Configuration> configuration_;
};

}  // namespace vindrel
