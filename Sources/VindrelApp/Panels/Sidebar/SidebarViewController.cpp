/*
 * Connects the window registry, the settings, the results model and the table into the sidebar
 * panel. Registry snapshots and explicit refreshes both end in applyRefresh, which rebuilds the
 * model, updates the table by the difference, and then settles selection and empty state. Input
 * travels the other way, from table callbacks and an event filter to the selection coordinator or
 * to this controller's own hide and refresh. The view tree is built on demand and again if its
 * window deleted it. Callbacks hold a weak token, so they do nothing once destruction has begun.
 */
#include "VindrelApp/Panels/Sidebar/SidebarViewController.hpp"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/Shared/WindowAccessAction.hpp"
#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"
#include "VindrelApp/Panels/Shared/WindowListErrorAlert.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarRevealView.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarRowDiagnostics.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableAdapter.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableUpdate.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarWindowTableView.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/QtMainExecutor.hpp"
#include "VindrelApp/WindowManagement/SwitchableOwnWindows.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListRefreshShortcut.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListSelection.hpp"
#include "VindrelCore/Presentation/SupportSummary.hpp"
#include "VindrelCore/Presentation/WindowListEmptyStateViewPresentation.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

namespace {

constexpr std::int64_t refreshKeyCode = 15;  // R

const Logger& refreshLogger() {
    static const Logger instance("SidebarRefresh");
    return instance;
}

bool environmentTracesRefresh() {
    // Read once per process, so changing the variable later has no effect. Only the exact value 1
    // turns tracing on.
    static const bool traces = [] {
        const char* value = std::getenv("VINDREL_TRACE_ACTIVATION");
        return value != nullptr && std::string_view(value) == "1";
    }();
    return traces;
}

const char* reloadName(const SidebarTableUpdate::Reload& reload) {
    if (std::holds_alternative<SidebarTableUpdate::Rows>(reload)) return "partial";
    if (std::holds_alternative<SidebarTableUpdate::None>(reload)) return "none";
    return "all";
}

constexpr const char* displaySettingFailureTitle = "Could Not Update Sidebar";
constexpr const char* displaySettingFailurePrefix = "Could not update the Sidebar display setting: ";

}  // namespace

// The data provider's initializer reads dependencies_, so that member must stay declared ahead of
// windowDataProvider_ in the class.
SidebarViewController::SidebarViewController(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                             std::shared_ptr<WindowListRegistry> windowRegistryService,
                                             Dependencies dependencies)
    : settingsRepository_(std::move(settingsRepository)),
      windowRegistryService_(std::move(windowRegistryService)),
      dependencies_(std::move(dependencies)),
      windowDataProvider_(dependencies_.ownProcessIdentifier.value_or(
                              static_cast<std::int32_t>(QCoreApplication::applicationPid())),
                          SwitchableOwnWindows::titles()),
      lifetime_(std::make_shared<SidebarViewController*>(this)) {
    // The defaults are filled in before anything below copies or dereferences these dependencies.
    if (!dependencies_.executor) dependencies_.executor = std::make_shared<QtMainExecutor>();
    if (!dependencies_.host) dependencies_.host = HostPlatformDescription::current("X11/EWMH");
    if (!dependencies_.alerts) {
        // No view exists yet, so the presenter gets a function that looks the parent window up
        // rather than a fixed widget.
        const Lifetime lifetime = lifetime_;
        // Alerts belong to the panel, so the always-on-top panel keeps them above it.
        dependencies_.alerts = std::make_shared<MessageBoxAlertPresenter>([lifetime]() -> QWidget* {
            SidebarViewController* self = alive(lifetime);
            return self != nullptr && self->rootView_ ? self->rootView_->window() : nullptr;
        });
    }

    // The adapter and the coordinator share this one model, so a row index means the same item to
    // both.
    resultsModel_ = std::make_shared<SidebarResultsModel>(windowDataProvider_.ownProcessIdentifier(),
                                                          dependencies_.mouseDisplayID);
    tableAdapter_ = std::make_unique<SidebarTableAdapter>(resultsModel_, dependencies_.iconSource);
    // Starts from the caller's selection settings, then overwrites the shared services with the
    // controller's own, defaults included. Whatever the caller put in those fields is replaced.
    SidebarSelectionCoordinator::Collaborators collaborators = dependencies_.selection;
    collaborators.registryService = windowRegistryService_;
    collaborators.executor = dependencies_.executor;
    collaborators.workspace = dependencies_.workspace;
    collaborators.alerts = dependencies_.alerts;
    collaborators.capture = dependencies_.capture;
    collaborators.shortcutNaming = dependencies_.host->shortcutNaming;
    // Operations supplied by the caller win, judged by this one function being set. The live ones
    // need a workspace; without it the operations stay as they came.
    if (!collaborators.activationOperations.frontmostProcessIdentifier && dependencies_.workspace) {
        collaborators.activationOperations = WindowActivationCoordinator::Operations::live(
            dependencies_.workspace, dependencies_.executor->clock(), dependencies_.ownWindows);
    }
    selectionCoordinator_ = std::make_unique<SidebarSelectionCoordinator>(resultsModel_, std::move(collaborators));

    currentSettings = settingsRepository_->current();
    windowEngineStatus_ = windowRegistryService_->windowEngineStatus();
    const Lifetime lifetime = lifetime_;
    // Subscribed last, when everything windowSnapshotDidChange relies on has been created.
    snapshotObserverID_ = windowRegistryService_->observe([lifetime](const WindowIndexSnapshot& snapshot) {
        if (SidebarViewController* self = alive(lifetime)) self->windowSnapshotDidChange(snapshot);
    });
}

