/*
 * Carries a chosen sidebar row through to its effect and reports how that went. The entry points
 * find a row through the table's selection and the shared results model, then work on a copy of
 * its item, because the rows can be replaced meanwhile. Window activations and window actions
 * continue as tasks on the executor, while applications are activated directly. Hooks, nested
 * event loops and awaits can each end the coordinator's life, so the code after them asks the
 * shared lifetime cell before it touches a member again.
 */
#include "VindrelApp/Panels/Sidebar/SidebarSelectionCoordinator.hpp"

#include <QtCore/QVariant>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <cmath>
#include <utility>

#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Diagnostics/WindowSwitchFeedbackDiagnostics.hpp"
#include "VindrelApp/Panels/Shared/WindowActionConfirmationAlert.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarRowDiagnostics.hpp"
#include "VindrelApp/Panels/Shared/WindowListContextMenu.hpp"
#include "VindrelApp/Panels/Shared/WindowListErrorAlert.hpp"
#include "VindrelApp/Panels/Shared/WindowListTransientFeedback.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSelectionCoordinator.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/SystemBeep.hpp"
#include "VindrelApp/WindowManagement/WindowActivationFeedback.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowNumberShortcut.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListSelection.hpp"
#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

namespace {

constexpr const char* windowActionFailureTitle = "Vindrel Could Not Complete the Action";
constexpr const char* couldNotSwitchTitle = "Could Not Switch Window";

// Gives null both when the cell has expired and when the destructor has cleared it. The pointer
// returned is not owning: it holds only until the next await, hook or nested event loop, after
// which callers ask again.
SidebarSelectionCoordinator* alive(const std::weak_ptr<SidebarSelectionCoordinator*>& lifetime) {
    const auto cell = lifetime.lock();
    return cell ? *cell : nullptr;
}

// A duration worth tallying: finite and not negative.
std::optional<double> tallied(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return seconds;
}

// The log shows -1 for a window without a number, where the diagnostics metrics show 0.
std::int64_t windowNumberOrNone(const WindowItem& item) { return item.identity.windowNumber.value_or(-1); }

}  // namespace

// What an activation task carries from the moment its request was opened.
struct SidebarSelectionCoordinator::PendingActivation {
    // The coordinator, capture and executor are held by shared pointer, so an activation can
    // finish and close its recording even after the sidebar coordinator is gone.
    std::shared_ptr<WindowActivationCoordinator> coordinator;
    WindowActivationCoordinator::RequestPointer request;
    std::shared_ptr<DiagnosticCaptureController> capture;
    std::optional<DiagnosticInteraction> interaction;
    std::shared_ptr<MainExecutor> executor;
    TimeInterval startedAt = 0;
    WindowItem item;
};

const Logger& SidebarSelectionCoordinator::logger() {
    static const Logger logger("SidebarActivation");
    return logger;
}

SidebarSelectionCoordinator::SidebarSelectionCoordinator(std::shared_ptr<SidebarResultsModel> resultsModel,
                                                         Collaborators collaborators)
    : resultsModel_(std::move(resultsModel)),
      collaborators_(std::move(collaborators)),
      lifetime_(std::make_shared<SidebarSelectionCoordinator*>(this)) {
    activationCoordinator_ = std::make_shared<WindowActivationCoordinator>(
        collaborators_.registryService, collaborators_.activationOperations, WindowActivationRetryPolicy::standard());
    // The parent widget is looked up through the weak lifetime when it is asked for, not now:
    // `table_` is still null during construction, and callers copy the presenter, so it may
    // outlive the coordinator.
    if (!collaborators_.alerts) {
        // Over the sidebar panel, which stays above ordinary windows.
        collaborators_.alerts = std::make_shared<MessageBoxAlertPresenter>([lifetime = Lifetime(lifetime_)]() -> QWidget* {
            SidebarSelectionCoordinator* self = alive(lifetime);
            return self && self->table_ ? self->table_->alertParent() : nullptr;
        });
    }
    if (!collaborators_.beep) collaborators_.beep = std::make_shared<ApplicationSystemBeep>();
}

// Clearing the cell in the body makes `alive` answer null before any member is destroyed, even to
// code that holds a locked copy of the cell at that moment.
SidebarSelectionCoordinator::~SidebarSelectionCoordinator() { *lifetime_ = nullptr; }

