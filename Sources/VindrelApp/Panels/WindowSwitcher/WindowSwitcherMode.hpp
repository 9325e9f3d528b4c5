#pragma once

#include <optional>
#include <variant>

#include "VindrelApp/Panels/WindowSwitcher/RecentPanelScope.hpp"

namespace vindrel {

// What the switcher panel is showing: a search, a recent-windows list, or a recent-windows list driven
// by a held shortcut. Equality only; a recent list never equals a held one over the same scope.
struct WindowSwitcherMode {
    // Stays open until a window is activated or the panel is dismissed.
    struct Recent {
        RecentPanelScope scope;
        bool operator==(const Recent&) const = default;
    };
    // Repeated presses move the selection; releasing the modifiers activates it.
    struct RecentHold {
        RecentPanelScope scope;
        bool operator==(const RecentHold&) const = default;
    };
    // A search field over the list.
    struct Search {
        bool operator==(const Search&) const = default;
    };
    using Value = std::variant<Recent, RecentHold, Search>;

    Value value = Search{};

    static WindowSwitcherMode recent(RecentPanelScope scope) { return {Recent{std::move(scope)}}; }
    static WindowSwitcherMode recentHold(RecentPanelScope scope) { return {RecentHold{std::move(scope)}}; }
    static WindowSwitcherMode search() { return {Search{}}; }

    bool isSearch() const { return std::holds_alternative<Search>(value); }
    bool isRecentHold() const { return std::holds_alternative<RecentHold>(value); }
    // The scope of a recent or held list; none for a search.
    std::optional<RecentPanelScope> recentScope() const;

    bool operator==(const WindowSwitcherMode&) const = default;
};

}  // namespace vindrel
