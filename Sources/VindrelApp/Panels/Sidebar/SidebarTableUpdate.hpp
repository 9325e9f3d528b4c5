#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"

namespace vindrel {

// How little of the sidebar table must be redrawn after its rows were rebuilt: nothing, some rows, or the
// whole table; and whether the list's natural height changed, so the panel frame is computed again. Only a
// full reload moves rows, so only then does the caller restore the selection and scroll position.
struct SidebarTableUpdate {
    // Reload these rows in place; never empty, ascending.
    struct Rows {
        std::vector<std::int64_t> indexes;
        bool operator==(const Rows&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    struct All {
        bool operator==(const All&) const = default;
    };
    using Reload = std::variant<Rows, None, All>;

    static constexpr double headerRowHeight = 22;
    static constexpr double itemRowHeight = 28;

    Reload reload = None{};
    bool heightChanged = false;

    SidebarTableUpdate(Reload reloading, bool changesHeight) : reload(std::move(reloading)), heightChanged(changesHeight) {}
    // `isInitial`: the table was not loaded since it was last reset.
    SidebarTableUpdate(const std::vector<SidebarListRow>& previous, const std::vector<SidebarListRow>& current,
                       bool isInitial);

    // The height the table gives the row, in points.
    static double rowHeight(const SidebarListRow& row);

    bool operator==(const SidebarTableUpdate&) const = default;
};

}  // namespace vindrel
