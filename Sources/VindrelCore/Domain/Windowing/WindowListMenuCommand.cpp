/*
 * Supplies the default context menu commands and answers each question about a command by which
 * alternative its variant holds. Window actions take their title, key and raw text from the
 * window_action functions; activation has fixed values here.
 */
#include "VindrelCore/Domain/Windowing/WindowListMenuCommand.hpp"

namespace vindrel {

const std::vector<WindowListMenuCommand>& WindowListMenuCommand::defaultCommands() {
    // Built on the first call and shared by all later ones, so callers get a reference to one
    // constant list.
    static const std::vector<WindowListMenuCommand> commands{
        activateWindow(),
        windowAction(WindowAction::close),
        windowAction(WindowAction::minimize),
        windowAction(WindowAction::hideApplication),
        windowAction(WindowAction::quitApplication),
    };
    return commands;
}

std::string_view WindowListMenuCommand::menuTitle() const {
    if (const auto* command = std::get_if<WindowActionCase>(&value)) return window_action::menuTitle(command->action);
    return "Activate Window";
}

std::string_view WindowListMenuCommand::menuKeyEquivalent() const {
    if (const auto* command = std::get_if<WindowActionCase>(&value)) {
        return window_action::menuKeyEquivalent(command->action);
    }
    return "\r";
}

// Activation answers to a bare carriage return, so only window actions take the modifier.
bool WindowListMenuCommand::usesCommandModifier() const { return std::holds_alternative<WindowActionCase>(value); }

std::string_view WindowListMenuCommand::representedObject() const {
    if (const auto* command = std::get_if<WindowActionCase>(&value)) return window_action::rawValue(command->action);
    return "activate-window";
}

}  // namespace vindrel
