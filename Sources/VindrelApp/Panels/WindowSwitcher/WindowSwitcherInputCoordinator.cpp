/*
 * Turns key events and field commands into query edits, focus moves and calls to the attached
 * actions. handleKeyDown offers an event to its handlers in a fixed order and stops at the first
 * that consumes it; each handler translates the event again itself, so it can also be called
 * alone. Typing, deleting and pasting end in replaceText, which sets the text, places the caret
 * and then asks for new results. attach supplies the views, state and actions; before it, the
 * coordinator works on a default state of its own.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherInputCoordinator.hpp"

#include <QtGui/QKeyEvent>
#include <utility>

#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelCore/Domain/History/RecentHoldRelease.hpp"
#include "VindrelCore/Domain/Search/SearchFieldEscape.hpp"
#include "VindrelCore/Domain/Search/SearchFieldTextInput.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardShortcut.hpp"

namespace vindrel {
namespace {

// An exact match: with Shift also held, Command+V is not command-only and the handlers below let
// it pass.
bool isCommandOnly(const TranslatedKeyPress& key) { return key.command && !key.control && !key.option && !key.shift; }

std::string fieldText(const SearchCommandField& field) { return field.text().toStdString(); }

// Caret positions count UTF-16 units, not UTF-8 bytes: "é" is two bytes but one unit, and most
// emoji are four bytes but two units.
std::int64_t utf16Length(const std::string& text) { return QString::fromStdString(text).size(); }

// The modifiers as they stand once a modifier key's press or release took effect: X reports the state from
// before the event.
TranslatedKeyPress modifiersAfter(const QKeyEvent& event, TranslatedKeyPress key) {
    // An event of any type other than a press counts as the key going up.
    const bool down = event.type() == QEvent::KeyPress;
    switch (event.key()) {
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: key.command = down; break;
        case Qt::Key_Control: key.control = down; break;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: key.option = down; break;
        case Qt::Key_Shift: key.shift = down; break;
        default: break;
    }
    return key;
}

}  // namespace

// A null pasteboard is replaced here, so the paste methods use it untested. The settings
// repository may stay null; holdShortcutReleased then reads the defaults.
WindowSwitcherInputCoordinator::WindowSwitcherInputCoordinator(
    std::shared_ptr<const AppSettingsRepository> settingsRepository, std::shared_ptr<Pasteboard> pasteboard,
    XKeyCodeLookup keyCodeLookup)
    : settingsRepository_(std::move(settingsRepository)),
      pasteboard_(pasteboard ? std::move(pasteboard) : std::make_shared<ApplicationPasteboard>()),
      keyCodeLookup_(std::move(keyCodeLookup)) {}

// The state must not be null, as the handlers read its mode untested. Single actions may be left
// empty: each is tested before it is called, and the key still counts as consumed.
void WindowSwitcherInputCoordinator::attach(SearchCommandField* searchField, WindowResultTableView* tableView,
                                            std::shared_ptr<WindowSwitcherState> state, Actions actions) {
    searchField_ = searchField;
    tableView_ = tableView;
    state_ = std::move(state);
    actions_ = std::move(actions);
}

bool WindowSwitcherInputCoordinator::handleKeyDown(const QKeyEvent& event) {
    if (!actions_) return false;
    const TranslatedKeyPress key = KeyEventTranslation::translate(event, keyCodeLookup_);
    // Tested before everything else and in every mode, so no list shortcut or query edit can take
    // the close key.
    if (switcherPanelCloseShortcutMatches(key)) {
        if (actions_->closePanel) actions_->closePanel();
        return true;
    }
    // These come before the list shortcuts, so the list never sees Command+L, F or A during a
    // search, nor Command+R in any mode.
    if (focusSearch(event) || selectSearchText(event) || refreshWindowList(event)) return true;
    if (key.keyCode) {
        if (const auto action =
                WindowListKeyboardShortcut::action(*key.keyCode, key.command, key.control, key.option, key.shift)) {
            if (actions_->performListAction) actions_->performListAction(*action);
            return true;
        }
    }
    // Cancel comes after the list shortcuts: a key that matches both performs the list action.
    if (switcherPanelCancelShortcutMatches(key)) {
        if (actions_->cancel) actions_->cancel();
        return true;
    }
    // Editing comes last, so a key that is a shortcut is not also typed into the query. Outside
    // search mode all three decline.
    return pasteSearchText(event) || deleteSearchText(event) || beginSearch(event);
}

bool WindowSwitcherInputCoordinator::focusSearch(const QKeyEvent& event) {
    if (!state_->mode.isSearch()) return false;
    const TranslatedKeyPress key = KeyEventTranslation::translate(event, keyCodeLookup_);
    // A key without a code compares unequal to both letters and is left alone.
    if (!isCommandOnly(key) || (key.keyCode != VirtualKeyCode::l && key.keyCode != VirtualKeyCode::f)) return false;
    focusSearch();
    return true;
}

bool WindowSwitcherInputCoordinator::selectSearchText(const QKeyEvent& event) {
    if (!state_->mode.isSearch()) return false;
    const TranslatedKeyPress key = KeyEventTranslation::translate(event, keyCodeLookup_);
    if (!isCommandOnly(key) || key.keyCode != VirtualKeyCode::a) return false;
    // Focusing the field already selects its whole text, so this does the same as Command+L.
    focusSearch();
    return true;
}

// There is no test of the mode: recent lists refresh with the same key.
bool WindowSwitcherInputCoordinator::refreshWindowList(const QKeyEvent& event) {
    const TranslatedKeyPress key = KeyEventTranslation::translate(event, keyCodeLookup_);
    if (!isCommandOnly(key) || key.keyCode != VirtualKeyCode::r) return false;
    if (actions_ && actions_->refresh) actions_->refresh();
    return true;
}

// The field pointer turns null when the view is destroyed. Callers use the field untested once
// this returns true.
bool WindowSwitcherInputCoordinator::editableInSearch() const {
    return searchField_ && state_->mode.isSearch() && searchField_->isEnabled();
}

// The field must exist. The text is set before the caret, because the offset counts in the new
// text.
void WindowSwitcherInputCoordinator::replaceText(const std::string& text, std::int64_t caretLocation) {
    searchField_->setText(QString::fromStdString(text));
    focusSearch(caretLocation);
    // Setting the text is no edit of the user's: the results follow here, once.
    if (actions_ && actions_->updateResults) actions_->updateResults();
}

bool WindowSwitcherInputCoordinator::pasteSearchText(const QKeyEvent& event) {
    if (!editableInSearch()) return false;
    const TranslatedKeyPress key = KeyEventTranslation::translate(event, keyCodeLookup_);
    if (!isCommandOnly(key) || key.keyCode != VirtualKeyCode::v) return false;
    const std::optional<std::string> pasted =
        SearchFieldTextInput::pastedText(pasteboard_->plainText(PasteboardSource::clipboard));
    // Nothing to paste still consumes the key; the query and results stay as they are.
    if (!pasted) return true;
    // Neither caret nor selection is passed on here, unlike in pasteSearchTextIntoField.
    const std::string text = SearchFieldTextInput::textByAppendingPastedText(*pasted, fieldText(*searchField_));
    replaceText(text, utf16Length(text));
    return true;
}

bool WindowSwitcherInputCoordinator::deleteSearchText(const QKeyEvent& event) {
    if (!editableInSearch()) return false;
    const TranslatedKeyPress key = KeyEventTranslation::translate(event, keyCodeLookup_);
    // Option is left out of this test because it chooses deletion by word below.
    if (key.keyCode != VirtualKeyCode::deleteBackward || key.command || key.control || key.shift) return false;
    const std::string current = fieldText(*searchField_);
    const std::string text = SearchFieldTextInput::textByDeleting(
        key.option ? SearchFieldTextDeletionAction::wordBackward : SearchFieldTextDeletionAction::characterBackward,
        current);
    // When nothing was deleted the key is not consumed and no new search runs.
    if (text == current) return false;
    replaceText(text, utf16Length(text));
    return true;
}

bool WindowSwitcherInputCoordinator::beginSearch(const QKeyEvent& event) {
    if (!editableInSearch()) return false;
    const TranslatedKeyPress key = KeyEventTranslation::translate(event, keyCodeLookup_);
    const std::string current = fieldText(*searchField_);
    const QString characters = event.text();
    // An event without text is passed as none, not as an empty string. Shift is not passed.
    const std::optional<std::string> typed = SearchFieldTextInput::typedText(
        characters.isEmpty() ? std::nullopt : std::optional(characters.toStdString()), current, key.command,
        key.control, key.option);
    if (!typed) return false;
    // If "c" is accepted for the query "ab", the field gets "abc" with the caret at 3, wherever it
    // stood before.
    const std::string text = current + *typed;
    replaceText(text, utf16Length(text));
    return true;
}

bool WindowSwitcherInputCoordinator::holdShortcutReleased(const QKeyEvent& event) const {
    if (!state_->mode.isRecentHold()) return false;
    const std::optional<RecentPanelScope> scope = state_->mode.recentScope();
    const bool allWindows = scope && std::holds_alternative<RecentPanelScope::AllWindows>(scope->value);
    const AppSettings& settings = settingsRepository_ ? settingsRepository_->current() : AppSettings::defaults();
    const AppSettings& defaults = AppSettings::defaults();
    const std::string& shortcut = allWindows ? settings.switcherHotkeyDescription : settings.switcherReverseHotkeyDescription;
    const std::string& fallback =
        allWindows ? defaults.switcherHotkeyDescription : defaults.switcherReverseHotkeyDescription;
    // Releasing Super arrives with command still set; cleared first, it counts as released on this
    // very event rather than on a later one.
    const TranslatedKeyPress key = modifiersAfter(event, KeyEventTranslation::translate(event, keyCodeLookup_));
    return RecentHoldRelease::shouldTriggerRelease(shortcut, fallback, key.command, key.control, key.option, key.shift);
}

void WindowSwitcherInputCoordinator::focusSearch() {
    if (!searchField_ || !tableView_) return;
    if (state_->mode.isSearch() && searchField_->isEnabled()) {
        searchField_->setFocus(Qt::OtherFocusReason);
        // With everything selected, the next typed character replaces the old query.
        searchField_->selectAll();
        return;
    }
    tableView_->setFocus(Qt::OtherFocusReason);
}

// Unlike the overload above, this does not test the mode; the callers of replaceText have done so.
void WindowSwitcherInputCoordinator::focusSearch(std::int64_t caretLocation) {
    if (!searchField_ || !tableView_) return;
    if (searchField_->isEnabled()) {
        searchField_->setFocus(Qt::OtherFocusReason);
        searchField_->deselect();
        searchField_->setCursorPosition(static_cast<int>(caretLocation));
        return;
    }
    tableView_->setFocus(Qt::OtherFocusReason);
}

void WindowSwitcherInputCoordinator::clearSearch() {
    if (!searchField_) return;
    if (SearchFieldEscape::action(fieldText(*searchField_)) != SearchFieldEscapeAction::clearText) return;
    searchField_->setText(QString());
    focusSearch();
    // Setting the text does not search by itself, so the results are asked for here.
    if (actions_ && actions_->updateResults) actions_->updateResults();
}

bool WindowSwitcherInputCoordinator::pasteSearchTextIntoField(PasteboardSource source) {
    if (!searchField_) return false;
    if (!state_->mode.isSearch() || !searchField_->isEnabled()) return false;
    const std::optional<std::string> pasted = SearchFieldTextInput::pastedText(pasteboard_->plainText(source));
    if (!pasted) return true;
    // Without a selection the range is empty at the caret. In "abcd", a caret at 2 gives {2, 0},
    // an insertion, while "bc" selected gives {1, 2}.
    const int start = searchField_->hasSelectedText() ? searchField_->selectionStart() : searchField_->cursorPosition();
    const int length = searchField_->hasSelectedText() ? searchField_->selectionLength() : 0;
    const SearchFieldTextReplacement replacement =
        SearchFieldTextInput::textByReplacingSelection(fieldText(*searchField_), TextRange{start, length}, *pasted);
    replaceText(replacement.text, replacement.caretLocation);
    return true;
}

bool WindowSwitcherInputCoordinator::handleFieldCommand(SearchFieldCommand command) {
    if (!actions_) return false;
    namespace nav = window_list_navigation;
    // Returns true even without an action, so the field does not perform the command itself.
    const auto perform = [this](const WindowListKeyboardAction& action) {
        if (actions_->performListAction) actions_->performListAction(action);
        return true;
    };
    const auto navigate = [&perform](WindowListNavigationAction action) {
        return perform(window_list_keyboard::NavigateSelection{action});
    };
    switch (command) {
        case SearchFieldCommand::moveUp: return navigate(nav::Move{-1});
        case SearchFieldCommand::moveDown: return navigate(nav::Move{1});
        case SearchFieldCommand::pageUp: return navigate(nav::Page{-1});
        case SearchFieldCommand::pageDown: return navigate(nav::Page{1});
        case SearchFieldCommand::moveToBeginningOfDocument: return navigate(nav::First{});
        case SearchFieldCommand::moveToEndOfDocument: return navigate(nav::Last{});
        // Tab and Backtab step through the list like the arrow keys, so they do not move the focus
        // out of the field.
        case SearchFieldCommand::insertTab: return navigate(nav::Move{1});
        case SearchFieldCommand::insertBacktab: return navigate(nav::Move{-1});
        case SearchFieldCommand::insertNewline:
        case SearchFieldCommand::insertNewlineIgnoringFieldEditor:
            return perform(window_list_keyboard::ActivateSelection{});
        case SearchFieldCommand::cancelOperation:
            if (actions_->cancel) actions_->cancel();
            return true;
    }
    // Reached only by a value that no case above names.
    return false;
}

}  // namespace vindrel