DiagnosticCaptureController* SidebarSelectionCoordinator::diagnosticCapture() const {
    if (collaborators_.capture) return collaborators_.capture.get();
    return DiagnosticCaptureController::shared().get();
}

void SidebarSelectionCoordinator::showFeedback(const std::string& message, const std::string& title) const {
    if (collaborators_.showFeedback) {
        collaborators_.showFeedback(message, title);
    } else {
        WindowListTransientFeedback::presenter().show(message, title);
    }
}

// Turns the table's negative index into no value, and treats a missing table the same way, so the
// selection helpers can fall back to a first row.
std::optional<std::int64_t> SidebarSelectionCoordinator::selectedRow() const {
    if (!table_) return std::nullopt;
    const std::int64_t row = table_->selectedRow();
    if (row < 0) return std::nullopt;
    return row;
}

// Needs a table: callers have checked `table_`, or hold a row that can only have been found with
// one.
void SidebarSelectionCoordinator::selectAndReveal(std::int64_t row) {
    table_->selectRow(row);
    table_->scrollRowToVisible(row);
}

std::int64_t SidebarSelectionCoordinator::pageNavigationStep() const {
    // Past the last row a page clamps anyway, so the switcher's bounded step serves the sidebar too.
    return WindowSwitcherSelectionCoordinator::pageNavigationStep(
        table_->visibleHeight(), table_->rowHeight(), static_cast<std::int64_t>(resultsModel_->rows().size()));
}

// The index is checked here again because callers worked it out before they changed the table's
// selection. A header is neither a window nor an application, so it does nothing.
void SidebarSelectionCoordinator::activateItem(std::int64_t row) {
    const auto& rows = resultsModel_->rows();
    if (row < 0 || row >= static_cast<std::int64_t>(rows.size())) return;
    const SidebarListRow& chosen = rows[static_cast<std::size_t>(row)];
    // Copies: activating may rebuild the rows.
    if (const WindowItem* window = chosen.windowItem()) {
        activateWindow(WindowItem(*window));
    } else if (const ApplicationRecord* application = chosen.applicationRecord()) {
        openApplication(ApplicationRecord(*application));
    }
}

// A click on a header or outside the list leaves the selection as it was. Without a table the row
// is still activated, only not selected.
void SidebarSelectionCoordinator::activateRow(std::int64_t row) {
    const auto& rows = resultsModel_->rows();
    if (row < 0 || row >= static_cast<std::int64_t>(rows.size()) || !rows[static_cast<std::size_t>(row)].isSelectable())
        return;
    if (table_) table_->selectRow(row);
    activateItem(row);
}

void SidebarSelectionCoordinator::performKeyboardAction(const WindowListKeyboardAction& action) {
    namespace keys = window_list_keyboard;
    const auto& rows = resultsModel_->rows();
    if (const auto* numbered = std::get_if<keys::ActivateNumberedItem>(&action)) {
        // Only the selectable rows are passed on, so the number counts items and headers use none
        // up. A number without a row, or a missing table, ends in the beep below.
        const std::optional<std::int64_t> row =
            table_ ? WindowNumberShortcut::rowIndex(numbered->shortcutIndex, SidebarListSelection::selectableItemRows(rows))
                   : std::nullopt;
        if (!row) {
            collaborators_.beep->beep();
            return;
        }
        selectAndReveal(*row);
        activateItem(*row);
    } else if (const auto* windowAction = std::get_if<keys::PerformWindowAction>(&action)) {
        performWindowAction(windowAction->action);
    } else if (const auto* navigation = std::get_if<keys::NavigateSelection>(&action)) {
        if (!table_) return;
        const std::optional<std::int64_t> row =
            SidebarListSelection::rowToSelect(rows, selectedRow(), navigation->navigation, pageNavigationStep());
        if (row) selectAndReveal(*row);
    } else {
        if (!table_) return;
        // The remaining kind of action activates the selected item. Without a selection it takes
        // the first item row, which is selected and scrolled into view before it is activated.
        const std::optional<std::int64_t> row = SidebarListSelection::selectedOrFirstItemRow(rows, selectedRow());
        if (!row) return;
        selectAndReveal(*row);
        activateItem(*row);
    }
}

