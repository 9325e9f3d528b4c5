#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSelectionCoordinator.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "VindrelCore/Domain/Models/CircularSelection.hpp"
#include "VindrelCore/Domain/Search/SearchResultSelection.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

bool lists(const std::vector<SearchResult>& results, const WindowIdentity& identity) {
    return std::any_of(results.begin(), results.end(),
                       [&](const SearchResult& result) { return result.item.identity.matchesSelection(identity); });
}

std::int64_t windowNumberOrNone(const WindowItem& item) { return item.identity.windowNumber.value_or(-1); }

}  // namespace

WindowSwitcherSelectionCoordinator::WindowSwitcherSelectionCoordinator(
    std::shared_ptr<WindowSwitcherResultsModel> resultsModel)
    : resultsModel_(std::move(resultsModel)) {}

const Logger& WindowSwitcherSelectionCoordinator::holdLogger() {
    static const Logger logger("SwitcherHold");
    return logger;
}

void WindowSwitcherSelectionCoordinator::beginSession(const std::optional<WindowIdentity>& anchor) {
    sessionAnchor_ = anchor;
    navigationDirection_ = 1;
    awaitsInitialHoldNavigation_ = true;
}

std::optional<std::int64_t> WindowSwitcherSelectionCoordinator::currentRow() const {
    if (!host_) return std::nullopt;
    const std::int64_t row = host_->selectedRow();
    if (row < 0) return std::nullopt;
    return row;
}

std::int64_t WindowSwitcherSelectionCoordinator::pageNavigationStep(double visibleHeight, double rowHeight,
                                                                    std::int64_t rowCount) {
    if (!std::isfinite(rowHeight) || rowHeight <= 0) return 1;
    const double quotient = visibleHeight / rowHeight;
    if (std::isnan(quotient)) return 1;
    // Clamped while still a double, so the conversion below is always defined.
    const double rows = std::clamp(quotient, 1.0, rowCount > 1 ? static_cast<double>(rowCount) : 1.0);
    const auto step = static_cast<std::int64_t>(rows);
    return step < 2 ? 1 : step;
}

void WindowSwitcherSelectionCoordinator::navigateSelection(const WindowListNavigationAction& action,
                                                           std::optional<std::int64_t> fromRow) {
    namespace nav = window_list_navigation;
    if (std::holds_alternative<nav::First>(action)) {
        navigationDirection_ = -1;
    } else if (std::holds_alternative<nav::Last>(action)) {
        navigationDirection_ = 1;
    } else {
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

void WindowSwitcherSelectionCoordinator::navigateSelection(const WindowListNavigationAction& action) {
    awaitsInitialHoldNavigation_ = false;
    navigateSelection(action, currentRow());
}

void WindowSwitcherSelectionCoordinator::moveSelection(std::int64_t delta) {
    std::optional<std::int64_t> fromRow;
    if (state_->mode.isRecentHold() && awaitsInitialHoldNavigation_) {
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
    navigateSelection(window_list_navigation::Move{delta}, fromRow);
    logMove(delta);
}

void WindowSwitcherSelectionCoordinator::logMove(std::int64_t delta) const {
    if (!state_->mode.isRecentHold() || !host_) return;
    const auto& results = resultsModel_->results();
    const std::int64_t row = host_->selectedRow();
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
    if (!state_->mode.isRecentHold() || !preserving) return standard;
    if (lists(results, *preserving)) return standard;

    // The selected window has gone: take its nearest previous neighbour, in the direction of travel,
    // that is still listed.
    const auto previous = std::find_if(previousResults.begin(), previousResults.end(), [&](const SearchResult& result) {
        return result.item.identity.matchesSelection(*preserving);
    });
    if (previous == previousResults.end() || previousResults.size() == 1) return standard;
    const auto count = static_cast<std::int64_t>(previousResults.size());
    const std::int64_t position = previous - previousResults.begin();
    for (std::int64_t step = 1; step < count; ++step) {
        const std::optional<std::int64_t> neighbour =
            CircularSelection::movedIndex(position, count, step * navigationDirection_);
        if (!neighbour) break;
        const WindowIdentity& identity = previousResults[static_cast<std::size_t>(*neighbour)].item.identity;
        for (std::size_t row = 0; row < results.size(); ++row)
            if (results[row].item.identity.matchesSelection(identity)) return static_cast<std::int64_t>(row);
    }
    return standard;
}

}  // namespace vindrel
