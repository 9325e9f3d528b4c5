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

namespace window_list_menu_command {

const std::array<WindowListMenuCommand, 5>& defaultCommands() {
    static const std::array<WindowListMenuCommand, 5> commands{
        ActivateWindow{},
        WindowActionCommand{WindowAction::close},
        WindowActionCommand{WindowAction::minimize},
        WindowActionCommand{WindowAction::hideApplication},
        WindowActionCommand{WindowAction::quitApplication},
    };
    return commands;
}

std::string_view menuTitle(const WindowListMenuCommand& command) {
    if (const auto* action = std::get_if<WindowActionCommand>(&command)) return window_action::menuTitle(action->action);
    return "Activate Window";
}

std::string_view menuKeyEquivalent(const WindowListMenuCommand& command) {
    if (const auto* action = std::get_if<WindowActionCommand>(&command))
        return window_action::menuKeyEquivalent(action->action);
    return "\r";
}

bool usesCommandModifier(const WindowListMenuCommand& command) {
    return std::holds_alternative<WindowActionCommand>(command);
}

std::string_view representedObject(const WindowListMenuCommand& command) {
    if (const auto* action = std::get_if<WindowActionCommand>(&command)) return window_action::rawValue(action->action);
    return "activate-window";
}

}  // namespace window_list_menu_command

}  // namespace vindrel