// Opens the recording and reads the clock before the panel gives up the keyboard, so the measured
// duration includes that step. The request itself is opened afterwards, and the waiting is left to
// `runActivation`.
void SidebarSelectionCoordinator::activateWindow(const WindowItem& item) {
    auto activation = std::make_shared<PendingActivation>();
    activation->capture = collaborators_.capture ? collaborators_.capture : DiagnosticCaptureController::shared();
    if (activation->capture) {
        activation->interaction = activation->capture->begin(DiagnosticInteractionKind::activation);
        activation->capture->record(DiagnosticEventName::activationStarted, activation->interaction,
                                    [&] { return SidebarRowDiagnostics::windowIdentity(item); });
    }
    activation->executor = collaborators_.executor;
    activation->startedAt = activation->executor ? activation->executor->clock().now() : 0;
    logger().info(LogFormat::render("Activation requested pid=%d window=%ld",
                                    {item.identity.processIdentifier, windowNumberOrNone(item)}));
    // A local copy, since the member goes away with the coordinator if the hook on the next line
    // destroys it. From there on members are reached through `self`.
    const Lifetime lifetime = lifetime_;
    prepareForItemActivation();
    SidebarSelectionCoordinator* self = alive(lifetime);
    if (!self || !activation->executor) {
        // The interaction was already begun above, so it is closed as interrupted rather than left
        // open when no task will run to finish it.
        if (activation->capture) activation->capture->finish(activation->interaction, DiagnosticOutcome::interrupted);
        return;
    }
    activation->coordinator = self->activationCoordinator_;
    activation->item = item;
    // Opened here and not inside the task, so requests are opened in the order the rows were
    // chosen, whenever the tasks get to run.
    activation->request = activation->coordinator->registry()->beginActivationRequest(item);
    spawn(*activation->executor, runActivation(lifetime, activation), {std::nullopt, "sidebar activation"});
}

// Static, with its parameters taken by value: the coroutine's frame owns what it needs across the
// await and never relies on the sidebar coordinator still existing.
Task<void> SidebarSelectionCoordinator::runActivation(Lifetime lifetime, std::shared_ptr<PendingActivation> activation) {
    const auto finish = [&activation](DiagnosticOutcome outcome) {
        if (activation->capture) activation->capture->finish(activation->interaction, outcome);
    };
    // The coordinator may have gone between the spawn and the task's first step. Nothing is
    // activated then, and the recording is closed.
    if (!alive(lifetime)) {
        finish(DiagnosticOutcome::interrupted);
        co_return;
    }
    WindowActivationCoordinator::ConfirmationHandler onConfirmed = [](const WindowItem&) {};
    Task<CoordinatedWindowActivation> running = activation->coordinator->activate(activation->request, {}, onConfirmed);
    const auto coordinated = co_await std::move(running);
    const WindowActivationResult& result = coordinated.result;
    const double duration = activation->executor->clock().now() - activation->startedAt;
    if (activation->capture) {
        activation->capture->record(DiagnosticEventName::activationFinished, activation->interaction, [&] {
            // Retries are the attempts after the first: 3 attempts give 2, and 0 attempts give 0
            // rather than -1. The duration is scaled by 1000, so 0.25 is recorded as 250.
            return DiagnosticMetrics{
                {DiagnosticMetric::durationMs, duration * 1000},
                {DiagnosticMetric::targetFocused, result.targetWindowFocused ? 1.0 : 0.0},
                {DiagnosticMetric::usedApplicationFallback, result.usedApplicationFallback ? 1.0 : 0.0},
                {DiagnosticMetric::retryCount,
                 static_cast<double>(coordinated.activationAttempts > 0 ? coordinated.activationAttempts - 1 : 0)}};
        });
    }
    // Read after the await, so a stop requested while the activation was running counts. A
    // cancelled or superseded activation is recorded as interrupted, even if its result says
    // success.
    const bool cancelled = currentStopToken().stop_requested();
    if (coordinated.resolution == WindowActivationResolution::superseded || cancelled) {
        finish(DiagnosticOutcome::interrupted);
    } else {
        finish(result.success ? DiagnosticOutcome::completed : DiagnosticOutcome::failed);
    }
    logger().info(LogFormat::render("Activation completed pid=%d window=%ld duration=%f resolution=%{public}s",
                                    {activation->item.identity.processIdentifier, windowNumberOrNone(activation->item),
                                     duration, toString(coordinated.resolution)}));
    // A cancelled activation is logged and recorded but shows the user nothing. A superseded one
    // goes on, and `WindowActivationFeedback` decides whether there is anything to say.
    if (cancelled) co_return;
    const auto feedback =
        WindowActivationFeedback::make(coordinated, WindowActivationInteraction::singleTarget, *activation->request);
    SidebarSelectionCoordinator* self = alive(lifetime);
    // The recording and the log above need only `activation`. The tally and the message need the
    // coordinator, which may have gone during the await.
    if (!feedback || !self) co_return;
    WindowSwitchFeedbackDiagnostics& tally = self->collaborators_.feedbackDiagnostics
                                                 ? *self->collaborators_.feedbackDiagnostics
                                                 : WindowSwitchFeedbackDiagnostics::shared();
    // The kind of feedback is counted even when the duration is unusable: a clock that went from
    // 12.0 back to 11.5 gives -0.5, which is passed on as no duration.
    tally.record(WindowSwitchFeedbackEvent(feedbackKind(feedback->kind), WindowSwitchFeedbackSurface::sidebar,
                                           std::nullopt, tallied(duration)));
    self->showFeedback(feedback->message, feedback->title);
}

