#pragma once

#include <QtCore/QObject>
#include <QtCore/QSizeF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VindrelApp/Panels/Shared/WindowAccessAction.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SearchCommandField.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherActivationHandler.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherInputCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherMode.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSelectionCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSessionCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherState.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelApp/Support/Pasteboard.hpp"
#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/System/ApplicationIconSource.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

class QKeyEvent;
class QMenu;
class QWidget;

namespace vindrel {

class AlertPresenter;
class AppSettingsRepository;
class PanelSurfaceView;
class SwitcherPhoneticIndexWorker;
class SystemBeep;
class WindowSwitcherContentView;
class WindowSwitcherEmptyStateCoordinator;
class WindowSwitcherTableAdapter;

// The switcher panel's content and the hub every switcher action passes through. For each presentation it enters
// a mode (search, recent, recent hold) over the window data it chooses: the frozen list of a running session,
// else a new session over the registry's list (the data last applied, kept current while hidden, feeds the
// list until then). It routes keys, field commands and clicks to its input and selection coordinators, keeps the
// field, header button, permission notice and empty state in step with the results, searches synchronously at
// every edit, prepares the romanised aliases off the main thread, and commits a hold release at most once.
//
// It owns the view tree, the results model, the session coordinator and the shared mode; the table adapter, input,
// activation, selection and empty-state collaborators are made on first use. Every callback and task holds the
// controller weakly and re-checks it after each resumption. Main thread.
class WindowSwitcherViewController final : public QObject {
public:
    using HoldReleaseCompletion = WindowSwitcherActivationHandler::Completion;

    struct Dependencies {
        // None: the application's executor on Qt's event loop.
        std::shared_ptr<MainExecutor> executor;
        // The frontmost application, for the current window and activation; none: none is known.
        std::shared_ptr<WorkspaceInterface> workspace;
        // This application's windows that activation reaches directly.
        std::shared_ptr<const SwitchableOwnWindows> ownWindows;
        // None: this process.
        std::optional<std::int32_t> ownProcessIdentifier;
        // The title of this application's active window; none: the active Qt window's.
        std::function<std::optional<std::string>()> keyWindowTitle;
        // Of the registry's displays, the one under the pointer; none: no display is preferred.
        std::function<std::optional<std::uint32_t>(const std::vector<DisplayInfo>&)> mouseDisplayID;
        // The window server's stacking order (window numbers, the topmost first), read when a session begins;
        // none: windows without recorded activity keep the recency order alone.
        std::function<std::vector<std::int64_t>()> frontToBackWindowNumbers;
        // Opens the Accessibility settings; true when they opened. None: they cannot be opened.
        std::function<bool()> openAccessibilitySettings;
        // Where no settings page grants window access: checks for it again; true when it is there now.
        std::function<bool()> checkWindowAccess;
        // None: the application's clipboard.
        std::shared_ptr<Pasteboard> pasteboard;
        // None: message boxes and the desktop's bell.
        std::shared_ptr<AlertPresenter> alerts;
        std::shared_ptr<SystemBeep> beep;
        std::shared_ptr<ApplicationIconSource> iconSource;
        // Where application icons are looked up; none: a worker thread of its own.
        std::shared_ptr<SerialWorker> iconWorker;
        // What the texts say about this system; none: read from the system.
        std::optional<HostPlatformDescription> host;
        // None: the workspace, the executor's clock and the own windows.
        std::optional<WindowActivationCoordinator::Operations> activationOperations;
        // None: worker threads of their own.
        std::shared_ptr<SerialWorker> preloadWorker;
        std::shared_ptr<SerialWorker> persistenceWorker;
        std::shared_ptr<SwitcherPhoneticIndexWorker> phoneticWorker;
        std::shared_ptr<NotificationCenter> notificationCenter;
        // None: the application's capture.
        std::shared_ptr<DiagnosticCaptureController> capture;
        WindowSwitcherActivationHandler::FeedbackPresenter showFeedback;
        XKeyCodeLookup keyCodeLookup;
    };

