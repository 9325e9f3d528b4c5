/*
 * Translates key presses into selection moves for window lists. The full mapping gives steps by
 * row or page and jumps to either end; a second function narrows that result to row steps. The
 * arrow lookup for the hold gesture is separate because it takes no modifier state.
 */
#include "VindrelCore/Domain/Shortcuts/WindowListNavigationShortcut.hpp"

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel::WindowListNavigationShortcut {

std::optional<WindowListNavigationAction> action(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                                 bool optionPressed, bool shiftPressed) {
    using namespace window_list_navigation;
    if (commandPressed || controlPressed || optionPressed) return std::nullopt;
    // Must come before the Shift test below, which would otherwise swallow Shift-Tab.
    if (keyCode == VirtualKeyCode::tab) return Move{shiftPressed ? -1 : 1};
    // Tab is the one key here with a Shift variant; Shift with an arrow or grave accent does
    // nothing.
    if (shiftPressed) return std::nullopt;
    switch (keyCode) {
        case VirtualKeyCode::grave:
        case VirtualKeyCode::upArrow: return Move{-1};
        case VirtualKeyCode::downArrow: return Move{1};
        case VirtualKeyCode::pageUp: return Page{-1};
        case VirtualKeyCode::pageDown: return Page{1};
        case VirtualKeyCode::home: return First{};
        case VirtualKeyCode::end: return Last{};
        default: return std::nullopt;
    }
}

std::optional<std::int64_t> delta(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                                  bool shiftPressed) {
    const auto navigation = action(keyCode, commandPressed, controlPressed, optionPressed, shiftPressed);
    if (!navigation) return std::nullopt;
    // Only row steps carry a usable number: Down gives 1, whereas Page Down and Home give no
    // value.
    if (const auto* move = std::get_if<window_list_navigation::Move>(&*navigation)) return move->delta;
    return std::nullopt;
}

std::optional<std::int64_t> holdSwitcherArrowDelta(std::int64_t keyCode) {
    if (keyCode == VirtualKeyCode::upArrow) return -1;
    if (keyCode == VirtualKeyCode::downArrow) return 1;
    return std::nullopt;
}

}  // namespace vindrel::WindowListNavigationShortcut
