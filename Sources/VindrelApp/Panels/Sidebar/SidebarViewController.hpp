#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/Panels/Sidebar/SidebarResultsModel.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarSelectionCoordinator.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarViewControlling.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelApp/WindowManagement/WindowListDataProvider.hpp"
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Presentation/WindowListEmptyStateResolver.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/System/ApplicationIconSource.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

class QKeyEvent;
class QWidget;

namespace vindrel {

class AlertPresenter;
class AppSettingsRepository;
class PanelSurfaceView;
class SidebarRevealView;
class SidebarTableAdapter;
class SidebarWindowTableView;
class WindowListEmptyStateView;

// Everything inside the sidebar panel: the reveal view around the panel surface, the window table with its
// adapter and selection coordinator, and the empty state. It turns every registry snapshot and every settings or
// display change into refreshed rows, applies the smallest table update the rows allow, keeps the selected window
// and the scroll position across a full reload, explains an empty list with its actions, switches the compact
// icon-only presentation, and reports pointer, menu, hide and size events to the panel controller. Main thread;
// every closure it hands out holds it weakly.
class SidebarViewController final : public QObject, public SidebarViewControlling {
public:
    struct Dependencies {
        // The activation and window-action tasks and the selection coordinator's clock; none: Qt's event loop.
        std::shared_ptr<MainExecutor> executor;
        std::shared_ptr<WorkspaceInterface> workspace;
        // This program's windows that activation reaches directly; none: none are.
        std::shared_ptr<const SwitchableOwnWindows> ownWindows;
        // None: this process.
        std::optional<std::int32_t> ownProcessIdentifier;
        // Of the registry's displays, the one under the pointer; none: none is.
        SidebarResultsModel::MouseDisplayLookup mouseDisplayID;
        // Opens the Accessibility settings; true when they opened. None: they cannot be opened.
        std::function<bool()> openAccessibilitySettings;
        // Where no settings page grants window access: checks for it again; true when it is there now.
        std::function<bool()> checkWindowAccess;
        // Brings this application forward before an alert; none: nothing is activated.
        std::function<void()> activateApplication;
        // None: message boxes over the panel.
        std::shared_ptr<AlertPresenter> alerts;
        std::shared_ptr<ApplicationIconSource> iconSource;
        // What the texts say about this system; none: read from the system.
        std::optional<HostPlatformDescription> host;
        // None: the application's capture.
        std::shared_ptr<DiagnosticCaptureController> capture;
        // The rest of the selection coordinator's collaborators (beep, feedback); its registry, executor,
        // workspace, alerts and capture are the ones above.
        SidebarSelectionCoordinator::Collaborators selection;
        // Times the table's hover sampling; none: the system's uptime.
        std::shared_ptr<const Clock> clock;
        XKeyCodeLookup keyCodeLookup;
        // The refresh trace; none: "VINDREL_TRACE_ACTIVATION" is "1".
        std::optional<bool> tracesRefresh;
    };

    SidebarViewController(std::shared_ptr<AppSettingsRepository> settingsRepository,
                          std::shared_ptr<WindowListRegistry> windowRegistryService, Dependencies dependencies = {});
    ~SidebarViewController() override;
    SidebarViewController(const SidebarViewController&) = delete;
    SidebarViewController& operator=(const SidebarViewController&) = delete;

    // SidebarViewControlling.
    const std::vector<SidebarListRow>& rows() const override { return resultsModel_->rows(); }
    bool isIconOnly() const override { return isIconOnly_; }
    void setIconOnly(bool iconOnly) override;
    void refreshRows(bool preserveSelection, bool requestsSnapshotRefresh) override;
    void loadViewIfNeeded() override { view(); }
    void deselectAll() override;
    void makeTableFirstResponder() override;
    void beginReveal(double width, SidebarScreenEdge edge, bool keepsLeadingContentVisible) override;
    void endReveal() override;