SidebarViewController::~SidebarViewController() {
    // Goes first, so that callbacks fired while the rest is taken down find no controller.
    lifetime_.reset();
    // The coordinator lets go of the table before the tree holding it may be deleted.
    selectionCoordinator_->setTable(nullptr);
    // A view tree never put in a window is still this controller's.
    if (rootView_ && rootView_->parentWidget() == nullptr) delete rootView_.data();
}

// The token shares ownership of a pointer to the controller, not of the controller itself. The
// result is therefore for immediate use on the main thread and must not be stored.
SidebarViewController* SidebarViewController::alive(const Lifetime& lifetime) {
    const std::shared_ptr<SidebarViewController*> self = lifetime.lock();
    return self ? *self : nullptr;
}

bool SidebarViewController::tracesRefresh() const {
    // An injected value, even false, takes precedence over the environment.
    return dependencies_.tracesRefresh.value_or(environmentTracesRefresh());
}

// MARK: View tree

QWidget& SidebarViewController::view() {
    // A tree deleted with its window is built again rather than used.
    if (!viewLoaded_ || !rootView_) loadView();
    return *revealView_;
}

SidebarRevealView& SidebarViewController::revealView() {
    // Called for its effect: it builds the tree if there is none, so the pointer below is set.
    view();
    return *revealView_;
}

