#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// What a window list can do to the selected window besides activating it; stored by its raw text.
enum class WindowAction { close, minimize, hideApplication, quitApplication };

template <>
struct EnumNames<WindowAction> {
    static constexpr std::array<std::pair<WindowAction, std::string_view>, 4> table{{
        {WindowAction::close, "close"},
        {WindowAction::minimize, "minimize"},
        {WindowAction::hideApplication, "hide-application"},
        {WindowAction::quitApplication, "quit-application"},
    }};
};

namespace window_action {
// The four actions in case order.
inline constexpr std::array<WindowAction, 4> allCases{WindowAction::close, WindowAction::minimize,
                                                      WindowAction::hideApplication, WindowAction::quitApplication};
inline std::string_view rawValue(WindowAction action) { return toString(action); }
// Exact, case-sensitive; any other text is no action.
inline std::optional<WindowAction> fromRawValue(std::string_view text) { return parseEnum<WindowAction>(text); }
// "Close Window", "Minimize Window", "Hide App", "Quit App…".
std::string_view menuTitle(WindowAction action);
// The one-character key of the menu item, used with Command: backspace (U+0008), "m", "h", "q".
std::string_view menuKeyEquivalent(WindowAction action);
}  // namespace window_action

}  // namespace vindrel
