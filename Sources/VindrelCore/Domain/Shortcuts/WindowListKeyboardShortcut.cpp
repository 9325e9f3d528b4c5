/*
 * Translates a key press in a window list into one action by asking the specialised shortcut
 * matchers in turn; the first match wins. Command splits the work: with it held, only numbered
 * rows and window actions are considered, without it only navigation and activation.
 */
#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardShortcut.hpp"

#include "VindrelCore/Domain/Shortcuts/WindowListActivationShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListNavigationShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowNumberShortcut.hpp"

namespace vindrel::WindowListKeyboardShortcut {

std::optional<WindowListKeyboardAction> action(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                               bool optionPressed, bool shiftPressed) {
    using namespace window_list_keyboard;
    if (commandPressed) {
        // Command-digit and Command-Option-digit both pick a numbered row.
        if (auto index = WindowNumberShortcut::shortcutIndex(keyCode, commandPressed, controlPressed, optionPressed,
                                                             shiftPressed))
            return ActivateNumberedItem{*index};
        // Reached when the number matcher declines, for instance for Command-Shift-3, which it
        // rejects because of Shift.
        if (auto windowAction =
                WindowActionShortcut::action(keyCode, commandPressed, controlPressed, optionPressed, shiftPressed))
            return PerformWindowAction{*windowAction};
        // Ends the Command branch, so an unknown Command combination yields no action and never
        // falls through to navigation.
        return std::nullopt;
    }
    // A plain Down arrow matches here, while Return is declined and goes on to the activation
    // test.
    if (auto navigation =
            WindowListNavigationShortcut::action(keyCode, commandPressed, controlPressed, optionPressed, shiftPressed))
        return NavigateSelection{*navigation};
    if (WindowListActivationShortcut::shouldActivateSelection(keyCode, commandPressed, controlPressed, optionPressed,
                                                              shiftPressed))
        return ActivateSelection{};
    return std::nullopt;
}

}  // namespace vindrel::WindowListKeyboardShortcut