// Builds a complete tree and points the view members at it. It can run more than once in the
// controller's life, while the model, adapter and coordinator carry over from one tree to the
// next.
void SidebarViewController::loadView() {
    viewLoaded_ = true;
    auto* surface = new PanelSurfaceView(PanelVisualStyle::Surface::sidebar, 10);
    surfaceView_ = surface;
    revealView_ = new SidebarRevealView(surface);
    rootView_ = revealView_;
    revealView_->setAttribute(Qt::WA_Hover);
    // Enter, leave and key events of the outermost view reach this controller through eventFilter.
    revealView_->installEventFilter(this);

    tableView_ = new SidebarWindowTableView(dependencies_.keyCodeLookup, dependencies_.clock);
    tableView_->capture = dependencies_.capture;
    tableAdapter_->attach(*tableView_);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // A tree placed in a window belongs to that window and may outlive the controller, so the
    // callbacks stored in it capture the token instead of this.
    const Lifetime lifetime = lifetime_;
    tableView_->diagnosticIdentity = [lifetime](std::int64_t row) {
        SidebarViewController* self = alive(lifetime);
        return self != nullptr ? SidebarRowDiagnostics::rowIdentity(self->resultsModel_->rows(), row)
                               : DiagnosticMetrics{};
    };
    tableView_->activateRow = [lifetime](std::int64_t row) {
        if (SidebarViewController* self = alive(lifetime)) self->selectionCoordinator_->activateRow(row);
    };
    tableView_->menuForRow = [lifetime](std::int64_t row) -> std::unique_ptr<QMenu> {
        SidebarViewController* self = alive(lifetime);
        return self != nullptr ? self->selectionCoordinator_->makeContextMenu(row) : nullptr;
    };
    tableView_->performKeyboardAction = [lifetime](const WindowListKeyboardAction& action) {
        if (SidebarViewController* self = alive(lifetime)) self->selectionCoordinator_->performKeyboardAction(action);
    };
    tableView_->refreshWindowList = [lifetime](const QKeyEvent& event) {
        SidebarViewController* self = alive(lifetime);
        // The result tells the table whether the key was used up; it is false once the controller
        // is gone.
        return self != nullptr && self->refreshWindowList(event);
    };
    // Escape and the close shortcut share one path, so both honour the owner's hide handler.
    const auto hide = [lifetime] {
        if (SidebarViewController* self = alive(lifetime)) self->performHide();
    };
    tableView_->performEscape = hide;
    tableView_->closePanel = hide;

    SidebarSelectionCoordinator& coordinator = *selectionCoordinator_;
    // Needed on every build, or the coordinator would go on addressing the previous table.
    coordinator.setTable(tableView_);
    // Takes a pointer to the member, not the callback's present value. The callback is read when
    // the event happens, so the owner may set or replace it after the tree was built.
    const auto raiser = [lifetime](std::function<void()> SidebarViewControlling::*callback) {
        return [lifetime, callback] {
            if (SidebarViewController* self = alive(lifetime)) raise(self->*callback);
        };
    };
    coordinator.prepareForItemActivation = raiser(&SidebarViewControlling::prepareForItemActivation);
    coordinator.openSettings = raiser(&SidebarViewControlling::requestOpenSettings);
    coordinator.quitVindrel = raiser(&SidebarViewControlling::requestQuitVindrel);
    coordinator.contextMenuWillOpen = raiser(&SidebarViewControlling::contextMenuWillOpen);
    coordinator.contextMenuDidClose = raiser(&SidebarViewControlling::contextMenuDidClose);
    coordinator.refresh = [lifetime] {
        // Rebuilds from the registry's current snapshot and keeps the selection, without asking
        // the registry for a new scan.
        if (SidebarViewController* self = alive(lifetime)) self->refreshRows(true, false);
    };

    emptyStateView_ = new WindowListEmptyStateView;
    emptyStateView_->hide();
    auto* layout = new QGridLayout(&surface->contentView());
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    layout->addWidget(tableView_, 0, 0);
    // Centred on the list, 10 points in from both sides.
    auto* emptyStateHolder = new QWidget;
    auto* holderLayout = new QGridLayout(emptyStateHolder);
    holderLayout->setContentsMargins(10, 0, 10, 0);
    holderLayout->addWidget(emptyStateView_, 0, 0, Qt::AlignVCenter);
    // Same grid cell as the table, so the holder lies on top of the whole list and would catch its
    // clicks unless made transparent to the mouse.
    layout->addWidget(emptyStateHolder, 0, 0);
    // A rebuilt tree can meet a model that already has rows, so visibility follows the model.
    emptyStateView_->setHidden(isIconOnly_ || !resultsModel_->rows().empty());
    // The holder lets the pointer through to the list unless the empty state shows.
    emptyStateHolder->setAttribute(Qt::WA_TransparentForMouseEvents, emptyStateView_->isHidden());
    surface->resize(340, 720);
    revealView_->resize(340, 720);
}

// MARK: Refresh

std::optional<std::int64_t> SidebarViewController::selectedTableRow() const {
    // The table is a descendant of the root view and is deleted with it, so checking the guarded
    // root pointer covers tableView_ as well.
    if (!rootView_) return std::nullopt;
    const std::int64_t row = tableView_->selectedRow();
    return row >= 0 ? std::optional<std::int64_t>(row) : std::nullopt;
}

