#include "VindrelCore/Domain/Windowing/WindowAction.hpp"

namespace vindrel::window_action {

std::string_view menuTitle(WindowAction action) {
    switch (action) {
    case WindowAction::close: return "Close Window";
    case WindowAction::minimize: return "Minimize Window";
    case WindowAction::hideApplication: return "Hide App";
    case WindowAction::quitApplication: return "Quit App\u2026";
    }
    return "";
}

std::string_view menuKeyEquivalent(WindowAction action) {
    switch (action) {
    case WindowAction::close: return "\b";
    case WindowAction::minimize: return "m";
    case WindowAction::hideApplication: return "h";
    case WindowAction::quitApplication: return "q";
    }
    return "";
}

}  // namespace vindrel::window_action