    WindowSwitcherViewController(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                 std::shared_ptr<WindowListRegistry> windowRegistryService,
                                 Dependencies dependencies = {});
    ~WindowSwitcherViewController() override;
    WindowSwitcherViewController(const WindowSwitcherViewController&) = delete;
    WindowSwitcherViewController& operator=(const WindowSwitcherViewController&) = delete;

    // Presentations.
    void refreshAndFocus(const WindowSwitcherMode& mode);
    void beginInlineSearch(const std::string& typedText = {});
    void appendInlineSearchText(const std::string& text);
    bool isRecentHoldMode(const RecentPanelScope& scope) const;
    void rebasePreparedRecentHold(const RecentPanelScope& scope);
    double preferredSwitcherContentHeight();
    void prepareForPresentation();
    void prepareForDismissal();
    void settingsDidChange();
    void scheduleCacheRefresh();
    void refreshCachedData(bool preserveSelection);
    // True when the release was handled (also when it already was); the completion gets the outcome, none
    // when nothing was activated.
    bool activateSelectionAfterHoldRelease(HoldReleaseCompletion completion = {});

    // Collaborators, made on first use.
    WindowSwitcherActivationHandler& activationHandler();
    WindowSwitcherSelectionCoordinator& selectionCoordinator();
    WindowSwitcherTableAdapter& tableAdapter();
    WindowSwitcherInputCoordinator& inputCoordinator();
    WindowSwitcherEmptyStateCoordinator& emptyStateCoordinator();

    // The view: the content view's root, built on first access.
    PanelSurfaceView& view();
    bool isViewLoaded() const { return viewLoaded_; }
    WindowSwitcherContentView& contentView() const { return *contentView_; }
    // The window the view is shown in; none while it is in none.
    QWidget* viewWindow() const;

    // Platform entry points.
    void viewDidLayout();
    // False: not consumed, the event goes on.
    bool keyDown(const QKeyEvent& event);
    bool flagsChanged(const QKeyEvent& event);
    void cancelOperation();
    // The user edited the query.
    void controlTextDidChange();
    bool doCommandBy(SearchFieldCommand command);
    // A double click.
    void activateSelection();
    void openAccessibilitySettingsFromToolbar();
    WindowAccessAction accessAction() const;

    // Set by the panel controller.
    std::optional<DiagnosticInteraction> diagnosticInteraction;
    bool diagnosticWasPresented = false;
    bool isCompletingRecentHold = false;
    std::function<void()> requestCancelSwitcherSession;
    // Closes the view's window and ends its presentation at once. Unset: the window is hidden and the
    // presentation dismissed here.
    std::function<void()> requestClosePanel;
    std::function<void()> requestCopySupportSummary;
    std::function<void(QSizeF)> requestResizeRecentPanel;
    std::function<void()> dismissSearchCapture;