std::optional<int> SidebarViewController::scrollPosition() const {
    if (!rootView_) return std::nullopt;
    return tableView_->verticalScrollBar()->value();
}

void SidebarViewController::windowSnapshotDidChange(const WindowIndexSnapshot& snapshot) {
    // Without a tree there is nothing to update. The snapshot can be skipped because refreshRows
    // later reads the registry's current one.
    if (!viewLoaded_ || !rootView_) return;
    windowEngineStatus_ = snapshot.windowEngineStatus;
    // Before the first load there is no selection or offset worth keeping, and applyRefresh then
    // clears the selection.
    const bool preserve = hasLoadedRows;
    const std::optional<std::int64_t> selectedRow = selectedTableRow();
    std::optional<SidebarListIdentity> selectedIdentity;
    std::optional<int> position;
    if (preserve) {
        // Must be read before applyRefresh, which replaces the rows that selectedRow counts in.
        selectedIdentity = SidebarListSelection::selectedItemIdentity(resultsModel_->rows(), selectedRow);
        position = scrollPosition();
    }
    applyRefresh(windowDataProvider_.makeInput(currentSettings, snapshot), preserve, selectedRow, selectedIdentity,
                 position);
}

// The pulling counterpart of windowSnapshotDidChange: it builds the tree if needed, notes
// selection and offset against the old rows, then fetches the snapshot itself.
void SidebarViewController::refreshRows(bool preserveSelection, bool requestsSnapshotRefresh) {
    view();
    const std::optional<int> position = preserveSelection ? scrollPosition() : std::nullopt;
    const std::optional<std::int64_t> selectedRow = selectedTableRow();
    const std::optional<SidebarListIdentity> selectedIdentity =
        preserveSelection ? SidebarListSelection::selectedItemIdentity(resultsModel_->rows(), selectedRow)
                          : std::nullopt;
    const WindowIndexSnapshot snapshot = windowRegistryService_->currentSnapshot();
    windowEngineStatus_ = snapshot.windowEngineStatus;
    applyRefresh(windowDataProvider_.makeInput(currentSettings, snapshot), preserveSelection, selectedRow,
                 selectedIdentity, position);
    // The rows at hand are shown first and newer ones requested afterwards, so the list does not
    // wait for a scan.
    if (requestsSnapshotRefresh) {
        windowRegistryService_->requestRefresh(WindowListRegistry::RefreshReason::manual,
                                               WindowListRegistry::defaultRefreshDelay);
    }
}

void SidebarViewController::refresh() { refreshRows(true, true); }

// Expects selection, identity and offset to have been taken from the old rows. The order inside
// matters: model, comparison, adapter, selection, empty state, and only then the notice to the
// owner.
void SidebarViewController::applyRefresh(WindowListDataInput input, bool preserveSelection,
                                         std::optional<std::int64_t> selectedRow,
                                         const std::optional<SidebarListIdentity>& selectedIdentity,
                                         std::optional<int> scrollPosition) {
    const bool traces = tracesRefresh();
    const double start = traces ? dependencies_.executor->clock().now() : 0;
    // Phase 0 here and phase 1 at the end bracket the refresh in a capture, so selection events
    // caused by it can be told from the user's.
    tableView_->recordInput(DiagnosticEventName::selectionRestore, {{DiagnosticMetric::phase, 0.0}});
    ++tableView_->diagnosticGeneration;

    // The model keeps the rows it replaced for this comparison.
    const SidebarResultsSummary summary = resultsModel_->apply(std::move(input), targetDisplayID);
    const SidebarTableUpdate update(resultsModel_->previousRows(), resultsModel_->rows(), !hasLoadedRows);
    // Follows the rebuild directly, since until then the view's row count may not fit the model's
    // rows.
    tableAdapter_->apply(update);

    if (!preserveSelection) {
        tableView_->deselectAll();
    } else if (std::holds_alternative<SidebarTableUpdate::All>(update.reload)) {
        restoreSelection(selectedRow, selectedIdentity, scrollPosition);
    }

    // The empty state depends on the summary and the engine status, so it is redone only when one
    // of them changed. Both remembered values start out unset, which makes the first pass go
    // through.
    if (!presentedSummary_ || *presentedSummary_ != summary || !presentedEngineStatus_ ||
        *presentedEngineStatus_ != windowEngineStatus_) {
        updateEmptyState(summary.visibleItemCount, summary.totalItemCount, summary.scopedItemCount, std::nullopt,
                         summary.emptyStateContext, summary.accessibilityTrusted);
        presentedSummary_ = summary;
        presentedEngineStatus_ = windowEngineStatus_;
    }
    // Set after the comparison above has used it and before the owner is told, so a handler that
    // refreshes again finds a loaded table.
    hasLoadedRows = true;
    if (update.heightChanged) raise(contentSizeDidChange);

    if (traces) {
        char line[160];
        // The flag reads as a word, as the system log shows a boolean.
        std::snprintf(line, sizeof line, "reload=%s rows=%ld heightChanged=%s durationMS=%f",
                      reloadName(update.reload), static_cast<long>(resultsModel_->rows().size()),
                      update.heightChanged ? "true" : "false", (dependencies_.executor->clock().now() - start) * 1000);
        refreshLogger().info(line);
    }
    tableView_->recordInput(DiagnosticEventName::selectionRestore, {{DiagnosticMetric::phase, 1.0}});
}

