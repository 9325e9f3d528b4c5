#pragma once

#include <cstdint>
#include <variant>

#include "VindrelCore/Domain/Shortcuts/WindowListNavigationAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"

namespace vindrel {

// What a key does in a window list.
namespace window_list_keyboard {
// Activate the row of this numbered shortcut (Command-1 is index 0).
struct ActivateNumberedItem {
    std::int64_t shortcutIndex = 0;
    bool operator==(const ActivateNumberedItem&) const = default;
};
// Apply the action to the selected row's window.
struct PerformWindowAction {
    WindowAction action = WindowAction::close;
    bool operator==(const PerformWindowAction&) const = default;
};
struct NavigateSelection {
    WindowListNavigationAction navigation;
    bool operator==(const NavigateSelection&) const = default;
};
struct ActivateSelection {
    bool operator==(const ActivateSelection&) const = default;
};
}  // namespace window_list_keyboard

using WindowListKeyboardAction =
    std::variant<window_list_keyboard::ActivateNumberedItem, window_list_keyboard::PerformWindowAction,
                 window_list_keyboard::NavigateSelection, window_list_keyboard::ActivateSelection>;

}  // namespace vindrel
