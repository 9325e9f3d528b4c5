/*
 * Gives each window action its menu title and key, and turns a key press with its modifiers back
 * into an action. The two directions are separate switches, so a changed key has to be edited in
 * both menuKeyEquivalent and action.
 */
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel {

namespace window_action {

std::string_view menuTitle(WindowAction action) {
    switch (action) {
        case WindowAction::close: return "Close Window";
        case WindowAction::minimize: return "Minimize Window";
        case WindowAction::hideApplication: return "Hide App";
        case WindowAction::quitApplication: return "Quit App\u2026";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new action is not handled.
    return {};
}

std::string_view menuKeyEquivalent(WindowAction action) {
    switch (action) {
        case WindowAction::close: return "\b";
        case WindowAction::minimize: return "m";
        case WindowAction::hideApplication: return "h";
        case WindowAction::quitApplication: return "q";
    }
    return {};
}

}  // namespace window_action

namespace WindowActionShortcut {

std::optional<WindowAction> action(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                                   bool shiftPressed) {
    // Command must be held alone: Command-Shift-Q gives no action, not quitApplication.
    if (!commandPressed || controlPressed || optionPressed || shiftPressed) return std::nullopt;
    switch (keyCode) {
        case VirtualKeyCode::h: return WindowAction::hideApplication;
        case VirtualKeyCode::q: return WindowAction::quitApplication;
        case VirtualKeyCode::m: return WindowAction::minimize;
        case VirtualKeyCode::deleteBackward:
        case VirtualKeyCode::deleteForward: return WindowAction::close;
        default: return std::nullopt;
    }
}

}  // namespace WindowActionShortcut


}  // namespace vindrel
