/*
 * Moves the selection through the results model's rows and acts on the selected one, by activating
 * its window or performing a window action on it. The host supplies and changes the selected row;
 * without a host, navigation only updates the travel direction. beginSession() sets the anchor,
 * direction and first-step flag, which later decide where a hold's first step starts, which
 * neighbour replaces a vanished window and how fallback windows are ordered. Activations and
 * window actions finish in tasks that can outlive this object, so they find it again through a
 * shared lifetime cell after a point where it may have gone.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSelectionCoordinator.hpp"

#include <QtCore/QMetaType>
#include <QtCore/QVariant>
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <unordered_set>

#include "VindrelApp/Panels/Shared/WindowActionConfirmationAlert.hpp"
#include "VindrelApp/Panels/Shared/WindowListErrorAlert.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/SystemBeep.hpp"
#include "VindrelCore/Domain/Models/CircularSelection.hpp"
#include "VindrelCore/Domain/Search/SearchResultSelection.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowNumberShortcut.hpp"
#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

// Compares with matchesSelection(), the same test the rest of the selection code uses, so a window
// counts as listed exactly when it could be selected again.
bool lists(const std::vector<SearchResult>& results, const WindowIdentity& identity) {
    return std::any_of(results.begin(), results.end(),
                       [&](const SearchResult& result) { return result.item.identity.matchesSelection(identity); });
}

// For log lines only, where -1 marks an item without a window number.
std::int64_t windowNumberOrNone(const WindowItem& item) { return item.identity.windowNumber.value_or(-1); }

constexpr const char* windowActionFailureTitle = "Vindrel Could Not Complete the Action";

}  // namespace

// What an activation task carries from the moment its request was opened.
struct WindowSwitcherSelectionCoordinator::PendingActivation {
    // Opened only after the panel has closed and the handler and executor were found; null until
    // then.
    WindowActivationCoordinator::RequestPointer request;
    // Stays empty unless the panel was in search mode.
    std::string query;
    std::optional<DiagnosticInteraction> interaction;
    bool wasPresented = false;
    // Filled only when closed-window recovery is allowed, and moved out when the handler takes
    // over.
    std::vector<WindowItem> fallbackCandidates;
    bool allowsClosedWindowRecovery = false;
    // Called with none when the activation cannot start; otherwise it is handed on to the handler.
    // May be empty.
    ActivationCompletion completion;
    bool wasRecentHold = false;
};

namespace {

// The coordinator while it lives; null once it is gone.
WindowSwitcherSelectionCoordinator* alive(const std::weak_ptr<WindowSwitcherSelectionCoordinator*>& lifetime) {
    // There are two ways to be gone: the cell was freed, or it is still held somewhere and the
    // destructor has set it to null.
    const auto cell = lifetime.lock();
    return cell ? *cell : nullptr;
}

}  // namespace

WindowSwitcherSelectionCoordinator::WindowSwitcherSelectionCoordinator(
    std::shared_ptr<WindowSwitcherResultsModel> resultsModel, Collaborators collaborators)
    : resultsModel_(std::move(resultsModel)),
      collaborators_(std::move(collaborators)),
      lifetime_(std::make_shared<WindowSwitcherSelectionCoordinator*>(this)) {
    // The alert presenter and the beep are used without a check later on, so both are filled in
    // here. The handler, executor and registry may stay absent and are tested where they are used.
    if (!collaborators_.alerts) collaborators_.alerts = std::make_shared<MessageBoxAlertPresenter>();
    if (!collaborators_.beep) collaborators_.beep = std::make_shared<ApplicationSystemBeep>();
}

// Whoever still holds the cell must read null instead of a dangling pointer.
WindowSwitcherSelectionCoordinator::~WindowSwitcherSelectionCoordinator() { *lifetime_ = nullptr; }

const Logger& WindowSwitcherSelectionCoordinator::holdLogger() {
    static const Logger logger("SwitcherHold");
    return logger;
}

// The direction starts forward, so a window that vanishes before any navigation is replaced by one
// after it. The flag gives the next non-zero move of a hold its special starting point in
// moveSelection().
void WindowSwitcherSelectionCoordinator::beginSession(const std::optional<WindowIdentity>& anchor) {
    sessionAnchor_ = anchor;
    navigationDirection_ = 1;
    awaitsInitialHoldNavigation_ = true;
}

std::optional<std::int64_t> WindowSwitcherSelectionCoordinator::currentRow() const {
    if (!host_) return std::nullopt;
    const std::int64_t row = host_->selectedRow();
    // The host reports a negative row when nothing is selected.
    if (row < 0) return std::nullopt;
    return row;
}

// Answers how many rows a page step covers, at least 1 and at most the row count. A height of 320
// with rows of 44 gives 7.27, so 7 rows; with only five rows listed it gives 5, and a height of 30
// gives 1.
std::int64_t WindowSwitcherSelectionCoordinator::pageNavigationStep(double visibleHeight, double rowHeight,
                                                                    std::int64_t rowCount) {
    // Also keeps a zero height out of the division below.
    if (!std::isfinite(rowHeight) || rowHeight <= 0) return 1;
    const double quotient = visibleHeight / rowHeight;
    // A height that is not a number would pass through the clamp unchanged, and converting it to
    // an integer is undefined.
    if (std::isnan(quotient)) return 1;
    // Clamped while still a double, so the conversion below is always defined.
    const double rows = std::clamp(quotient, 1.0, rowCount > 1 ? static_cast<double>(rowCount) : 1.0);
    const auto step = static_cast<std::int64_t>(rows);
    return step < 2 ? 1 : step;
}

void WindowSwitcherSelectionCoordinator::navigateSelection(const WindowListNavigationAction& action,
                                                           std::optional<std::int64_t> fromRow) {
    namespace nav = window_list_navigation;
    // A jump counts as travel towards the end it reaches: backward to the first row, forward to
    // the last. The direction is settled before the host and the row are checked, so it is
    // remembered even when the selection cannot move.
    if (std::holds_alternative<nav::First>(action)) {
        navigationDirection_ = -1;
    } else if (std::holds_alternative<nav::Last>(action)) {
        navigationDirection_ = 1;
    } else {
        // Whatever is not a first, last or single move is read as a page; std::get throws if an
        // action of another kind arrives here. A delta of zero keeps the earlier direction.
        const std::int64_t delta =
            std::holds_alternative<nav::Move>(action) ? std::get<nav::Move>(action).delta : std::get<nav::Page>(action).delta;
        if (delta < 0) navigationDirection_ = -1;
        else if (delta > 0) navigationDirection_ = 1;
    }
    if (!host_) return;
    const auto& results = resultsModel_->results();
    const std::int64_t pageSize = pageNavigationStep(host_->visibleHeight(), host_->rowHeight(),
                                                     static_cast<std::int64_t>(results.size()));
    const std::optional<std::int64_t> row = SearchResultSelection::rowToSelect(results, fromRow, action, pageSize);
    if (!row) return;
    host_->selectRowAndScrollToVisible(*row);
}

// Explicit navigation uses up the hold's first step, so a later moveSelection() counts from the
// selected row.
void WindowSwitcherSelectionCoordinator::navigateSelection(const WindowListNavigationAction& action) {
    awaitsInitialHoldNavigation_ = false;
    navigateSelection(action, currentRow());
}

void WindowSwitcherSelectionCoordinator::moveSelection(std::int64_t delta) {
    std::optional<std::int64_t> fromRow;
    if (state_->mode.isRecentHold() && awaitsInitialHoldNavigation_) {
        // A zero move does not use up the first step; the next real move still gets it.
        if (delta == 0) {
            fromRow = currentRow();
        } else {
            awaitsInitialHoldNavigation_ = false;
            // The first step counts from the session's anchor; when the anchor is not listed it starts
            // from no row, so it lands on the first or last row instead of skipping one.
            if (sessionAnchor_ && lists(resultsModel_->results(), *sessionAnchor_)) fromRow = currentRow();
        }
    } else {
        if (delta != 0) awaitsInitialHoldNavigation_ = false;
        fromRow = currentRow();
    }
    // The move comes first because logMove() reads the row back from the host, so the log shows
    // where the selection landed.
    navigateSelection(window_list_navigation::Move{delta}, fromRow);
    logMove(delta);
}

void WindowSwitcherSelectionCoordinator::logMove(std::int64_t delta) const {
    if (!state_->mode.isRecentHold() || !host_) return;
    const auto& results = resultsModel_->results();
    const std::int64_t row = host_->selectedRow();
    // Rejects the missing selection and a row past the end. A row that passes also proves the list
    // is not empty, which front() below relies on.
    if (row < 0 || row >= static_cast<std::int64_t>(results.size())) return;
    const WindowItem& selected = results[static_cast<std::size_t>(row)].item;
    const WindowItem& first = results.front().item;
    // Bundle identifiers stand for the applications: names from other programs stay out of the log.
    holdLogger().info("Moved delta=" + std::to_string(delta) + " row=" + std::to_string(row) +
                      " count=" + std::to_string(results.size()) +
                      " app=" + text::printableAscii(selected.identity.bundleIdentifier) +
                      " window=" + std::to_string(windowNumberOrNone(selected)) +
                      " firstApp=" + text::printableAscii(first.identity.bundleIdentifier) +
                      " firstWindow=" + std::to_string(windowNumberOrNone(first)));
}

std::optional<std::int64_t> WindowSwitcherSelectionCoordinator::rowToSelectAfterUpdate(
    const std::vector<SearchResult>& results, const std::optional<WindowIdentity>& preserving,
    const std::vector<SearchResult>& previousResults, std::optional<std::int64_t> fallbackRow) const {
    const std::optional<std::int64_t> standard = SearchResultSelection::rowToSelect(results, preserving, fallbackRow);
    // Outside a hold, or with no window to preserve, the standard choice stands; the neighbour
    // search is for holds only.
    if (!state_->mode.isRecentHold() || !preserving) return standard;
    if (lists(results, *preserving)) return standard;

    // The selected window has gone: take its nearest previous neighbour, in the direction of travel,
    // that is still listed.
    const auto previous = std::find_if(previousResults.begin(), previousResults.end(), [&](const SearchResult& result) {
        return result.item.identity.matchesSelection(*preserving);
    });
    // Without the window's old place, or with no other row beside it, there is no neighbour to
    // look for.
    if (previous == previousResults.end() || previousResults.size() == 1) return standard;
    const auto count = static_cast<std::int64_t>(previousResults.size());
    const std::int64_t position = previous - previousResults.begin();
    // At most count - 1 steps, enough to reach the other rows without returning to the start. With
    // A, B, C, D before, B selected, forward travel and only A and D left, step 1 finds C gone and
    // step 2 finds D, which is row 1 of the new list.
    for (std::int64_t step = 1; step < count; ++step) {
        const std::optional<std::int64_t> neighbour =
            CircularSelection::movedIndex(position, count, step * navigationDirection_);
        if (!neighbour) break;
        const WindowIdentity& identity = previousResults[static_cast<std::size_t>(*neighbour)].item.identity;
        // The neighbour's position belongs to the old list, so its row is looked up again in the
        // new one.
        for (std::size_t row = 0; row < results.size(); ++row)
            if (results[row].item.identity.matchesSelection(identity)) return static_cast<std::int64_t>(row);
    }
    return standard;
}

}  // namespace vindrel

namespace vindrel {

std::optional<std::int64_t> WindowSwitcherSelectionCoordinator::selectedOrFirstRow() const {
    return SearchResultSelection::selectedOrFirstResultRow(resultsModel_->results(), currentRow());
}

void WindowSwitcherSelectionCoordinator::activateSelection(bool allowsClosedWindowRecovery,
                                                           ActivationCompletion completion) {
    awaitsInitialHoldNavigation_ = false;
    const std::optional<std::int64_t> row = host_ ? selectedOrFirstRow() : std::nullopt;
    // The completion is answered even when there is nothing to activate, so a caller waiting for
    // it is not left hanging.
    if (!row) {
        if (completion) completion(std::nullopt);
        return;
    }
    // The row may be the first one, chosen because nothing was selected, so the host is brought in
    // line before the activation.
    host_->selectRowAndScrollToVisible(*row);
    activateResult(*row, allowsClosedWindowRecovery, std::move(completion));
}

// Recovery is off, so no fallback windows are gathered and nobody is told of the outcome.
void WindowSwitcherSelectionCoordinator::activateSelectionFromMenu() { activateSelection(false, {}); }

void WindowSwitcherSelectionCoordinator::activateNumberedResult(std::int64_t shortcutIndex) {
    awaitsInitialHoldNavigation_ = false;
    std::optional<std::int64_t> row;
    if (host_) {
        // Only the first nine rows carry a number.
        const auto numbered = std::min<std::int64_t>(static_cast<std::int64_t>(resultsModel_->results().size()),
                                                     WindowNumberShortcut::maximumShortcutNumber);
        std::vector<std::int64_t> rows;
        // With four results only rows 0 to 3 are offered, so a shortcut beyond them finds no row
        // and ends in the beep.
        for (std::int64_t candidate = 0; candidate < numbered; ++candidate) rows.push_back(candidate);
        row = WindowNumberShortcut::rowIndex(shortcutIndex, rows);
    }
    if (!row) {
        collaborators_.beep->beep();
        return;
    }
    host_->selectRowAndScrollToVisible(*row);
    activateResult(*row, false, {});
}

// Lists the windows to try if the chosen one turns out to be closed, nearest first in the
// direction of travel. For A, B, C, D with A as the anchor, B chosen and forward travel, the
// answer is C, D.
std::vector<WindowItem> WindowSwitcherSelectionCoordinator::holdFallbackCandidates(std::int64_t row) const {
    const auto& results = resultsModel_->results();
    const auto count = static_cast<std::int64_t>(results.size());
    // The range check also turns away an empty list, so count - 1 below is never negative when it
    // becomes a size.
    if (!state_->mode.isRecentHold() || row < 0 || row >= count) return {};
    const WindowIdentity& selected = results[static_cast<std::size_t>(row)].item.identity;
    std::vector<WindowItem> candidates;
    // Two identities that both name a node match exactly when the nodes are equal, so the candidates taken
    // with a node are looked up by it; only identities without one are compared pair by pair. Registry
    // windows all have nodes, which keeps a long list linear.
    std::unordered_set<WindowNodeID> takenNodes;
    std::vector<std::size_t> takenWithoutNode;
    candidates.reserve(static_cast<std::size_t>(count - 1));
    takenNodes.reserve(static_cast<std::size_t>(count - 1));
    // The node lookup is not enough by itself: an identity with a node may still match a candidate
    // taken without one. An identity that has no node is compared with every candidate.
    const auto matchesTaken = [&](const WindowIdentity& identity) {
        const auto matches = [&](std::size_t index) { return candidates[index].identity.matchesSelection(identity); };
        if (!identity.nodeID) {
            for (std::size_t index = 0; index < candidates.size(); ++index)
                if (matches(index)) return true;
            return false;
        }
        return takenNodes.contains(*identity.nodeID) ||
               std::any_of(takenWithoutNode.begin(), takenWithoutNode.end(), matches);
    };
    for (std::int64_t step = 1; step < count; ++step) {
        const std::optional<std::int64_t> position = CircularSelection::movedIndex(row, count, step * navigationDirection_);
        if (!position) break;
        const WindowItem& item = results[static_cast<std::size_t>(*position)].item;
        if (item.identity.matchesSelection(selected)) continue;
        // The window the session is anchored to is never offered as a fallback.
        if (sessionAnchor_ && item.identity.matchesSelection(*sessionAnchor_)) continue;
        if (matchesTaken(item.identity)) continue;
        if (item.identity.nodeID) {
            takenNodes.insert(*item.identity.nodeID);
        } else {
            // The size before the push below is the index this item is about to get.
            takenWithoutNode.push_back(candidates.size());
        }
        candidates.push_back(item);
    }
    return candidates;
}

void WindowSwitcherSelectionCoordinator::recordSelectionDiagnostics(const std::optional<DiagnosticInteraction>& interaction,
                                                                    std::int64_t row, std::int64_t rowCount) const {
    const auto& handler = collaborators_.activationHandler;
    // An existing handler decides alone: if it has no capture, nothing is recorded, and the shared
    // capture serves only when there is no handler.
    DiagnosticCaptureController* capture =
        handler ? handler->diagnosticCapture() : DiagnosticCaptureController::shared().get();
    if (!capture || !capture->isRecording() || !interaction) return;
    capture->record(DiagnosticEventName::selectionChanged, interaction, [&] {
        return DiagnosticMetrics{{DiagnosticMetric::selectedRow, static_cast<double>(row)},
                                 {DiagnosticMetric::rowCount, static_cast<double>(rowCount)}};
    });
    capture->finishCaptureIfNeeded();
    // The first event may have ended the capture at its limit.
    if (!capture->isRecording()) return;
    // Recorded here because activateResult() closes the panel right after this method returns.
    capture->record(DiagnosticEventName::hideRequested, interaction);
    capture->finishCaptureIfNeeded();
}

void WindowSwitcherSelectionCoordinator::activateResult(std::int64_t row, bool allowsClosedWindowRecovery,
                                                        ActivationCompletion completion) {
    const auto& results = resultsModel_->results();
    const auto count = static_cast<std::int64_t>(results.size());
    if (row < 0 || row >= count) {
        if (completion) completion(std::nullopt);
        return;
    }
    // Everything the activation needs from the mode, the results and the query is gathered before
    // the panel closes, since closing may change them.
    auto activation = std::make_shared<PendingActivation>();
    // A copy, not a reference: the results it comes from may be replaced before the request is
    // opened.
    const WindowItem item = results[static_cast<std::size_t>(row)].item;
    activation->wasRecentHold = state_->mode.isRecentHold();
    activation->allowsClosedWindowRecovery = allowsClosedWindowRecovery;
    if (allowsClosedWindowRecovery) activation->fallbackCandidates = holdFallbackCandidates(row);
    // Only a typed search is worth remembering; the recent lists travel with empty text.
    if (state_->mode.isSearch()) activation->query = query();
    if (activation->wasRecentHold) {
        holdLogger().info(LogFormat::render("Activating row=%ld count=%ld app=%{public}s window=%ld",
                                            {row, count, text::printableAscii(item.identity.bundleIdentifier),
                                             windowNumberOrNone(item)}));
    }
    std::tie(activation->interaction, activation->wasPresented) = takeDiagnosticInteraction();
    recordSelectionDiagnostics(activation->interaction, row, count);
    activation->completion = std::move(completion);

    // The panel goes first; the activation outlives it.
    const std::weak_ptr<WindowSwitcherSelectionCoordinator*> lifetime = lifetime_;
    closePanel();
    // Closing the panel may have destroyed this object, so from here on members are reached only
    // through the cell.
    WindowSwitcherSelectionCoordinator* self = alive(lifetime);
    const auto handler = self ? self->collaborators_.activationHandler : nullptr;
    const auto executor = self ? self->collaborators_.executor : nullptr;
    if (!handler || !executor) {
        if (activation->completion) activation->completion(std::nullopt);
        return;
    }
    // The request is opened and its ID stored before the task is spawned, so both are in place by
    // the time the activation runs.
    activation->request = handler->activationCoordinator().registry()->beginActivationRequest(item);
    handler->pendingActivationID = activation->request->id();
    spawn(*executor, runActivation(lifetime, std::move(activation)), {std::nullopt, "switcher activation"});
}

Task<void> WindowSwitcherSelectionCoordinator::runActivation(Lifetime lifetime,
                                                             std::shared_ptr<PendingActivation> activation) {
    // Lets the hold's own clean-up run before the activation starts.
    if (activation->wasRecentHold) {
        co_await yieldNow();
    }
    // Looked up only after the yield, during which the coordinator may have been destroyed.
    WindowSwitcherSelectionCoordinator* self = alive(lifetime);
    if (!self) {
        if (activation->completion) activation->completion(std::nullopt);
        co_return;
    }
    // This copy keeps the handler alive across the wait below, and the coordinator is not touched
    // again once the activation is running.
    const std::shared_ptr<WindowSwitcherActivationHandler> handler = self->collaborators_.activationHandler;
    // The same flag decided whether fallbacks were gathered, so a single-target activation travels
    // with an empty list.
    const WindowActivationInteraction interaction = activation->allowsClosedWindowRecovery
                                                        ? WindowActivationInteraction::closedWindowRecovery
                                                        : WindowActivationInteraction::singleTarget;
    Task<void> running = handler->activate(activation->request, activation->query, activation->wasRecentHold,
                                           activation->interaction, activation->wasPresented,
                                           std::move(activation->fallbackCandidates), interaction,
                                           std::move(activation->completion));
    co_await std::move(running);
}

void WindowSwitcherSelectionCoordinator::performWindowAction(WindowAction action) {
    awaitsInitialHoldNavigation_ = false;
    const std::optional<std::int64_t> row = host_ ? selectedOrFirstRow() : std::nullopt;
    if (!row) return;
    host_->selectRowAndScrollToVisible(*row);
    // Copied before the question, whose event loop may let the results change while it is open.
    const WindowItem item = resultsModel_->results()[static_cast<std::size_t>(*row)].item;
    const std::weak_ptr<WindowSwitcherSelectionCoordinator*> lifetime = lifetime_;
    // Held separately so that the presenter survives the question even if the coordinator does
    // not.
    const std::shared_ptr<AlertPresenter> alerts = collaborators_.alerts;
    // The question runs a nested event loop: the coordinator may be gone when it returns.
    if (WindowActionConfirmationAlert::cancellationIfDenied(action, item, *alerts)) return;
    WindowSwitcherSelectionCoordinator* self = alive(lifetime);
    if (!self || !self->collaborators_.executor) return;
    spawn(*self->collaborators_.executor, runWindowAction(lifetime, action, item), {std::nullopt, "switcher window action"});
}

void WindowSwitcherSelectionCoordinator::performWindowActionFromMenu(const QVariant& representedObject) {
    // The menu carries the action as its raw text. Another type of value, or text that names no
    // action, is ignored silently.
    if (representedObject.typeId() != QMetaType::QString) return;
    if (const auto action = window_action::fromRawValue(representedObject.toString().toStdString()))
        performWindowAction(*action);
}

Task<void> WindowSwitcherSelectionCoordinator::runWindowAction(Lifetime lifetime, WindowAction action, WindowItem item) {
    // The task may start after the coordinator has gone, and then no action is performed.
    WindowSwitcherSelectionCoordinator* self = alive(lifetime);
    if (!self || !self->collaborators_.registryService) co_return;
    // Keeps the registry alive until the action has finished, whatever happens to the coordinator
    // meanwhile.
    const std::shared_ptr<WindowListRegistry> registry = self->collaborators_.registryService;
    Task<WindowActionResult> performing = registry->performWindowAction(action, std::move(item));
    const auto result = co_await std::move(performing);
    // The pointer from before the wait may dangle by now, so it is fetched again. If the
    // coordinator has gone, the action has still run, but its result is neither shown nor followed
    // by a refresh.
    self = alive(lifetime);
    if (!self) co_return;
    if (result.success) {
        self->refresh();
        co_return;
    }
    // The alert may run its own event loop, so the presenter is held here and the coordinator is
    // not used afterwards.
    const std::shared_ptr<AlertPresenter> alerts = self->collaborators_.alerts;
    WindowListErrorAlert::show(result.message, windowActionFailureTitle, *alerts);
}

}  // namespace vindrel
