#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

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
// The context-menu title ("Quit App…" ends in the one ellipsis character).
std::string_view menuTitle(WindowAction action);
// The key that goes with Command in the menu; close uses the backspace character.
std::string_view menuKeyEquivalent(WindowAction action);
}  // namespace window_action

// The one table of Command-key window actions: Command-H, Command-Q, Command-M and Command-Delete (either
// delete key), with no other modifier held.
namespace WindowActionShortcut {
std::optional<WindowAction> action(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                                   bool shiftPressed);
}  // namespace WindowActionShortcut

}  // namespace vindrel
