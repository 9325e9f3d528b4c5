/*
 * Tests the variant for its two recent alternatives in turn and returns a copy of the scope found.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherMode.hpp"

namespace vindrel {

std::optional<RecentPanelScope> WindowSwitcherMode::recentScope() const {
    if (const auto* recent = std::get_if<Recent>(&value)) return recent->scope;
    if (const auto* hold = std::get_if<RecentHold>(&value)) return hold->scope;
    return std::nullopt;
}

}  // namespace vindrel
