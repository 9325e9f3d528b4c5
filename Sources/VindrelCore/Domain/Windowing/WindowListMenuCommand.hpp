#pragma once

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "VindrelCore/Domain/Windowing/WindowAction.hpp"

namespace vindrel {

// A command of the window lists' context menu.
struct WindowListMenuCommand {
    struct WindowActionCase {
        WindowAction action;
        bool operator==(const WindowActionCase&) const = default;
    };
    struct ActivateWindow {
        bool operator==(const ActivateWindow&) const = default;
    };
    using Value = std::variant<WindowActionCase, ActivateWindow>;

    Value value = ActivateWindow{};

    static WindowListMenuCommand windowAction(WindowAction action) { return {WindowActionCase{action}}; }
    static WindowListMenuCommand activateWindow() { return {ActivateWindow{}}; }
    // Activate, then close, minimise, hide the application and quit it.
    static const std::vector<WindowListMenuCommand>& defaultCommands();

    std::string_view menuTitle() const;
    // One character: carriage return for activation, else the action's key.
    std::string_view menuKeyEquivalent() const;
    bool usesCommandModifier() const;
    // How a chosen menu item names its command: "activate-window" or the action's raw text.
    std::string_view representedObject() const;

    bool operator==(const WindowListMenuCommand&) const = default;
};

}  // namespace vindrel
