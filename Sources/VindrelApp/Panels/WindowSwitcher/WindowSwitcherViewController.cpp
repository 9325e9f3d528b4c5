/*
 * Runs the switcher panel: it takes in window data, has it ranked for the current query and mode,
 * fills the table and passes keys and clicks on to its coordinators. A presentation starts in
 * refreshAndFocus, new data comes in through applyWindowData, and both lead to updateResults, as
 * does an edit of the search field; prepareForDismissal winds the presentation down. The mode is
 * in state_, which the input and selection coordinators share. Several collaborators are made on
 * first use. Callbacks stored elsewhere hold a Lifetime instead of the controller, and alive
 * answers null once the controller is gone.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherViewController.hpp"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <utility>

#include "VindrelApp/Panels/Shared/PanelPermissionNoticeView.hpp"
#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/Shared/PanelToolbarButtonControl.hpp"
#include "VindrelApp/Panels/Shared/PanelWindowChrome.hpp"
#include "VindrelApp/Panels/Shared/WindowListContextMenu.hpp"
#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPhoneticIndexWorker.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherEmptyStateCoordinator.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableAdapter.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/QtMainExecutor.hpp"
#include "VindrelCore/Domain/Models/DisplayResolver.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Search/SearchResultSelection.hpp"
#include "VindrelCore/Presentation/AccessibilityMenuPresentation.hpp"
#include "VindrelCore/Presentation/PanelToolbarButtonPresentation.hpp"
#include "VindrelCore/Presentation/SwitcherPanelLayout.hpp"
#include "VindrelCore/Presentation/WindowListEmptyStateViewPresentation.hpp"
#include "VindrelCore/Presentation/WindowSwitcherFieldPresentation.hpp"
#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

constexpr double rowHeight = WindowResultTableView::rowHeightPoints;
// The list's inset above and below its rows, the search header's height and the empty list's least height.
constexpr double listPadding = 8;
constexpr double searchHeaderHeight = 55;
constexpr double emptyListHeight = 68;
// The recent panel's width without, and beside, an application column.
constexpr double recentPanelWidth = 420;
constexpr double applicationColumnGap = 6;

const Logger& performanceLogger() {
    static const Logger logger("SwitcherPerformance");
    return logger;
}

// A mode without a recent scope is a search. A recent scope that is neither of the two application
// cases gets the general recent text, so a scope of all windows ends up there.
WindowSwitcherFieldScope fieldScope(const WindowSwitcherMode& mode) {
    const std::optional<RecentPanelScope> scope = mode.recentScope();
    if (!scope) return WindowSwitcherFieldScope::search();
    if (const auto* application = std::get_if<RecentPanelScope::FrontmostApplication>(&scope->value))
        return WindowSwitcherFieldScope::currentApplication(application->applicationName);
    if (std::holds_alternative<RecentPanelScope::CurrentApplicationUnavailable>(scope->value))
        return WindowSwitcherFieldScope::currentApplicationUnavailable();
    return WindowSwitcherFieldScope::recent();
}

// None means that no window of this application is active; an active window without a title gives
// an empty string instead.
std::optional<std::string> activeWindowTitle() {
    const QWidget* window = QApplication::activeWindow();
    if (window == nullptr) return std::nullopt;
    return window->windowTitle().toStdString();
}

}  // namespace

// There are two ways to null: the shared cell is gone, or the destructor has written null into it
// while a caller still had it locked. The answer is a plain pointer, so it is fetched anew in each
// callback and after each suspension, and is not kept.
WindowSwitcherViewController* WindowSwitcherViewController::alive(const Lifetime& lifetime) {
    const auto cell = lifetime.lock();
    return cell ? *cell : nullptr;
}

// Members are initialized in the order the class declares them, so dependencies_ has to be
// declared ahead of contentView_, whose initializer reads the key code lookup from it.
WindowSwitcherViewController::WindowSwitcherViewController(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                                           std::shared_ptr<WindowListRegistry> windowRegistryService,
                                                           Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      contentView_(std::make_unique<WindowSwitcherContentView>(dependencies_.keyCodeLookup)),
      settingsRepository_(std::move(settingsRepository)),
      windowRegistryService_(std::move(windowRegistryService)),
      lifetime_(std::make_shared<WindowSwitcherViewController*>(this)) {
    // The defaults come before anything that uses them: the results model below takes its clock
    // from the executor, and later code dereferences the executor and the host without a check.
    if (!dependencies_.executor) dependencies_.executor = std::make_shared<QtMainExecutor>();
    if (!dependencies_.keyWindowTitle) dependencies_.keyWindowTitle = activeWindowTitle;
    if (!dependencies_.host) dependencies_.host = HostPlatformDescription::current("X11/EWMH");
    if (!dependencies_.alerts) dependencies_.alerts = std::make_shared<MessageBoxAlertPresenter>();
    resultsModel_ = std::make_shared<WindowSwitcherResultsModel>(dependencies_.executor->clock());
    phoneticWorker_ = dependencies_.phoneticWorker ? dependencies_.phoneticWorker
                                                   : std::make_shared<SwitcherPhoneticIndexWorker>();
    // The values are given by position and have to keep the order of the fields in the
    // coordinator's Dependencies.
    sessionCoordinator_ = WindowSwitcherSessionCoordinator::make(
        settingsRepository_->store().paths, windowRegistryService_,
        {dependencies_.executor, dependencies_.workspace, dependencies_.keyWindowTitle,
         dependencies_.ownProcessIdentifier, dependencies_.preloadWorker});
    const Lifetime lifetime = lifetime_;
    // Lists can be published from here on, long before the view is loaded; windowSnapshotDidChange
    // ignores them until then.
    sessionCoordinator_->observeSnapshots([lifetime](const WindowIndexSnapshot& snapshot) {
        if (auto* self = alive(lifetime)) self->windowSnapshotDidChange(snapshot);
    });
}

// The lifetime is cleared first, so that callbacks set off by the rest of the teardown find no
// controller. The event filter comes off while the content view still exists; otherwise events
// sent to the root view during its destruction would reach eventFilter on a controller whose
// members are already going.
WindowSwitcherViewController::~WindowSwitcherViewController() {
    *lifetime_ = nullptr;
    phoneticTask_.cancel();
    if (selectionCoordinator_) selectionCoordinator_->setHost(nullptr);
    if (viewLoaded_) contentView_->rootView().removeEventFilter(this);
}

// Collaborators.

WindowSwitcherTableAdapter& WindowSwitcherViewController::tableAdapter() {
    if (!tableAdapter_) {
        if (!dependencies_.iconWorker) dependencies_.iconWorker = std::make_shared<SerialWorker>("Vindrel.SwitcherIcons");
        // The adapter keeps a reference to the results model, so resultsModel_ has to exist before
        // it and live as long as the adapter does.
        tableAdapter_ = std::make_unique<WindowSwitcherTableAdapter>(
            *resultsModel_, dependencies_.iconSource,
            WindowSwitcherIconProvider::Loader{dependencies_.iconWorker, dependencies_.executor});
        tableAdapter_->capture = dependencies_.capture;
    }
    return *tableAdapter_;
}

WindowSwitcherInputCoordinator& WindowSwitcherViewController::inputCoordinator() {
    if (!inputCoordinator_) {
        inputCoordinator_ = std::make_unique<WindowSwitcherInputCoordinator>(settingsRepository_, dependencies_.pasteboard,
                                                                             dependencies_.keyCodeLookup);
    }
    return *inputCoordinator_;
}

WindowSwitcherActivationHandler& WindowSwitcherViewController::activationHandler() {
    if (!activationHandler_) {
        WindowActivationCoordinator::Operations operations =
            dependencies_.activationOperations
                ? *dependencies_.activationOperations
                : WindowActivationCoordinator::Operations::live(dependencies_.workspace, dependencies_.executor->clock(),
                                                                dependencies_.ownWindows);
        WindowSwitcherActivationHandler::Dependencies handler;
        handler.resultsModel = resultsModel_;
        handler.activationCoordinator =
            std::make_shared<WindowActivationCoordinator>(windowRegistryService_, std::move(operations));
        handler.executor = dependencies_.executor;
        handler.persistenceWorker = dependencies_.persistenceWorker;
        // Assigned only when one was given, so that an absent center does not overwrite what the
        // handler's dependencies start with.
        if (dependencies_.notificationCenter) handler.notificationCenter = dependencies_.notificationCenter;
        handler.capture = dependencies_.capture;
        handler.showFeedback = dependencies_.showFeedback;
        activationHandler_ = WindowSwitcherActivationHandler::make(settingsRepository_->store().paths, std::move(handler));
    }
    return *activationHandler_;
}

WindowSwitcherSelectionCoordinator& WindowSwitcherViewController::selectionCoordinator() {
    if (!selectionCoordinator_) {
        // Called for its side effect: it fills activationHandler_, which is copied into the
        // collaborators below and would still be null without this call.
        activationHandler();
        selectionCoordinator_ = std::make_unique<WindowSwitcherSelectionCoordinator>(
            resultsModel_, WindowSwitcherSelectionCoordinator::Collaborators{windowRegistryService_, activationHandler_,
                                                                             dependencies_.executor, dependencies_.alerts,
                                                                             dependencies_.beep});
    }
    return *selectionCoordinator_;
}

WindowSwitcherEmptyStateCoordinator& WindowSwitcherViewController::emptyStateCoordinator() {
    if (!emptyStateCoordinator_) {
        emptyStateCoordinator_ = std::make_unique<WindowSwitcherEmptyStateCoordinator>(
            contentView_->emptyStateView(), *resultsModel_,
            WindowSwitcherEmptyStateCoordinator::Dependencies{accessAction(), dependencies_.alerts, *dependencies_.host});
    }
    return *emptyStateCoordinator_;
}

// The view and its wiring.

PanelSurfaceView& WindowSwitcherViewController::view() {
    if (!viewLoaded_) loadView();
    return contentView_->rootView();
}

// Answers none before the view is loaded and while the root has no parent. QWidget::window()
// returns the widget itself when it has no parent, so without this check callers would hide or
// inspect the bare root view as if it were the panel.
QWidget* WindowSwitcherViewController::viewWindow() const {
    if (!viewLoaded_) return nullptr;
    PanelSurfaceView& root = contentView_->rootView();
    // A root of its own is in no window yet.
    if (root.parentWidget() == nullptr) return nullptr;
    return root.window();
}

void WindowSwitcherViewController::loadView() {
    // Set before the wiring, so that a call to view() made during it returns the root view instead
    // of starting to load a second time.
    viewLoaded_ = true;
    contentView_->rootView().installEventFilter(this);
    wireSelectionCoordinator();
    wireInputCoordinator();
    wireSearchField();
    configureAccessibilityButton();
    wireTable();
    updateLayout();
}

void WindowSwitcherViewController::wireSelectionCoordinator() {
    WindowSwitcherSelectionCoordinator& selection = selectionCoordinator();
    WindowResultTableView& table = contentView_->tableView();
    selection.setHost(&table);
    const Lifetime lifetime = lifetime_;
    // The table may go first, with the window it is shown in; or last, while the controller is torn down.
    connect(&table, &QObject::destroyed, this, [lifetime] {
        auto* self = alive(lifetime);
        if (self && self->selectionCoordinator_) self->selectionCoordinator_->setHost(nullptr);
    });
    selection.setState(state_);
    selection.query = [lifetime] {
        auto* self = alive(lifetime);
        return self ? self->query() : std::string();
    };
    selection.closePanel = [lifetime] {
        if (auto* self = alive(lifetime)) self->closeAction();
    };
    // Hands the interaction over once: it is copied out, then cleared here and in the table
    // adapter. After an activation has taken it, prepareForDismissal finds none and does not
    // report the same interaction as cancelled.
    selection.takeDiagnosticInteraction = [lifetime]() -> WindowSwitcherSelectionCoordinator::DiagnosticHandOver {
        auto* self = alive(lifetime);
        if (!self) return {std::nullopt, false};
        WindowSwitcherSelectionCoordinator::DiagnosticHandOver handOver{self->diagnosticInteraction,
                                                                        self->diagnosticWasPresented};
        self->diagnosticInteraction.reset();
        self->tableAdapter().diagnosticInteraction.reset();
        return handOver;
    };
    selection.refresh = [lifetime] {
        if (auto* self = alive(lifetime)) self->refreshAction();
    };
}

void WindowSwitcherViewController::wireInputCoordinator() {
    const Lifetime lifetime = lifetime_;
    WindowSwitcherInputCoordinator::Actions actions;
    actions.closePanel = [lifetime] {
        if (auto* self = alive(lifetime)) self->closeAction();
    };
    actions.cancel = [lifetime] {
        if (auto* self = alive(lifetime)) self->cancelAction();
    };
    actions.refresh = [lifetime] {
        if (auto* self = alive(lifetime)) self->refreshAction();
    };
    actions.performListAction = [lifetime](const WindowListKeyboardAction& action) {
        if (auto* self = alive(lifetime)) self->listAction(action);
    };
    actions.updateResults = [lifetime] {
        if (auto* self = alive(lifetime)) self->updateResults(false);
    };
    actions.completeHoldRelease = [lifetime] {
        auto* self = alive(lifetime);
        return self ? self->activateSelectionAfterHoldRelease({}) : false;
    };
    inputCoordinator().attach(&contentView_->searchField(), &contentView_->tableView(), state_, std::move(actions));
}

namespace {

// The list keys both views share go to the selection coordinator, while the controller lives.
template <class Callbacks, class Alive>
void wireListKeys(Callbacks& callbacks, Alive alive) {
    // Works for any type with these four callback members, which the search field and the table
    // both have. `alive` is itself a function and is called for each key, so a controller
    // destroyed after the wiring is noticed.
    callbacks.navigateSelection = [alive](WindowListNavigationAction action) {
        if (auto* self = alive()) self->selectionCoordinator().navigateSelection(action);
    };
    callbacks.activateSelection = [alive] {
        // False says that no hold was released; activateSelectionAfterHoldRelease is where true is
        // passed.
        if (auto* self = alive()) self->selectionCoordinator().activateSelection(false, {});
    };
    callbacks.performWindowAction = [alive](WindowAction action) {
        if (auto* self = alive()) self->selectionCoordinator().performWindowAction(action);
    };
    callbacks.activateNumberedResult = [alive](std::int64_t index) {
        if (auto* self = alive()) self->selectionCoordinator().activateNumberedResult(index);
    };
}

}  // namespace

void WindowSwitcherViewController::wireSearchField() {
    SearchCommandField& field = contentView_->searchField();
    const Lifetime lifetime = lifetime_;
    const auto self = [lifetime] { return alive(lifetime); };
    wireListKeys(field, self);
    field.pasteSearchText = [self] {
        auto* controller = self();
        return controller ? controller->inputCoordinator().pasteSearchTextIntoField(PasteboardSource::clipboard) : false;
    };
    field.pasteSelectionText = [self] {
        auto* controller = self();
        return controller ? controller->inputCoordinator().pasteSearchTextIntoField(PasteboardSource::selection) : false;
    };
    field.focusSearch = [self] {
        if (auto* controller = self()) controller->inputCoordinator().focusSearch();
    };
    field.refreshWindowList = [self] {
        if (auto* controller = self()) controller->refreshAction();
    };
    field.performEscape = [self] {
        if (auto* controller = self()) controller->cancelAction();
    };
    field.closePanel = [self] {
        if (auto* controller = self()) controller->closeAction();
    };
    field.holdShortcutReleased = [self](const QKeyEvent& event) {
        auto* controller = self();
        return controller ? controller->holdReleaseCheck(event) : false;
    };
    field.performCommand = [self](SearchFieldCommand command) {
        auto* controller = self();
        return controller ? controller->doCommandBy(command) : false;
    };
    // Only the user's edits: text set by the switcher brings its results up to date itself.
    connect(&field, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
}

void WindowSwitcherViewController::configureAccessibilityButton() {
    const PanelToolbarButtonPresentation& presentation = PanelToolbarButtonPresentation::openAccessibilitySettings();
    PanelToolbarButtonControl& button = contentView_->accessibilityButton();
    // The button shows a symbol alone, so its meaning has to reach the user through the tooltip
    // and the accessibility text set below.
    button.setText(QString());
    button.setSymbolName(presentation.symbolName);
    // A click must not take the keyboard focus away from the field or the list, where the
    // switcher's keys are heard.
    button.setFocusPolicy(Qt::NoFocus);
    const WindowAccessTerms& terms = dependencies_.host->windowAccess;
    const std::string toolTip = WindowAccessAction::title(terms, presentation.toolTip);
    PlainText::setToolTip(button, PlainText::fromUtf8(toolTip));
    AccessibilityText::set(button, PlainText::fromUtf8(WindowAccessAction::title(terms, presentation.accessibilityLabel)),
                           PlainText::fromUtf8(toolTip));
    button.setFixedSize(26, 26);
    button.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&button, &QAbstractButton::clicked, this, [this] { openAccessibilitySettingsFromToolbar(); });
}

void WindowSwitcherViewController::wireTable() {
    WindowResultTableView& table = contentView_->tableView();
    tableAdapter().attach(table);
    connect(&table, &QAbstractItemView::doubleClicked, this, [this] { activateSelection(); });
    const Lifetime lifetime = lifetime_;
    const auto self = [lifetime] { return alive(lifetime); };
    table.menuForRow = [self](int row) -> QMenu* {
        auto* controller = self();
        return controller ? controller->menuForRow(row) : nullptr;
    };
    wireListKeys(table, self);
    // Turns a member function of the input coordinator into a key callback that looks the
    // controller up when the key arrives. The parameter type also picks the overload taking a key
    // event: focusSearch is called without arguments elsewhere, but here the version with the
    // event is meant.
    const auto input = [self](bool (WindowSwitcherInputCoordinator::*operation)(const QKeyEvent&)) {
        return [self, operation](const QKeyEvent& event) {
            auto* controller = self();
            return controller ? (controller->inputCoordinator().*operation)(event) : false;
        };
    };
    table.focusSearch = input(&WindowSwitcherInputCoordinator::focusSearch);
    table.selectSearchText = input(&WindowSwitcherInputCoordinator::selectSearchText);
    table.refreshWindowList = input(&WindowSwitcherInputCoordinator::refreshWindowList);
    table.pasteSearchText = input(&WindowSwitcherInputCoordinator::pasteSearchText);
    table.deleteSearchText = input(&WindowSwitcherInputCoordinator::deleteSearchText);
    table.beginSearch = input(&WindowSwitcherInputCoordinator::beginSearch);
    table.performEscape = [self] {
        if (auto* controller = self()) controller->cancelAction();
    };
    table.closePanel = [self] {
        if (auto* controller = self()) controller->closeAction();
    };
    table.holdShortcutReleased = [self](const QKeyEvent& event) {
        auto* controller = self();
        return controller ? controller->holdReleaseCheck(event) : false;
    };
}

// The row is checked against the current results, so a click below the last one gets no menu.
// contextMenu_ keeps the menu alive while it is shown, and the next call replaces it, so the
// returned pointer is good only until then.
QMenu* WindowSwitcherViewController::menuForRow(int row) {
    if (row < 0 || row >= static_cast<int>(resultsModel_->results().size())) return nullptr;
    const Lifetime lifetime = lifetime_;
    contextMenu_ = WindowListContextMenu::make(
        *this,
        [lifetime](QAction&) {
            if (auto* self = alive(lifetime)) self->selectionCoordinator().activateSelectionFromMenu();
        },
        [lifetime](QAction& chosen) {
            if (auto* self = alive(lifetime)) self->selectionCoordinator().performWindowActionFromMenu(chosen.data());
        },
        dependencies_.host->shortcutNaming);
    return contextMenu_.get();
}

// Shared actions.

void WindowSwitcherViewController::closeAction() {
    // Hides the window directly and then cleans up, without asking requestClosePanel as
    // closeViewWindow does. The cleanup also runs when the view is in no window.
    if (QWidget* window = viewWindow()) PanelWindowChrome::hide(*window);
    prepareForDismissal();
}

// Outside a search the owner decides: the request is passed on, and without a callback the panel
// stays as it is. A search is closed right here.
void WindowSwitcherViewController::cancelAction() {
    if (!state_->mode.isSearch()) {
        if (requestCancelSwitcherSession) requestCancelSwitcherSession();
        return;
    }
    closeViewWindow();
}

// With requestClosePanel set, closing is left to it entirely, including the call of
// prepareForDismissal; nothing after the request runs here. Without it, the controller hides the
// window and cleans up itself.
void WindowSwitcherViewController::closeViewWindow() {
    if (requestClosePanel) {
        requestClosePanel();
        return;
    }
    if (QWidget* window = viewWindow()) PanelWindowChrome::hide(*window);
    prepareForDismissal();
}

void WindowSwitcherViewController::refreshAction() {
    // The registry's present list is shown at once with the selection kept, so the user sees a
    // result before the rescan requested below is done. What the rescan finds comes in later
    // through windowSnapshotDidChange.
    applyWindowData(sessionCoordinator_->makeCurrentInput(settingsRepository_->current(), resultsModel_->searchMemory()),
                    true);
    windowRegistryService_->requestRefresh(WindowListRegistry::RefreshReason::manual,
                                           WindowListRegistry::defaultRefreshDelay);
}

void WindowSwitcherViewController::listAction(const WindowListKeyboardAction& action) {
    WindowSwitcherSelectionCoordinator& selection = selectionCoordinator();
    std::visit(
        [&selection](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            // The branch is picked at compile time for each alternative of the action. An
            // alternative added without a branch of its own would compile and fall into the last
            // one, which activates the selection.
            if constexpr (std::is_same_v<Case, window_list_keyboard::ActivateNumberedItem>) {
                selection.activateNumberedResult(value.shortcutIndex);
            } else if constexpr (std::is_same_v<Case, window_list_keyboard::PerformWindowAction>) {
                selection.performWindowAction(value.action);
            } else if constexpr (std::is_same_v<Case, window_list_keyboard::NavigateSelection>) {
                selection.navigateSelection(value.navigation);
            } else {
                selection.activateSelection(false, {});
            }
        },
        action);
}

bool WindowSwitcherViewController::holdReleaseCheck(const QKeyEvent& event) {
    WindowSwitcherInputCoordinator& input = inputCoordinator();
    // The key is judged first, then whether the coordinator has its actions yet, which it gets
    // when it is attached. False leaves the event to whoever handles it next.
    if (!input.holdShortcutReleased(event) || !input.actions() || !input.actions()->completeHoldRelease) return false;
    // A panel with the focus hears the release on the toolkit's connection, which can be read before a press the
    // keyboard tap had already handed over (a further press of the hold): the release waits behind it in the same
    // queue, so the hold goes as far as the user pressed.
    if (const auto delivery = GlobalHotkeyInputDelivery::shared()) {
        // The callback is copied into the queue, since this call has returned by the time it runs;
        // it then finds the controller through its Lifetime. The release is answered as taken
        // right away, so the result of the completion is dropped.
        delivery->enqueue([complete = input.actions()->completeHoldRelease] { complete(); });
        return true;
    }
    return input.actions()->completeHoldRelease();
}

// Platform entry points.

bool WindowSwitcherViewController::eventFilter(QObject* watched, QEvent* event) {
    if (viewLoaded_ && watched == &contentView_->rootView()) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto& key = static_cast<const QKeyEvent&>(*event);
                // Qt reports modifiers as key events of their own, so they are split off here: a
                // modifier goes to the hold check when pressed and when released, other keys to
                // keyDown when pressed. An event that neither takes goes on to the view.
                if (isModifierKeyEvent(key) ? flagsChanged(key) : keyDown(key)) {
                    event->accept();
                    return true;
                }
                break;
            }
            case QEvent::KeyRelease: {
                const auto& key = static_cast<const QKeyEvent&>(*event);
                if (isModifierKeyEvent(key) && flagsChanged(key)) {
                    event->accept();
                    return true;
                }
                break;
            }
            case QEvent::Resize:
            // Layout events are only watched: the table is fitted to the width, and the event then
            // goes on so that the root view handles it as usual.
            case QEvent::LayoutRequest: viewDidLayout(); break;
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowSwitcherViewController::viewDidLayout() { contentView_->layoutTableToAvailableWidth(); }

bool WindowSwitcherViewController::keyDown(const QKeyEvent& event) { return inputCoordinator().handleKeyDown(event); }

bool WindowSwitcherViewController::flagsChanged(const QKeyEvent& event) { return holdReleaseCheck(event); }

void WindowSwitcherViewController::cancelOperation() { cancelAction(); }

void WindowSwitcherViewController::controlTextDidChange() { updateResults(false); }

bool WindowSwitcherViewController::doCommandBy(SearchFieldCommand command) {
    return inputCoordinator().handleFieldCommand(command);
}

void WindowSwitcherViewController::activateSelection() { selectionCoordinator().activateSelection(false, {}); }

void WindowSwitcherViewController::openAccessibilitySettingsFromToolbar() {
    // The presenter is held for the alert's length: the alert runs a loop of its own.
    const std::shared_ptr<AlertPresenter> alerts = dependencies_.alerts;
    accessAction().perform(dependencies_.host->windowAccess, *alerts);
}

WindowAccessAction WindowSwitcherViewController::accessAction() const {
    return {dependencies_.openAccessibilitySettings, dependencies_.checkWindowAccess};
}

// Presentations.

void WindowSwitcherViewController::updateLayout() {
    // The layout depends on the mode and the two flags alone, so whoever changes one of them has
    // to call this afterwards.
    contentView_->updateLayout(!state_->mode.isSearch(), showsPermissionNotice_, showsAccessibilityAction_);
}

std::string WindowSwitcherViewController::query() const { return contentView_->searchField().text().toStdString(); }

// Does nothing when no registry session is open, so it can be called twice. The session of the
// results model is a separate one, which callers end with a call of their own.
void WindowSwitcherViewController::endSession() {
    if (!sessionCoordinator_->isActive()) return;
    sessionCoordinator_->setActive(false);
    windowRegistryService_->endSwitcherSession();
}

// Starts a presentation, or changes the mode of one that is running. The mode, the scope and the
// empty query have to be in place before any data is applied, because updateResults reads all
// three. After that an open registry session is reused or a new one begun, and at the end the
// focus goes to the field for a search and to the table otherwise.
void WindowSwitcherViewController::refreshAndFocus(const WindowSwitcherMode& mode) {
    view();
    // Taken after view(), so the time logged for a hold leaves out the building of the view on
    // first use.
    const TimeInterval started = dependencies_.executor->clock().now();
    WindowSwitcherActivationHandler& handler = activationHandler();
    // An activation still pending from an earlier choice must not complete in the middle of the
    // new presentation.
    handler.pendingActivationID.reset();
    handler.activationCoordinator().registry()->cancelActivationRequest();

    state_->mode = mode;
    resolvedRecentScope_ = mode.recentScope();
    // A scope that names no display leaves the one known so far in place; applyWindowData settles
    // it against the displays of the snapshot.
    if (resolvedRecentScope_ && resolvedRecentScope_->displayID()) currentDisplayID_ = resolvedRecentScope_->displayID();

    isCompletingRecentHold = false;
    // Setting the text from code does not emit textEdited, so this starts no update of its own;
    // the empty query is ranked with the data below.
    contentView_->searchField().setText(QString());
    updateLayout();
    updateSearchFieldPresentation();

    SwitcherHoldContentSource source = SwitcherHoldContentSource::frozenCache;
    // An open session keeps its frozen list and the current window found at its start, for
    // instance when the empty state of a search leads to the recent windows. Only the settings and
    // the ranking are renewed then.
    if (sessionCoordinator_->isActive()) {
        selectionCoordinator().beginSession(currentSwitcherWindowIdentity_);
        refreshCachedData(false);
    } else {
        // Read before applyWindowData sets the flag, because the source named below depends on
        // what was loaded ahead of this presentation.
        const bool hadLoadedWindowData = hasLoadedWindowData_;
        // Read with the session, so the order it freezes places the windows not focused since start as they
        // are stacked now.
        resultsModel_->setFrontToBackWindowNumbers(
            dependencies_.frontToBackWindowNumbers ? dependencies_.frontToBackWindowNumbers() : std::vector<std::int64_t>{});
        const SearchWindowDataInput input =
            sessionCoordinator_->begin(resultsModel_->settings(), resultsModel_->searchMemory());
        // Has to be known before applyWindowData, since updateResults hands it to the ranking, and
        // before the selection coordinator begins its session with it.
        currentSwitcherWindowIdentity_ = sessionCoordinator_->currentWindowIdentity(input);
        resultsModel_->beginSession();
        selectionCoordinator().beginSession(currentSwitcherWindowIdentity_);
        applyWindowData(input, false);
        // Data that a preload or an earlier presentation left in the model counts as the memory
        // cache; failing that, a snapshot held by the registry counts as the shared one. If there
        // is neither, the panel begins empty.
        source = hadLoadedWindowData                           ? SwitcherHoldContentSource::memoryCache
                 : windowRegistryService_->hasLoadedSnapshot() ? SwitcherHoldContentSource::sharedCache
                                                               : SwitcherHoldContentSource::emptyCache;
    }
    lastDataSource_ = source;

    if (mode.isSearch()) {
        inputCoordinator().focusSearch();
        prepareSearchIndex();
        return;
    }
    if (mode.isRecentHold()) {
        const TimeInterval seconds = dependencies_.executor->clock().now() - started;
        SwitcherHoldContent content;
        content.source = source;
        content.loaded = hasLoadedWindowData_;
        performanceLogger().info(LogFormat::render("Hold switcher prepared from %{public}s in %{public}f seconds",
                                                   {SwitcherHoldContent::sourceName(source), seconds}));
        // The window list is walked inside the function, so the walk is made only when the
        // telemetry calls it.
        SwitcherPerformanceTelemetry::recordHoldContent([&] {
            const WindowIndexSnapshot& snapshot = resultsModel_->snapshot();
            content.snapshotCount = snapshot.windows.size();
            content.resultCount = resultsModel_->results().size();
            content.scopeDisplay = resolvedRecentScope_ ? resolvedRecentScope_->displayID() : std::nullopt;
            for (const WindowItem& window : snapshot.windows)
                content.windowDisplays.push_back(window.display ? std::optional(window.display->id) : std::nullopt);
            return content;
        });
    }
    contentView_->tableView().setFocus(Qt::OtherFocusReason);
}

void WindowSwitcherViewController::beginInlineSearch(const std::string& typedText) {
    view();
    // Keys typed right after the press can turn the hold into a search before its preparation loaded any
    // windows: the search then begins from the registry's windows, as an opened search does, instead of an
    // empty list that waits for the next snapshot under "Checking Window Access".
    if (!sessionCoordinator_->isActive()) {
        refreshAndFocus(WindowSwitcherMode::search());
        appendInlineSearchText(typedText);
        return;
    }
    // The letters typed so far are ranked at once: the whole list is never laid out only to be filtered a moment
    // later, which at a thousand windows would hold up the letter's frame.
    contentView_->searchField().setText(QString::fromStdString(typedText));
    // Text and mode are both changed before the single updateResults below. An update between the
    // two would rank the typed letters under the mode of the hold.
    state_->mode = WindowSwitcherMode::search();
    isCompletingRecentHold = false;
    updateLayout();
    updateSearchFieldPresentation();
    // A search begun from the hold starts at the top of its own list, even when what was typed was only a
    // swallowed space: the hold's selected row means nothing in the new list.
    updateResults(false);
    focusSearchFieldAtEnd();
    prepareSearchIndex();
}

void WindowSwitcherViewController::appendInlineSearchText(const std::string& text) {
    view();
    SearchCommandField& field = contentView_->searchField();
    // Text set from code is not reported as an edit, hence the explicit updateResults below. With
    // "a" in the field and "b" passed in, the query ranked is "ab".
    field.setText(field.text() + QString::fromStdString(text));
    focusSearchFieldAtEnd();
    updateResults(false);
}

void WindowSwitcherViewController::focusSearchFieldAtEnd() {
    inputCoordinator().focusSearch();
    SearchCommandField& field = contentView_->searchField();
    // Selected text would be replaced by the next key typed; with the selection gone and the
    // cursor behind the last character, typing continues the query.
    field.deselect();
    field.setCursorPosition(static_cast<int>(field.text().size()));
}

bool WindowSwitcherViewController::isRecentHoldMode(const RecentPanelScope& scope) const {
    return state_->mode == WindowSwitcherMode::recentHold(scope);
}

// Does nothing unless exactly this hold, with the same scope, is the current mode. Both sessions
// are ended first, because refreshAndFocus would otherwise take the path for an open session and
// keep the old frozen list and current window.
void WindowSwitcherViewController::rebasePreparedRecentHold(const RecentPanelScope& scope) {
    if (!isRecentHoldMode(scope)) return;
    resultsModel_->endSession();
    endSession();
    currentSwitcherWindowIdentity_.reset();
    refreshAndFocus(WindowSwitcherMode::recentHold(scope));
}

// Takes an input into the model and renews what is derived from it. The list comes last, because
// updateResults reads the resolved scope and the display set here. preserveSelection is true where
// the user may be looking at the list, and false for a new presentation or a preload.
void WindowSwitcherViewController::applyWindowData(const SearchWindowDataInput& input, bool preserveSelection) {
    resultsModel_->apply(input);
    const WindowIndexSnapshot& snapshot = resultsModel_->snapshot();
    const std::optional<std::uint32_t> mouseDisplay =
        dependencies_.mouseDisplayID ? dependencies_.mouseDisplayID(snapshot.displays) : std::nullopt;
    if (const std::optional<RecentPanelScope> scope = state_->mode.recentScope()) {
        const std::optional<std::uint32_t> resolved =
            DisplayResolver::resolvedDisplayID(scope->displayID(), mouseDisplay, snapshot.displays);
        resolvedRecentScope_ = scope->withDisplayID(resolved);
    } else {
        resolvedRecentScope_.reset();
    }
    // The display resolved for the scope goes before the one under the pointer. A search has no
    // scope and uses the pointer's display, which is none when no mouseDisplayID was supplied.
    currentDisplayID_ = resolvedRecentScope_ && resolvedRecentScope_->displayID() ? resolvedRecentScope_->displayID()
                                                                                 : mouseDisplay;
    // Asked for ahead of updateResults, so that loading can start before the visible cells ask for
    // their icons.
    tableAdapter().iconProvider().preload(snapshot.windows);
    hasLoadedWindowData_ = true;
    updateSearchFieldPresentation();
    updateAccessibilityButtonVisibility(snapshot.accessibilityTrusted);
    updateResults(preserveSelection);
}

// A change is not applied here before the view exists or while a registry session is open, so the
// frozen list of a running presentation stays as it is. The selection is kept only for a visible
// panel, as a hidden one has none the user could miss.
void WindowSwitcherViewController::settingsDidChange() {
    if (!viewLoaded_ || sessionCoordinator_->isActive()) return;
    const QWidget* window = viewWindow();
    const bool visible = window != nullptr && window->isVisible();
    applyWindowData(sessionCoordinator_->makeCurrentInput(settingsRepository_->current(), resultsModel_->searchMemory()),
                    visible);
    windowRegistryService_->requestRefresh(WindowListRegistry::RefreshReason::manual,
                                           WindowListRegistry::defaultRefreshDelay);
}

void WindowSwitcherViewController::windowSnapshotDidChange(const WindowIndexSnapshot& snapshot) {
    if (!viewLoaded_) return;
    const QWidget* window = viewWindow();
    const bool visible = window != nullptr && window->isVisible();
    // A presentation can be prepared before its window is shown, so an active session of the model
    // counts as much as a visible window. With neither, the list is dropped, and the next
    // presentation takes its data from the registry.
    if (!visible && !resultsModel_->isSessionActive()) return;
    const SearchWindowDataInput input =
        sessionCoordinator_->dataProvider().makeSearchInput(resultsModel_->settings(), snapshot, resultsModel_->searchMemory());
    // A presentation that began while the engine was starting (or that outlived it) holds no registry
    // session, so there is nothing to freeze against: the engine's first ready snapshot comes before its
    // windows are known, and freezing it would keep the panel empty. Such a presentation follows the
    // live windows until it is dismissed; the next one opens a real session.
    if (resultsModel_->isSessionActive() && !sessionCoordinator_->isActive()) {
        resultsModel_->beginSession();
        // A current window already found is kept, so later lists do not change which window the
        // user is taken to have come from.
        if (!currentSwitcherWindowIdentity_) {
            currentSwitcherWindowIdentity_ = sessionCoordinator_->currentWindowIdentity(input);
        }
    }
    applyWindowData(input, true);
    // New windows may bring names and titles without an index; when the texts are the same as
    // before, the call returns at once.
    if (state_->mode.isSearch()) prepareSearchIndex();
}

// Loads data into the model while the panel is hidden. The first callback is asked when the
// preload has finished, not now: a panel shown in the meantime makes it answer false, and the
// preloaded data does not replace the list the user is looking at.
void WindowSwitcherViewController::scheduleCacheRefresh() {
    view();
    const Lifetime lifetime = lifetime_;
    sessionCoordinator_->schedulePreload(
        settingsRepository_->current(),
        [lifetime] {
            auto* self = alive(lifetime);
            if (!self) return false;
            const QWidget* window = self->viewWindow();
            return window == nullptr || !window->isVisible();
        },
        [lifetime](const SearchWindowDataInput& input) {
            if (auto* self = alive(lifetime)) self->applyWindowData(input, false);
        });
}

void WindowSwitcherViewController::prepareForPresentation() {
    view();
    WindowResultTableView& table = contentView_->tableView();
    // Rows follow the pointer in the recent modes only; in a search, a resting mouse would
    // otherwise take the selection away from the typed result. prepareForDismissal turns this off
    // again.
    table.setSelectsRowsOnMouseMovement(!state_->mode.isSearch());
    // The order goes from the outside in: the root's layout, the one inside it, then the table's
    // items. materializeVisibleRows needs the final size, because it asks the table which rows are
    // visible.
    if (QLayout* layout = contentView_->rootView().layout()) layout->activate();
    if (QLayout* layout = contentView_->rootView().contentView().layout()) layout->activate();
    table.doItemsLayout();
    materializeVisibleRows();
    table.viewport()->update();
    contentView_->rootView().update();
}

// Brings the controller back to rest: indexing is stopped, the search text cleared, an open
// diagnostic interaction closed and both sessions ended. What touches the view checks viewLoaded_
// first, so this can run before the view was ever shown. The mode is left as it is.
void WindowSwitcherViewController::prepareForDismissal() {
    // A copy: the hold it reaches clears this callback while it runs.
    if (const auto dismiss = dismissSearchCapture) dismiss();
    phoneticTask_.cancel();
    phoneticTask_ = {};
    // Forgotten together with the cancelled task. If the set stayed, the next search over the same
    // windows would find it unchanged in prepareSearchIndex and start no indexing.
    requestedPhoneticTexts_.reset();
    if (state_->mode.isSearch() && viewLoaded_) {
        if (QWidget* window = viewWindow()) {
            if (QWidget* focused = window->focusWidget()) focused->clearFocus();
        }
        SearchCommandField& field = contentView_->searchField();
        field.deselect();
        field.setText(QString());
    }
    DiagnosticCaptureController* capture = activationHandler().diagnosticCapture();
    // An activation takes the interaction with it, so one that is still here belongs to a panel
    // closed without a choice and is finished as cancelled.
    if (capture && capture->isRecording() && diagnosticInteraction) {
        capture->record(DiagnosticEventName::hideRequested, diagnosticInteraction);
        capture->finishCaptureIfNeeded();
        capture->finish(diagnosticInteraction, DiagnosticOutcome::cancelled, [] { return DiagnosticMetrics{}; });
        capture->finishCaptureIfNeeded();
    }
    diagnosticInteraction.reset();
    if (tableAdapter_) tableAdapter_->diagnosticInteraction.reset();
    if (viewLoaded_) contentView_->tableView().setSelectsRowsOnMouseMovement(false);
    resultsModel_->endSession();
    endSession();
    currentSwitcherWindowIdentity_.reset();
}

// Answers whether the release belonged to a hold. A further release while the first is being
// completed is taken without effect, and outside a hold the answer is false. A completion handler
// is called with none on the paths that activate nothing; otherwise it is passed to the selection
// coordinator along with the activation.
bool WindowSwitcherViewController::activateSelectionAfterHoldRelease(HoldReleaseCompletion completion) {
    if (isCompletingRecentHold) {
        if (completion) completion(std::nullopt);
        return true;
    }
    if (!state_->mode.isRecentHold()) {
        if (completion) completion(std::nullopt);
        return false;
    }
    // Set before the activation, so that a release arriving while it runs cannot activate a second
    // time. refreshAndFocus and beginInlineSearch clear it again.
    isCompletingRecentHold = true;
    if (!resultsModel_->results().empty()) {
        selectionCoordinator().activateSelection(state_->mode.isRecentHold(), std::move(completion));
        return true;
    }
    // There is nothing to activate in an empty list, so letting go of the hold only closes the
    // panel.
    closeViewWindow();
    if (completion) completion(std::nullopt);
    return true;
}

// Keeping the panel current.

void WindowSwitcherViewController::refreshCachedData(bool preserveSelection) {
    // Only the settings are read again; the windows in the model stay, which is what a session
    // with a frozen list needs.
    resultsModel_->setSettings(settingsRepository_->current());
    updateSearchFieldPresentation();
    updateResults(preserveSelection);
}

// Rebuilds the visible list: it notes the selection, ranks again, updates the table, chooses a row
// and then renews the notices and the panel size. The selected identity has to be read before the
// model is updated, because the selected row is an index into the list about to be replaced.
void WindowSwitcherViewController::updateResults(bool preserveSelection) {
    view();
    WindowResultTableView& table = contentView_->tableView();
    // Set only when the selection is to be kept. Below, its presence also decides how the row is
    // selected: with the old scroll position restored, or by scrolling the row into view.
    std::optional<int> savedOffset;
    if (preserveSelection && table.verticalScrollBar() != nullptr) savedOffset = table.verticalScrollBar()->value();
    const std::int64_t selected = table.selectedRow();
    const std::optional<std::int64_t> previousRow = selected >= 0 ? std::optional(selected) : std::nullopt;
    const std::optional<WindowIdentity> previousIdentity =
        SearchResultSelection::selectedIdentity(resultsModel_->results(), previousRow);

    resultsModel_->updateResults(query(), state_->mode, resolvedRecentScope_, currentSwitcherWindowIdentity_,
                                 currentDisplayID_);
    // The list just replaced, handed over by the model rather than copied on every keystroke.
    const std::vector<SearchResult>& previousResults = resultsModel_->previousResults();
    WindowSwitcherTableAdapter& adapter = tableAdapter();
    adapter.updateApplicationColumn();
    adapter.updateRows(table);

    const std::vector<SearchResult>& results = resultsModel_->results();
    if (!results.empty()) {
        // When the selection is not to be kept, neither the old identity nor the old row is passed
        // on. If no row is named in return, row 0 is taken, which exists because the list is not
        // empty here.
        const std::int64_t row =
            selectionCoordinator()
                .rowToSelectAfterUpdate(results, preserveSelection ? previousIdentity : std::nullopt, previousResults,
                                        preserveSelection ? previousRow : std::nullopt)
                .value_or(0);
        if (savedOffset) {
            table.selectOnlyRow(row);
            // The range of the scroll bar belongs to the old row count until the items are laid
            // out, and an offset set before that would be cut to the old range.
            table.doItemsLayout();
            // The scroll bar keeps the offset within what the list can show.
            table.verticalScrollBar()->setValue(*savedOffset);
        } else {
            table.selectRowAndScrollToVisible(row);
        }
    } else {
        table.clearSelection();
    }
    updateEmptyState();
    updatePermissionNotice(resultsModel_->snapshot().accessibilityTrusted, static_cast<std::int64_t>(results.size()));
    // A blank query means that typing may be about to start, so the search data is made ready
    // ahead of the first letter.
    if (text::isBlank(query())) scheduleCorpusPreparation();
    if (requestResizeRecentPanel) {
        // With an application column of 100 the width is 6 + 100 + 420 = 526; with no column it is
        // 420, without the gap.
        const double applicationColumn = adapter.applicationColumnWidth();
        const double width =
            applicationColumn > 0 ? applicationColumnGap + applicationColumn + recentPanelWidth : recentPanelWidth;
        requestResizeRecentPanel(QSizeF(width, preferredSwitcherContentHeight()));
    }
}

double WindowSwitcherViewController::preferredSwitcherContentHeight() {
    const auto count = static_cast<std::int64_t>(resultsModel_->results().size());
    const bool search = state_->mode.isSearch();
    if (search && count == 0) {
        // In an empty search the explanation needs room: a view that asks for 90 gets 90, one that
        // asks for 40 gets the least height of 68. The header's 55 and twice the padding, 16, are
        // then added to the height worked out from it.
        const double fitting = contentView_->emptyStateView().sizeHint().height();
        return SwitcherPanelLayout::preferredHeight(0, rowHeight, listPadding, std::max(fitting, emptyListHeight)) +
               searchHeaderHeight + 2 * listPadding;
    }
    return SwitcherPanelLayout::preferredHeight(count, rowHeight, listPadding, emptyListHeight) +
           (search ? searchHeaderHeight : 0);
}

void WindowSwitcherViewController::updateSearchFieldPresentation() {
    // The texts depend on the mode and on the access flag of the model's snapshot, so this is
    // called again after either has changed.
    const WindowSwitcherFieldPresentation presentation = WindowSwitcherFieldPresentation::current(
        fieldScope(state_->mode), resultsModel_->snapshot().accessibilityTrusted);
    SearchCommandField& field = contentView_->searchField();
    field.setPlaceholderText(PlainText::fromUtf8(presentation.placeholder));
    field.setEnabled(presentation.isEnabled);
    PlainText::setToolTip(field, PlainText::fromUtf8(presentation.accessibilityHelp));
    AccessibilityText::set(field, PlainText::fromUtf8(presentation.accessibilityLabel),
                           PlainText::fromUtf8(presentation.accessibilityHelp));
}

void WindowSwitcherViewController::updateAccessibilityButtonVisibility(bool accessibilityTrusted) {
    const AccessibilityMenuPresentation presentation =
        AccessibilityMenuPresentation::current(accessibilityTrusted, dependencies_.host->operatingSystemName);
    showsAccessibilityAction_ = presentation.permissionItemEnabled;
    PanelToolbarButtonControl& button = contentView_->accessibilityButton();
    button.setEnabled(showsAccessibilityAction_);
    const QString help =
        PlainText::fromUtf8(WindowAccessAction::title(dependencies_.host->windowAccess, presentation.openSettingsHelp));
    PlainText::setToolTip(button, help);
    button.setAccessibleDescription(help);
    updateLayout();
}

void WindowSwitcherViewController::updatePermissionNotice(bool accessibilityTrusted, std::int64_t visibleWindowCount) {
    const std::optional<WindowListPermissionNoticePresentation> presentation =
        WindowListPermissionNoticePresentation::current(accessibilityTrusted, visibleWindowCount);
    // The notice is shown exactly when there is a presentation for it. The view is configured in
    // both cases, so it also learns that there is nothing to show.
    showsPermissionNotice_ = presentation.has_value();
    contentView_->permissionNoticeView().configure(presentation);
    updateLayout();
}

void WindowSwitcherViewController::updateEmptyState() {
    const Lifetime lifetime = lifetime_;
    // Called at every update, with results or without, so that the empty state of the previous
    // list is reconsidered too. The functions are passed by position: clear the search, show the
    // recent windows, retry the window engine, copy the support summary.
    emptyStateCoordinator().update(
        state_->mode, query(), resolvedRecentScope_,
        [lifetime] {
            if (auto* self = alive(lifetime)) self->inputCoordinator().clearSearch();
        },
        [lifetime] {
            if (auto* self = alive(lifetime)) self->showRecentWindowsFromEmptyState();
        },
        [lifetime] {
            if (auto* self = alive(lifetime)) self->windowRegistryService_->retryWindowEngine();
        },
        [lifetime] {
            auto* self = alive(lifetime);
            if (self && self->requestCopySupportSummary) self->requestCopySupportSummary();
        });
}

void WindowSwitcherViewController::showRecentWindowsFromEmptyState() {
    if (QWidget* window = viewWindow())
        window->setWindowTitle(PlainText::fromUtf8(std::string(VindrelProduct::displayName) + " Recent Windows"));
    // A search has no recent scope, so coming from one the display is currentDisplayID_, which
    // applyWindowData took from the pointer.
    const std::optional<std::uint32_t> display =
        resolvedRecentScope_ && resolvedRecentScope_->displayID() ? resolvedRecentScope_->displayID() : currentDisplayID_;
    refreshAndFocus(WindowSwitcherMode::recent(RecentPanelScope::allWindows(display)));
}

void WindowSwitcherViewController::prepareSearchIndex() {
    const std::vector<WindowItem>& windows = resultsModel_->snapshot().windows;
    std::set<std::string> texts;
    for (const WindowItem& window : windows) {
        texts.insert(window.applicationName);
        texts.insert(window.title);
    }
    // Compared as sets, so windows that only moved, changed their order or share a title do not
    // start the indexing again. A new or vanished name or title does, and the task still running
    // for the old texts is cancelled first.
    if (requestedPhoneticTexts_ == texts) return;
    requestedPhoneticTexts_ = std::move(texts);
    phoneticTask_.cancel();
    ++searchIndexRequests_;
    phoneticTask_ = spawn(*dependencies_.executor, runSearchIndex(lifetime_, phoneticWorker_, windows),
                          {std::nullopt, "switcher search index"});
}

// Static, with its arguments taken by value, because the coroutine goes on after the call has
// returned: the snapshot may be replaced and the controller destroyed while it waits.
Task<void> WindowSwitcherViewController::runSearchIndex(Lifetime lifetime,
                                                        std::shared_ptr<SwitcherPhoneticIndexWorker> worker,
                                                        std::vector<WindowItem> items) {
    Task<std::optional<SearchPhoneticIndex>> preparing = SwitcherPhoneticIndexWorker::prepare(worker, std::move(items));
    auto index = co_await std::move(preparing);
    auto* self = alive(lifetime);
    // During the wait the controller may have gone, the task been cancelled or the preparation
    // have brought no index; just below, a switcher that has left search is a further reason to
    // drop the result. The list is otherwise ranked again with the selection kept, since the user
    // did nothing to change it.
    if (!self || currentStopToken().stop_requested() || !index) co_return;
    if (!self->state_->mode.isSearch()) co_return;
    // Titles without Han characters (most lists) bring the aliases in use again: the list stands as ranked.
    if (self->resultsModel_->setPhoneticIndex(std::move(*index))) self->updateResults(true);
}

void WindowSwitcherViewController::scheduleCorpusPreparation() {
    const std::optional<RecentPanelScope> recentScope = state_->mode.recentScope();
    // Only a hold of every window turns into a search when typed into.
    if (recentScope && !std::holds_alternative<RecentPanelScope::AllWindows>(recentScope->value)) return;
    // A newer request replaces the one still waiting, so a run of updates leads to one
    // preparation. It is scheduled without delay but runs after the present call, and then reads
    // the scope that is current at that time.
    corpusPreparation_.cancel();
    const Lifetime lifetime = lifetime_;
    corpusPreparation_ = dependencies_.executor->schedule(0, [lifetime] {
        auto* self = alive(lifetime);
        if (self == nullptr || !self->viewLoaded_) return;
        self->resultsModel_->prepareCorpus(self->resolvedRecentScope_);
    });
}

void WindowSwitcherViewController::materializeVisibleRows() {
    WindowResultTableView& table = contentView_->tableView();
    const auto [first, last] = table.visibleRowRange();
    // A last row before the first means that no row is visible.
    if (last < first) return;
    const int count = static_cast<int>(resultsModel_->results().size());
    WindowSwitcherTableAdapter& adapter = tableAdapter();
    // cell() is called for its side effect of creating and configuring the cells ahead of the
    // first paint. The visible range may reach past the list: with rows 0 to 9 visible and 4
    // results, rows 0 to 3 are prepared.
    for (int row = first; row <= last && row < count; ++row) adapter.cell(row);
}

}  // namespace vindrel