    bool hasLoadedWindowData() const { return hasLoadedWindowData_; }
    const WindowSwitcherState& state() const { return *state_; }
    WindowSwitcherResultsModel& resultsModel() const { return *resultsModel_; }
    WindowSwitcherSessionCoordinator& sessionCoordinator() const { return *sessionCoordinator_; }
    const std::optional<RecentPanelScope>& resolvedRecentScope() const { return resolvedRecentScope_; }
    const std::optional<WindowIdentity>& currentSwitcherWindowIdentity() const { return currentSwitcherWindowIdentity_; }
    std::optional<std::uint32_t> currentDisplayID() const { return currentDisplayID_; }
    bool showsAccessibilityAction() const { return showsAccessibilityAction_; }
    bool showsPermissionNotice() const { return showsPermissionNotice_; }
    // Where the last presentation's window data came from.
    std::optional<SwitcherHoldContentSource> lastDataSource() const { return lastDataSource_; }
    bool isPreparingSearchIndex() const { return phoneticTask_.isValid() && !phoneticTask_.isFinished(); }
    // The index requests started so far.
    std::size_t searchIndexRequestCount() const { return searchIndexRequests_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Lifetime = std::weak_ptr<WindowSwitcherViewController*>;
    static WindowSwitcherViewController* alive(const Lifetime& lifetime);

    void loadView();
    void wireSelectionCoordinator();
    void wireInputCoordinator();
    void wireSearchField();
    void configureAccessibilityButton();
    void wireTable();
    QMenu* menuForRow(int row);

    // Shared actions.
    void closeAction();
    void cancelAction();
    // Closing never waits for the window's close event: a window closed before and not shown since gets none.
    void closeViewWindow();
    void refreshAction();
    void listAction(const WindowListKeyboardAction& action);
    bool holdReleaseCheck(const QKeyEvent& event);

    void applyWindowData(const SearchWindowDataInput& input, bool preserveSelection);
    void windowSnapshotDidChange(const WindowIndexSnapshot& snapshot);
    void endSession();
    void updateLayout();
    std::string query() const;

    // Keeping the panel current.
    void updateResults(bool preserveSelection);
    void updateSearchFieldPresentation();
    void updateAccessibilityButtonVisibility(bool accessibilityTrusted);
    void updatePermissionNotice(bool accessibilityTrusted, std::int64_t visibleWindowCount);
    void updateEmptyState();
    void showRecentWindowsFromEmptyState();
    void prepareSearchIndex();
    // After a list shown without a query, on a later turn: the corpus a first letter ranks, for a panel that
    // takes typing.
    void scheduleCorpusPreparation();
    // The search field takes the keyboard focus with the caret after its text, nothing selected.
    void focusSearchFieldAtEnd();
    void materializeVisibleRows();
    static Task<void> runSearchIndex(Lifetime lifetime, std::shared_ptr<SwitcherPhoneticIndexWorker> worker,
                                     std::vector<WindowItem> items);

    Dependencies dependencies_;
    std::unique_ptr<WindowSwitcherContentView> contentView_;
    std::shared_ptr<AppSettingsRepository> settingsRepository_;
    std::shared_ptr<WindowListRegistry> windowRegistryService_;
    std::shared_ptr<WindowSwitcherSessionCoordinator> sessionCoordinator_;
    std::shared_ptr<WindowSwitcherResultsModel> resultsModel_;
    std::unique_ptr<WindowSwitcherTableAdapter> tableAdapter_;
    std::unique_ptr<WindowSwitcherInputCoordinator> inputCoordinator_;
    std::shared_ptr<WindowSwitcherActivationHandler> activationHandler_;
    std::unique_ptr<WindowSwitcherSelectionCoordinator> selectionCoordinator_;
    std::unique_ptr<WindowSwitcherEmptyStateCoordinator> emptyStateCoordinator_;
    std::shared_ptr<WindowSwitcherState> state_ = std::make_shared<WindowSwitcherState>();
    std::optional<RecentPanelScope> resolvedRecentScope_;
    std::optional<WindowIdentity> currentSwitcherWindowIdentity_;
    std::optional<std::uint32_t> currentDisplayID_;
    bool showsAccessibilityAction_ = false;
    bool showsPermissionNotice_ = false;
    bool hasLoadedWindowData_ = false;
    std::shared_ptr<SwitcherPhoneticIndexWorker> phoneticWorker_;
    TaskHandle<void> phoneticTask_;
    std::optional<std::set<std::string>> requestedPhoneticTexts_;
    std::size_t searchIndexRequests_ = 0;
    ScheduledWork corpusPreparation_;
    std::optional<SwitcherHoldContentSource> lastDataSource_;
    bool viewLoaded_ = false;
    std::unique_ptr<QMenu> contextMenu_;
    // Expires with the controller: its callbacks and tasks hold it weakly.
    std::shared_ptr<WindowSwitcherViewController*> lifetime_;
};

}  // namespace vindrel
