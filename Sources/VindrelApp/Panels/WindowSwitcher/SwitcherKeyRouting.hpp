#pragma once

#include <cstdint>
#include <functional>

#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListNavigationAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"

// The fixed order in which the switcher's result table and search field try their callbacks for a key press.
// The views only translate the key and forward; what each callback does is the switcher's business.
namespace vindrel {

// Super-W alone.
bool switcherPanelCloseShortcutMatches(const TranslatedKeyPress& key);
// Escape whatever the modifiers, or Super-period alone.
bool switcherPanelCancelShortcutMatches(const TranslatedKeyPress& key);

// The list keys both views share (moving, activating, numbered results, window actions).
struct WindowListKeyCallbacks {
    std::function<void(WindowListNavigationAction)> navigateSelection;
    std::function<void()> activateSelection;
    std::function<void(WindowAction)> performWindowAction;
    // The result's number from 0 (Super-1 is 0).
    std::function<void(std::int64_t)> activateNumberedResult;
};

// The table's callbacks; those that take the key event answer whether they consumed it.
template <class KeyEvent>
struct ResultTableKeyCallbacks : WindowListKeyCallbacks {
    std::function<bool(const KeyEvent&)> focusSearch;
    std::function<bool(const KeyEvent&)> selectSearchText;
    std::function<bool(const KeyEvent&)> refreshWindowList;
    std::function<bool(const KeyEvent&)> pasteSearchText;
    std::function<void()> performEscape;
    std::function<void()> closePanel;
    std::function<bool(const KeyEvent&)> deleteSearchText;
    std::function<bool(const KeyEvent&)> beginSearch;
};

// The field has matched the key itself, so its callbacks take no event.
struct SearchFieldKeyCallbacks : WindowListKeyCallbacks {
    // True: consumed.
    std::function<bool()> pasteSearchText;
    std::function<void()> focusSearch;
    std::function<void()> refreshWindowList;
    std::function<void()> performEscape;
    std::function<void()> closePanel;
};

namespace SwitcherKeyRouting {

// A list key calls its callback when installed and is consumed either way; false for any other key.
bool performWindowListKeyboardAction(const TranslatedKeyPress& key, const WindowListKeyCallbacks& callbacks);

// The table: true when a step consumed the key; false leaves it to the list view's own handling.
template <class KeyEvent>
bool resultTableKeyDown(const TranslatedKeyPress& key, const KeyEvent& event,
                        const ResultTableKeyCallbacks<KeyEvent>& callbacks) {
    if (switcherPanelCloseShortcutMatches(key) && callbacks.closePanel) {
        callbacks.closePanel();
        return true;
    }
    if (switcherPanelCancelShortcutMatches(key) && callbacks.performEscape) {
        callbacks.performEscape();
        return true;
    }
    for (const auto* step : {&callbacks.focusSearch, &callbacks.selectSearchText, &callbacks.refreshWindowList}) {
        if (*step && (*step)(event)) return true;
    }
    if (performWindowListKeyboardAction(key, callbacks)) return true;
    for (const auto* step : {&callbacks.pasteSearchText, &callbacks.deleteSearchText, &callbacks.beginSearch}) {
        if (*step && (*step)(event)) return true;
    }
    return false;
}

// The field: true when a step consumed the key; false leaves it to the line edit's text editing.
bool searchFieldKeyDown(const TranslatedKeyPress& key, const SearchFieldKeyCallbacks& callbacks);

// Key equivalents of both views: the close shortcut when its callback is installed.
bool performKeyEquivalent(const TranslatedKeyPress& key, const std::function<void()>& closePanel);

}  // namespace SwitcherKeyRouting

}  // namespace vindrel