// Finds the old selection in the new rows by identity and former index, and clears it when no row
// fits. Meant for use after a reset, when the table has no selection left.
void SidebarViewController::restoreSelection(std::optional<std::int64_t> selectedRow,
                                             const std::optional<SidebarListIdentity>& selectedIdentity,
                                             std::optional<int> scrollPosition) {
    if (!selectedIdentity && !selectedRow) {
        tableView_->deselectAll();
        return;
    }
    const std::optional<std::int64_t> row =
        SidebarListSelection::rowToSelect(resultsModel_->rows(), selectedIdentity, selectedRow);
    if (!row) {
        tableView_->deselectAll();
        return;
    }
    tableView_->selectRow(*row);
    // A saved offset wins over showing the selected row, so a background refresh does not make the
    // list jump.
    if (!scrollPosition) {
        tableView_->scrollRowToVisible(*row);
        return;
    }
    // The saved offset, held within the new list's length.
    tableView_->doItemsLayout();
    // Relies on the layout just above having updated the scroll bar's range. The bar then clamps
    // the value: an offset of 400 in a range ending at 250 becomes 250.
    tableView_->verticalScrollBar()->setValue(*scrollPosition);
}

// MARK: Empty state

void SidebarViewController::updateEmptyState(std::int64_t visibleWindowCount, std::int64_t totalWindowCount,
                                             std::int64_t scopedWindowCount,
                                             std::optional<std::int64_t> matchingWindowCount,
                                             const WindowListEmptyStateContext& context, bool accessibilityTrusted) {
    // The holder covers the list, so each path below has to set its mouse transparency in step
    // with the empty state's visibility.
    QWidget* holder = emptyStateView_->parentWidget();
    if (visibleWindowCount != 0) {
        emptyStateView_->hide();
        holder->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        return;
    }
    const WindowListEmptyStateContent content = WindowListEmptyStateResolver::content(
        context, "", totalWindowCount, scopedWindowCount, 0, matchingWindowCount, accessibilityTrusted,
        windowEngineStatus_, *dependencies_.host);
    auto [actionTitle, handler] = emptyStateAction(content.action, context);
    std::optional<std::string> secondaryTitle;
    std::function<void()> secondaryHandler;
    // Retrying the engine is the one case with a second button, for copying the support summary.
    if (content.action == WindowListEmptyStateAction::retryWindowEngine) {
        secondaryTitle = SupportSummary::copyActionTitle;
        const Lifetime lifetime = lifetime_;
        secondaryHandler = [lifetime] {
            if (SidebarViewController* self = alive(lifetime)) raise(self->requestCopySupportSummary);
        };
    }
    // A title with no handler is dropped, so no button appears that would do nothing. This has to
    // come before the handler is moved away below.
    const WindowListEmptyStateViewPresentation presentation = WindowListEmptyStateViewPresentation::current(
        content.title, content.detail, handler ? actionTitle : std::nullopt);
    emptyStateView_->present(content.symbolName, presentation, std::move(handler), secondaryTitle,
                             std::move(secondaryHandler));
    // In icon-only mode the content is still prepared but kept hidden, so that setIconOnly can
    // simply reveal it later.
    emptyStateView_->setHidden(isIconOnly_);
    holder->setAttribute(Qt::WA_TransparentForMouseEvents, isIconOnly_);
}

