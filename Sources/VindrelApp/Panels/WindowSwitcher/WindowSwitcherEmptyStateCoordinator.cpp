/*
 * Decides what the switcher shows in place of an empty list. Each update turns the mode into a
 * context, takes the window counts from the results model and lets the resolver choose the texts
 * and an optional action, then pairs that action with a handler and hands everything to the view.
 * The view and the results model are held by reference and must outlive this object.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherEmptyStateCoordinator.hpp"

#include <QtWidgets/QPushButton>
#include <variant>

#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Presentation/SupportSummary.hpp"
#include "VindrelCore/Presentation/WindowListEmptyStateViewPresentation.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

WindowSwitcherEmptyStateCoordinator::WindowSwitcherEmptyStateCoordinator(WindowListEmptyStateView& view,
                                                                         const WindowSwitcherResultsModel& resultsModel,
                                                                         Dependencies dependencies)
    : view_(view), resultsModel_(resultsModel), dependencies_(std::move(dependencies)) {
    // Guarantees a presenter, which openAccessibilitySettings dereferences without a check.
    if (!dependencies_.alerts) dependencies_.alerts = std::make_shared<MessageBoxAlertPresenter>();
}

// A mode without a recent scope is a search. Of the recent scopes, only the two tied to the
// current application get a context of their own; any other falls through to the general recent
// one.
WindowListEmptyStateContext WindowSwitcherEmptyStateCoordinator::context(const WindowSwitcherMode& mode) {
    const std::optional<RecentPanelScope> scope = mode.recentScope();
    if (!scope) return WindowListEmptyStateContext::search();
    if (const auto* application = std::get_if<RecentPanelScope::FrontmostApplication>(&scope->value))
        return WindowListEmptyStateContext::currentApplication(application->applicationName);
    if (std::holds_alternative<RecentPanelScope::CurrentApplicationUnavailable>(scope->value))
        return WindowListEmptyStateContext::currentApplicationUnavailable();
    return WindowListEmptyStateContext::recent();
}

void WindowSwitcherEmptyStateCoordinator::update(const WindowSwitcherMode& mode, const std::string& query,
                                                 const std::optional<RecentPanelScope>& recentScope, Handler clearQuery,
                                                 Handler showRecentWindows, Handler retryWindowEngine,
                                                 Handler copySupportSummary) {
    if (!resultsModel_.results().empty()) {
        view_.hide();
        return;
    }
    // A query of spaces alone becomes empty, so the resolver sees it as no query.
    const std::string trimmed = text::trimmedWhitespaceAndNewlines(query);
    const WindowListEmptyStateContext listContext = context(mode);
    const WindowIndexSnapshot& snapshot = resultsModel_.snapshot();
    const auto total = static_cast<std::int64_t>(snapshot.windows.size());
    // Counted in the scope passed in, while the total covers the whole snapshot: 12 indexed
    // windows with 3 in the scope give 12 and 3.
    const auto scoped = static_cast<std::int64_t>(resultsModel_.items(recentScope).size());
    const std::int64_t otherDesktops = resultsModel_.otherDesktopItemCount(recentScope);
    const WindowListEmptyStateContent content = WindowListEmptyStateResolver::content(
        listContext, trimmed, total, scoped, otherDesktops, std::nullopt, snapshot.accessibilityTrusted,
        snapshot.windowEngineStatus, dependencies_.host);
    auto [primaryTitle, primaryHandler] =
        emptyStateAction(content.action, listContext, std::move(clearQuery), std::move(showRecentWindows),
                         std::move(retryWindowEngine));
    std::optional<std::string> secondaryTitle;
    Handler secondaryHandler;
    if (content.action == WindowListEmptyStateAction::retryWindowEngine) {
        secondaryTitle = SupportSummary::copyActionTitle;
        secondaryHandler = std::move(copySupportSummary);
    }

    // Built before the primary handler is moved into the view, since it tests that handler: a
    // title whose handler is empty is withheld, so the view is not offered a button that would do
    // nothing.
    const WindowListEmptyStateViewPresentation presentation = WindowListEmptyStateViewPresentation::current(
        content.title, content.detail, primaryHandler ? primaryTitle : std::nullopt);
    view_.present(content.symbolName, presentation, std::move(primaryHandler), secondaryTitle,
                  std::move(secondaryHandler));
    view_.show();
    view_.raise();
}

// Pairs the resolver's action with a title and a handler. The handlers come by value, so the
// chosen one is moved out and the others end with the call. An empty pair means text without a
// button.
std::pair<std::optional<std::string>, WindowSwitcherEmptyStateCoordinator::Handler>
WindowSwitcherEmptyStateCoordinator::emptyStateAction(std::optional<WindowListEmptyStateAction> action,
                                                      const WindowListEmptyStateContext& context, Handler clearQuery,
                                                      Handler showRecentWindows, Handler retryWindowEngine) const {
    if (!action) return {std::nullopt, {}};
    const std::optional<std::string> title = WindowListEmptyStateResolver::actionTitle(action, context);
    switch (*action) {
        case WindowListEmptyStateAction::clearQuery: return {title, std::move(clearQuery)};
        // The host's window access decides the final title, with the resolver's title as input.
        // The handler keeps a bare pointer to this object, so the coordinator has to live as long
        // as the view can call it.
        case WindowListEmptyStateAction::openAccessibilitySettings:
            return {WindowAccessAction::title(dependencies_.host.windowAccess, title.value_or(std::string())),
                    [this] { openAccessibilitySettings(); }};
        case WindowListEmptyStateAction::showAllDisplays: return {std::nullopt, {}};
        case WindowListEmptyStateAction::showRecentWindows: return {title, std::move(showRecentWindows)};
        case WindowListEmptyStateAction::retryWindowEngine: return {title, std::move(retryWindowEngine)};
    }
    return {std::nullopt, {}};
}

void WindowSwitcherEmptyStateCoordinator::openAccessibilitySettings() const {
    // The presenter is held for the alert's length: the alert runs a loop of its own.
    const std::shared_ptr<AlertPresenter> alerts = dependencies_.alerts;
    // Takes the same windowAccess value that chose the button's title, so label and effect go
    // together.
    dependencies_.accessAction.perform(dependencies_.host.windowAccess, *alerts);
}

}  // namespace vindrel
