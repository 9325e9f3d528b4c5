#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "VindrelApp/Panels/Shared/WindowAccessAction.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentPanelScope.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherMode.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Presentation/WindowListEmptyStateResolver.hpp"

namespace vindrel {

class AlertPresenter;
class WindowListEmptyStateView;
class WindowSwitcherResultsModel;

// Explains an empty switcher list: what the shared empty-state resolver says for the switcher's context and
// counts, with a button for each action the switcher can carry out (none for showing other displays; the
// window engine's retry comes with a second button that copies the support summary). Hidden while there are
// results. Main thread.
class WindowSwitcherEmptyStateCoordinator {
public:
    using Handler = std::function<void()>;

    struct Dependencies {
        // Opens the Accessibility settings, or checks for the access again where no settings page grants it.
        WindowAccessAction accessAction;
        // None: message boxes.
        std::shared_ptr<AlertPresenter> alerts;
        HostPlatformDescription host;
    };

    WindowSwitcherEmptyStateCoordinator(WindowListEmptyStateView& view, const WindowSwitcherResultsModel& resultsModel,
                                        Dependencies dependencies);

    // After every results update; the view's texts and both handlers are replaced together.
    void update(const WindowSwitcherMode& mode, const std::string& query, const std::optional<RecentPanelScope>& recentScope,
                Handler clearQuery, Handler showRecentWindows, Handler retryWindowEngine, Handler copySupportSummary);

    // The context a mode's list is explained in.
    static WindowListEmptyStateContext context(const WindowSwitcherMode& mode);

private:
    std::pair<std::optional<std::string>, Handler> emptyStateAction(std::optional<WindowListEmptyStateAction> action,
                                                                    const WindowListEmptyStateContext& context,
                                                                    Handler clearQuery, Handler showRecentWindows,
                                                                    Handler retryWindowEngine) const;
    void openAccessibilitySettings() const;

    WindowListEmptyStateView& view_;
    const WindowSwitcherResultsModel& resultsModel_;
    Dependencies dependencies_;
};

}  // namespace vindrel