    // The root view (the reveal view), built on first access; its owner is the window it is put in.
    QWidget& view();
    bool isViewLoaded() const { return viewLoaded_; }
    SidebarRevealView& revealView();
    SidebarWindowTableView& tableView() const { return *tableView_; }
    WindowListEmptyStateView& emptyStateView() const { return *emptyStateView_; }
    PanelSurfaceView& surfaceView() const { return *surfaceView_; }
    SidebarResultsModel& resultsModel() const { return *resultsModel_; }
    SidebarTableAdapter& tableAdapter() const { return *tableAdapter_; }
    SidebarSelectionCoordinator& selectionCoordinator() const { return *selectionCoordinator_; }
    const WindowEngineStatus& windowEngineStatus() const { return windowEngineStatus_; }

    // The refresh action (Super-R): the rows now, then a registry refresh.
    void refresh();
    // The hide routine of the close and cancel keys: the controller's hide, else clear and order out.
    void performHide();
    // Keys reaching the controller; false: not handled, the event goes on.
    bool keyDown(const QKeyEvent& event);
    // Pointer entry and exit of the panel.
    void mouseEntered();
    void mouseExited();
    // Saves the all-displays scope and lists every display.
    void showAllDisplays();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Lifetime = std::weak_ptr<SidebarViewController*>;
    static SidebarViewController* alive(const Lifetime& lifetime);

    void loadView();
    void windowSnapshotDidChange(const WindowIndexSnapshot& snapshot);
    void applyRefresh(WindowListDataInput input, bool preserveSelection, std::optional<std::int64_t> selectedRow,
                      const std::optional<SidebarListIdentity>& selectedIdentity,
                      std::optional<int> scrollPosition);
    void restoreSelection(std::optional<std::int64_t> selectedRow,
                          const std::optional<SidebarListIdentity>& selectedIdentity,
                          std::optional<int> scrollPosition);
    void updateEmptyState(std::int64_t visibleWindowCount, std::int64_t totalWindowCount,
                          std::int64_t scopedWindowCount, std::optional<std::int64_t> matchingWindowCount,
                          const WindowListEmptyStateContext& context, bool accessibilityTrusted);
    std::pair<std::optional<std::string>, std::function<void()>> emptyStateAction(
        std::optional<WindowListEmptyStateAction> action, const WindowListEmptyStateContext& context);
    bool refreshWindowList(const QKeyEvent& event);
    std::optional<std::int64_t> selectedTableRow() const;
    // How far the list is scrolled: the vertical scroll bar's value (the table scrolls itself).
    std::optional<int> scrollPosition() const;
    void showAlert(const std::string& message, const std::string& title);
    bool tracesRefresh() const;

    std::shared_ptr<AppSettingsRepository> settingsRepository_;
    std::shared_ptr<WindowListRegistry> windowRegistryService_;
    Dependencies dependencies_;
    WindowListDataProvider windowDataProvider_;
    std::shared_ptr<SidebarResultsModel> resultsModel_;
    std::unique_ptr<SidebarTableAdapter> tableAdapter_;
    std::unique_ptr<SidebarSelectionCoordinator> selectionCoordinator_;
    // Owned by the view tree; the root goes with the window it is put in, or with this controller before that.
    // Whether the root still exists: a plain widget pointer, since the root is asked about while it is being
    // destroyed (as a widget, no longer a reveal view).
    QPointer<QWidget> rootView_;
    SidebarRevealView* revealView_ = nullptr;
    PanelSurfaceView* surfaceView_ = nullptr;
    SidebarWindowTableView* tableView_ = nullptr;
    WindowListEmptyStateView* emptyStateView_ = nullptr;
    std::optional<Uuid> snapshotObserverID_;
    bool viewLoaded_ = false;
    bool isIconOnly_ = false;
    WindowEngineStatus windowEngineStatus_ = WindowEngineStatus::starting();
    std::optional<SidebarResultsSummary> presentedSummary_;
    std::optional<WindowEngineStatus> presentedEngineStatus_;
    std::shared_ptr<SidebarViewController*> lifetime_;
};

}  // namespace vindrel
