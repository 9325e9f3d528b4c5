/*
 * Decides which switcher callback a translated key press triggers and whether the press counts as
 * consumed. The search field's steps run in a fixed order and the first that consumes the key ends
 * the search, so moving a step changes which callback wins. No state is kept between presses.
 */
#include "VindrelApp/Panels/WindowSwitcher/SwitcherKeyRouting.hpp"

#include <type_traits>
#include <variant>

#include "VindrelCore/Domain/Shortcuts/PanelCancelShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/PanelCloseShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardShortcut.hpp"

namespace vindrel {

namespace {

// Shift must be up as well, so Super-Shift-V does not count as Super-V.
bool isCommandOnly(const TranslatedKeyPress& key) { return key.command && !key.control && !key.option && !key.shift; }

bool isCommandOnlyKey(const TranslatedKeyPress& key, std::int64_t keyCode) {
    // An absent key code compares unequal to any number, so no separate check is needed.
    return key.keyCode == keyCode && isCommandOnly(key);
}

}  // namespace

bool switcherPanelCloseShortcutMatches(const TranslatedKeyPress& key) {
    // The presence test comes first because the key code is dereferenced right after it.
    return key.keyCode && PanelCloseShortcut::shouldClose(*key.keyCode, key.command, key.control, key.option, key.shift);
}

bool switcherPanelCancelShortcutMatches(const TranslatedKeyPress& key) {
    return key.keyCode && PanelCancelShortcut::shouldCancel(*key.keyCode, key.command, key.control, key.option, key.shift);
}

namespace SwitcherKeyRouting {

bool performWindowListKeyboardAction(const TranslatedKeyPress& key, const WindowListKeyCallbacks& callbacks) {
    if (!key.keyCode) return false;
    const std::optional<WindowListKeyboardAction> action =
        WindowListKeyboardShortcut::action(*key.keyCode, key.command, key.control, key.option, key.shift);
    if (!action) return false;
    std::visit(
        [&callbacks](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, window_list_keyboard::ActivateNumberedItem>) {
                if (callbacks.activateNumberedResult) callbacks.activateNumberedResult(value.shortcutIndex);
            } else if constexpr (std::is_same_v<Case, window_list_keyboard::PerformWindowAction>) {
                if (callbacks.performWindowAction) callbacks.performWindowAction(value.action);
            } else if constexpr (std::is_same_v<Case, window_list_keyboard::NavigateSelection>) {
                if (callbacks.navigateSelection) callbacks.navigateSelection(value.navigation);
            } else {
                // Every case not named above ends up here, so a new kind of action would activate
                // the selection until it gets its own branch.
                if (callbacks.activateSelection) callbacks.activateSelection();
            }
        },
        *action);
    return true;
}

bool searchFieldKeyDown(const TranslatedKeyPress& key, const SearchFieldKeyCallbacks& callbacks) {
    // Without a callback the close shortcut is not consumed and falls to the later steps, unlike
    // the focus and refresh keys below, which are swallowed either way.
    if (switcherPanelCloseShortcutMatches(key) && callbacks.closePanel) {
        callbacks.closePanel();
        return true;
    }
    if (isCommandOnlyKey(key, VirtualKeyCode::l) || isCommandOnlyKey(key, VirtualKeyCode::f)) {
        if (callbacks.focusSearch) callbacks.focusSearch();
        return true;
    }
    // Paste is consumed only when the callback says so; a refusal lets the press continue through
    // the remaining steps and possibly back to the caller.
    if (isCommandOnlyKey(key, VirtualKeyCode::v) && callbacks.pasteSearchText && callbacks.pasteSearchText()) {
        return true;
    }
    if (isCommandOnlyKey(key, VirtualKeyCode::r)) {
        if (callbacks.refreshWindowList) callbacks.refreshWindowList();
        return true;
    }
    if (performWindowListKeyboardAction(key, callbacks)) return true;
    // Cancelling is tried after the list keys here, whereas resultTableKeyDown tries it before
    // them. It is consumed even when performEscape is unset.
    if (switcherPanelCancelShortcutMatches(key)) {
        if (callbacks.performEscape) callbacks.performEscape();
        return true;
    }
    return false;
}

bool performKeyEquivalent(const TranslatedKeyPress& key, const std::function<void()>& closePanel) {
    // True means that closePanel was really called, so an unset callback leaves the key to others.
    if (!switcherPanelCloseShortcutMatches(key) || !closePanel) return false;
    closePanel();
    return true;
}

}  // namespace SwitcherKeyRouting

}  // namespace vindrel