std::pair<std::optional<std::string>, std::function<void()>> SidebarViewController::emptyStateAction(
    std::optional<WindowListEmptyStateAction> action, const WindowListEmptyStateContext& context) {
    const std::optional<std::string> title = WindowListEmptyStateResolver::actionTitle(action, context);
    // The title may be set even here; updateEmptyState discards it because the handler is empty.
    if (!action) return {title, {}};
    const Lifetime lifetime = lifetime_;
    switch (*action) {
        case WindowListEmptyStateAction::openAccessibilitySettings:
            return {WindowAccessAction::title(dependencies_.host->windowAccess, title.value_or(std::string())),
                    [lifetime] {
                        SidebarViewController* self = alive(lifetime);
                        if (self == nullptr) return;
                        // Put together at the click, from the dependencies as they are then.
                        const WindowAccessAction access{self->dependencies_.openAccessibilitySettings,
                                                        self->dependencies_.checkWindowAccess};
                        // The reporting callback checks the token afresh instead of using self, so
                        // a message arriving after the controller is gone is dropped.
                        access.perform(self->dependencies_.host->windowAccess,
                                       [lifetime](const std::string& message, const std::string& alertTitle) {
                                           if (SidebarViewController* shown = alive(lifetime))
                                               shown->showAlert(message, alertTitle);
                                       });
                    }};
        case WindowListEmptyStateAction::showAllDisplays:
            return {title, [lifetime] {
                        if (SidebarViewController* self = alive(lifetime)) self->showAllDisplays();
                    }};
        case WindowListEmptyStateAction::retryWindowEngine:
            return {title, [lifetime] {
                        if (SidebarViewController* self = alive(lifetime)) self->windowRegistryService_->retryWindowEngine();
                    }};
        // The sidebar has no query and no recent list to switch to, so these two offer no button.
        case WindowListEmptyStateAction::clearQuery:
        case WindowListEmptyStateAction::showRecentWindows:
            return {std::nullopt, {}};
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets the
    // compiler point out an enumerator added later.
    return {std::nullopt, {}};
}

void SidebarViewController::showAllDisplays() {
    // Starts from the stored settings and changes one field, so the others are saved back as they
    // were.
    AppSettings settings = settingsRepository_->current();
    settings.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
    try {
        settingsRepository_->save(settings, true);
    } catch (const std::exception& error) {
        // A failed save leaves the list and its selection as they are and only reports the error.
        showAlert(std::string(displaySettingFailurePrefix) + error.what(), displaySettingFailureTitle);
        return;
    }
    // The new scope brings in other rows, so the old selection is dropped rather than searched
    // for, and the keyboard focus then goes to the list.
    refreshRows(false, false);
    makeTableFirstResponder();
}

void SidebarViewController::showAlert(const std::string& message, const std::string& title) {
    if (dependencies_.activateApplication) dependencies_.activateApplication();
    // A local copy keeps the presenter alive for the whole call, even if the controller is
    // destroyed while the alert is up.
    const std::shared_ptr<AlertPresenter> alerts = dependencies_.alerts;
    WindowListErrorAlert::show(message, title, *alerts);
}

// MARK: Presentation

void SidebarViewController::setIconOnly(bool iconOnly) {
    // Repeated calls with the same value must not report a size change.
    if (iconOnly == isIconOnly_) return;
    isIconOnly_ = iconOnly;
    // Comes after the flag is stored, because a tree built at this point reads it to decide
    // whether the empty state shows.
    view();
    QWidget* holder = emptyStateView_->parentWidget();
    if (iconOnly) {
        // The pointer leaving a sidebar that is already collapsed must not ask for another
        // collapse.
        pointerExitCollapseArmed = false;
        emptyStateView_->hide();
    } else {
        emptyStateView_->setHidden(!resultsModel_->rows().empty());
    }
    holder->setAttribute(Qt::WA_TransparentForMouseEvents, emptyStateView_->isHidden());
    raise(contentSizeDidChange);
}

void SidebarViewController::deselectAll() {
    if (rootView_) tableView_->deselectAll();
}

void SidebarViewController::makeTableFirstResponder() {
    if (rootView_) tableView_->setFocus(Qt::OtherFocusReason);
}

void SidebarViewController::beginReveal(double width, SidebarScreenEdge edge, bool keepsLeadingContentVisible) {
    revealView().beginReveal(width, edge, keepsLeadingContentVisible);
}

void SidebarViewController::endReveal() { revealView().endReveal(); }

// MARK: Input

void SidebarViewController::performHide() {
    // A handler set by the owner takes over completely; the steps below are only the fallback.
    if (requestHideSidebar) {
        requestHideSidebar();
        return;
    }
    deselectAll();
    // window() returns the view itself when it has no parent window, and then nothing is hidden.
    if (rootView_ && rootView_->window() != rootView_) rootView_->window()->hide();
}

void SidebarViewController::mouseEntered() {
    raise(pointerDidEnterSidebar);
    // Armed before the expand request, so the entry already counts if the handler resizes the
    // panel and a leave event follows.
    pointerExitCollapseArmed = true;
    if (isIconOnly_) raise(requestExpandSidebar);
}

void SidebarViewController::mouseExited() {
    // At most one collapse per entry: a leave without an armed entry is ignored.
    if (!pointerExitCollapseArmed) return;
    pointerExitCollapseArmed = false;
    raise(requestCollapseSidebar);
}

bool SidebarViewController::refreshWindowList(const QKeyEvent& event) {
    const TranslatedKeyPress key = KeyEventTranslation::translate(event, dependencies_.keyCodeLookup);
    // A key that could not be translated has no code and is refused before the code is read. The
    // modifiers are then left to the shortcut rule.
    if (!key.keyCode || *key.keyCode != refreshKeyCode ||
        !WindowListRefreshShortcut::shouldRefresh(*key.keyCode, key.command, key.control, key.option, key.shift))
        return false;
    refreshRows(true, true);
    return true;
}

// The first match wins: close, refresh, list action, cancel. Cancel thus gets only the keys that
// no list action has claimed. A false result leaves the event to the view.
bool SidebarViewController::keyDown(const QKeyEvent& event) {
    const TranslatedKeyPress key = KeyEventTranslation::translate(event, dependencies_.keyCodeLookup);
    if (sidebarPanelCloseShortcutMatches(key)) {
        performHide();
        return true;
    }
    if (refreshWindowList(event)) return true;
    if (key.keyCode) {
        if (const std::optional<WindowListKeyboardAction> action = WindowListKeyboardShortcut::action(
                *key.keyCode, key.command, key.control, key.option, key.shift)) {
            selectionCoordinator_->performKeyboardAction(*action);
            return true;
        }
    }
    if (sidebarPanelCancelShortcutMatches(key)) {
        performHide();
        return true;
    }
    return false;
}

bool SidebarViewController::eventFilter(QObject* watched, QEvent* event) {
    // The null test matters once the tree is gone: the root pointer is null then, and a null
    // watched object would otherwise compare equal to it.
    if (watched == nullptr || watched != rootView_.data() || event == nullptr) return false;
    switch (event->type()) {
        case QEvent::Enter:
            mouseEntered();
            // Enter and leave are only observed, so the view still receives them. A key press is
            // held back only when keyDown used it.
            return false;
        case QEvent::Leave:
            mouseExited();
            return false;
        case QEvent::KeyPress:
            return keyDown(static_cast<const QKeyEvent&>(*event));
        default:
            return false;
    }
}

}  // namespace vindrel
