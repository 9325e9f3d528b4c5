#pragma once

#include <QtCore/QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "VindrelApp/Panels/WindowSwitcher/SearchCommandField.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherState.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelApp/Support/Pasteboard.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardAction.hpp"

class QKeyEvent;

namespace vindrel {

class AppSettingsRepository;

// What a key press, a modifier change or a field command means while the switcher panel has the keyboard. It
// owns no view and no results: it reads the shared mode, edits the query through the search field's rules
// (typing, pasting and deleting behave the same on every path), moves the focus between the field and the
// list, and reports everything else through its actions. Until the switcher's view is built it has no views
// and no actions, and consumes nothing. Main thread.
class WindowSwitcherInputCoordinator {
public:
    struct Actions {
        std::function<void()> closePanel;
        std::function<void()> cancel;
        std::function<void()> refresh;
        std::function<void(const WindowListKeyboardAction&)> performListAction;
        std::function<void()> updateResults;
        // Commits a hold release; true when handled.
        std::function<bool()> completeHoldRelease;
    };

    // `pasteboard` none: the application's clipboard.
    explicit WindowSwitcherInputCoordinator(std::shared_ptr<const AppSettingsRepository> settingsRepository,
                                            std::shared_ptr<Pasteboard> pasteboard = {},
                                            XKeyCodeLookup keyCodeLookup = {});

    // Given once the view is built: the views (held weakly), the shared state and the actions.
    void attach(SearchCommandField* searchField, WindowResultTableView* tableView,
                std::shared_ptr<WindowSwitcherState> state, Actions actions);

    // True when consumed.
    bool handleKeyDown(const QKeyEvent& event);
    bool focusSearch(const QKeyEvent& event);
    bool selectSearchText(const QKeyEvent& event);
    bool refreshWindowList(const QKeyEvent& event);
    bool pasteSearchText(const QKeyEvent& event);
    bool deleteSearchText(const QKeyEvent& event);
    bool beginSearch(const QKeyEvent& event);
    // A modifier change under a hold: true when the hold shortcut's modifiers are no longer all held.
    bool holdShortcutReleased(const QKeyEvent& event) const;

    // The field in search mode (its whole text selected), else the list.
    void focusSearch();
    // Empties the query when Escape would clear it, and searches again.
    void clearSearch();
    // Pastes over the field's selection; true when consumed.
    bool pasteSearchTextIntoField(PasteboardSource source = PasteboardSource::clipboard);
    // A command the field would perform; true when the switcher took it instead.
    bool handleFieldCommand(SearchFieldCommand command);

    const std::optional<Actions>& actions() const { return actions_; }
    const std::shared_ptr<WindowSwitcherState>& state() const { return state_; }

private:
    // The field with the caret at a UTF-16 offset, when it is enabled; else the list.
    void focusSearch(std::int64_t caretLocation);
    bool editableInSearch() const;
    void replaceText(const std::string& text, std::int64_t caretLocation);

    std::shared_ptr<const AppSettingsRepository> settingsRepository_;
    std::shared_ptr<Pasteboard> pasteboard_;
    XKeyCodeLookup keyCodeLookup_;
    QPointer<SearchCommandField> searchField_;
    QPointer<WindowResultTableView> tableView_;
    std::shared_ptr<WindowSwitcherState> state_ = std::make_shared<WindowSwitcherState>();
    std::optional<Actions> actions_;
};

}  // namespace vindrel