void SidebarSelectionCoordinator::openApplication(const ApplicationRecord& application) {
    const std::shared_ptr<WindowListRegistry> registry = collaborators_.registryService;
    // Choosing an application replaces an earlier choice of a window, so the open activation
    // request is cancelled before anything else.
    registry->cancelActivationRequest();
    const auto& workspace = collaborators_.workspace;
    const std::optional<RunningApplicationInfo> running =
        workspace ? workspace->runningApplication(application.processIdentifier) : std::nullopt;
    // A missing workspace also ends here, since `running` is then empty. Past this block
    // `workspace` is therefore known to be set.
    if (!running || running->isTerminated || !registry->isApplicationAvailable(application)) {
        // Quit or started again meanwhile: the row goes, without a word.
        registry->removeUnavailableApplication(application);
        refresh();
        return;
    }
    // X11 applications have no bundle to open: the running one is asked to come forward with its windows.
    const Lifetime lifetime = lifetime_;
    prepareForItemActivation();
    // `workspace` is a reference into this object's collaborators, so it must not be used once the
    // hook has destroyed the coordinator.
    if (!alive(lifetime)) return;
    if (!workspace->activate(application.processIdentifier, false)) {
        showFeedback("Could not activate " + application.localizedName + ".", couldNotSwitchTitle);
    }
}

// Works on the row first and asks second: the target is selected and scrolled into view so that
// the user sees which window the question is about.
void SidebarSelectionCoordinator::performWindowAction(WindowAction action) {
    if (!table_) return;
    const auto& rows = resultsModel_->rows();
    const std::optional<std::int64_t> row = SidebarListSelection::selectedOrFirstWindowRow(rows, selectedRow());
    if (!row || *row >= static_cast<std::int64_t>(rows.size())) return;
    const WindowItem* window = rows[static_cast<std::size_t>(*row)].windowItem();
    if (window == nullptr) return;
    // A copy, because the rows can be rebuilt while the question is open, which would leave
    // `window` dangling.
    const WindowItem item = *window;
    selectAndReveal(*row);
    const Lifetime lifetime = lifetime_;
    // Holding the presenter here keeps it alive through the question, even if the coordinator that
    // owns it is destroyed meanwhile.
    const std::shared_ptr<AlertPresenter> alerts = collaborators_.alerts;
    // The question runs a nested event loop: the coordinator may be gone when it returns.
    if (WindowActionConfirmationAlert::cancellationIfDenied(action, item, *alerts)) return;
    SidebarSelectionCoordinator* self = alive(lifetime);
    if (!self) return;
    // Cancelled only after the question has been passed, so a denied action leaves an activation
    // in progress alone.
    self->collaborators_.registryService->cancelActivationRequest();
    if (!self->collaborators_.executor) return;
    spawn(*self->collaborators_.executor, runWindowAction(lifetime, action, item), {std::nullopt, "sidebar window action"});
}

Task<void> SidebarSelectionCoordinator::runWindowAction(Lifetime lifetime, WindowAction action, WindowItem item) {
    SidebarSelectionCoordinator* self = alive(lifetime);
    if (!self) co_return;
    // The frame keeps its own share of the registry, so the action can run to its end without the
    // coordinator. Its result is then dropped silently.
    const std::shared_ptr<WindowListRegistry> registry = self->collaborators_.registryService;
    Task<WindowActionResult> performing = registry->performWindowAction(action, std::move(item));
    const auto result = co_await std::move(performing);
    // The pointer from before the await may be stale, so it is fetched again before the list is
    // refreshed or an error shown.
    self = alive(lifetime);
    if (!self) co_return;
    if (result.success) {
        self->refresh();
        co_return;
    }
    const std::shared_ptr<AlertPresenter> alerts = self->collaborators_.alerts;
    WindowListErrorAlert::show(result.message, windowActionFailureTitle, *alerts);
}

// The row only decides which entries the menu gets: window commands for a window row, just
// settings and quit for an application row. The commands themselves act on the table's selection
// at the time they are triggered.
std::unique_ptr<QMenu> SidebarSelectionCoordinator::makeContextMenu(std::int64_t row) {
    const auto& rows = resultsModel_->rows();
    if (row < 0 || row >= static_cast<std::int64_t>(rows.size())) return nullptr;
    const SidebarListRow& chosen = rows[static_cast<std::size_t>(row)];
    if (!chosen.isSelectable()) return nullptr;
    std::unique_ptr<QMenu> menu;
    if (chosen.windowItem() != nullptr) {
        menu = WindowListContextMenu::make(
            *this, [this](QAction&) { activateSelectionFromMenu(); },
            [this](QAction& item) { performWindowActionFromMenu(item); }, collaborators_.shortcutNaming);
        menu->addSeparator();
    } else {
        menu = std::make_unique<QMenu>();
    }
    QAction* settings = menu->addAction(PlainText::forButton(QStringLiteral("Open Settings")));
    // Passing `this` as the context makes Qt drop the connection when the coordinator is
    // destroyed, which matters because the caller owns the menu and may keep it longer.
    connect(settings, &QAction::triggered, this, [this] { openSettingsFromMenu(); });
    menu->addSeparator();
    QAction* quit = menu->addAction(
        PlainText::forButton(QStringLiteral("Quit ") + PlainText::fromUtf8(VindrelProduct::displayName)));
    connect(quit, &QAction::triggered, this, [this] { quitVindrelFromMenu(); });
    connect(menu.get(), &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
    connect(menu.get(), &QMenu::aboutToHide, this, [this] { menuDidClose(); });
    return menu;
}

// Reads the selection when the command is triggered, as it may have changed since the menu was
// built, and falls back to the first item row.
void SidebarSelectionCoordinator::activateSelectionFromMenu() {
    if (!table_) return;
    const std::optional<std::int64_t> row = SidebarListSelection::selectedOrFirstItemRow(resultsModel_->rows(), selectedRow());
    if (!row) return;
    selectAndReveal(*row);
    activateItem(*row);
}

void SidebarSelectionCoordinator::performWindowActionFromMenu(const QAction& item) {
    const QVariant represented = item.data();
    // The entry carries its action as a string in its data. Data of another type, or a string that
    // names no action, is ignored.
    if (represented.typeId() != QMetaType::QString) return;
    if (const auto action = window_action::fromRawValue(represented.toString().toStdString())) performWindowAction(*action);
}

void SidebarSelectionCoordinator::openSettingsFromMenu() {
    // Cancelled before the settings open, so that an activation still in progress does not compete
    // with them.
    collaborators_.registryService->cancelActivationRequest();
    openSettings();
}

void SidebarSelectionCoordinator::quitVindrelFromMenu() { quitVindrel(); }

// The table is marked first and the controller's hook runs last, so the hook already finds the
// table in its new state. Without a table the hook still runs.
void SidebarSelectionCoordinator::menuWillOpen() {
    if (table_) {
        table_->setContextMenuOpen(true);
        table_->recordInput(DiagnosticEventName::trackingState, {});
    }
    contextMenuWillOpen();
}

// Mirrors `menuWillOpen` in the same order, so the table no longer counts the menu as open when
// the controller hears of the close.
void SidebarSelectionCoordinator::menuDidClose() {
    if (table_) {
        table_->setContextMenuOpen(false);
        table_->recordInput(DiagnosticEventName::trackingState, {});
    }
    contextMenuDidClose();
}

}  // namespace vindrel
