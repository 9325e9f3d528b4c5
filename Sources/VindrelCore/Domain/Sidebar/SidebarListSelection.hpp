#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListNavigationAction.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListIdentity.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"

// Selection rules of the sidebar list, whose headers never hold the selection. Rows are indices from 0; a row that is
// absent means no selection, and any index outside the list is tolerated.
namespace vindrel::SidebarListSelection {

using Rows = std::vector<SidebarListRow>;

std::vector<std::int64_t> selectableItemRows(const Rows& rows);
std::vector<std::int64_t> selectableWindowRows(const Rows& rows);

std::optional<SidebarListIdentity> selectedItemIdentity(const Rows& rows, std::optional<std::int64_t> selectedRow);
// Only a window row has a window identity.
std::optional<WindowIdentity> selectedIdentity(const Rows& rows, std::optional<std::int64_t> selectedRow);
std::optional<std::int64_t> selectedOrFirstWindowRow(const Rows& rows, std::optional<std::int64_t> selectedRow);
std::optional<std::int64_t> selectedOrFirstItemRow(const Rows& rows, std::optional<std::int64_t> selectedRow);

// The row to select after the list was rebuilt: the preserved window found again by the reselection rule, else the
// selectable row nearest the fallback row, else the first selectable row.
std::optional<std::int64_t> rowToSelect(const Rows& rows, const std::optional<WindowIdentity>& preserving,
                                        std::optional<std::int64_t> fallbackRow);
// As above, but a window or application row must have exactly the preserved identity.
std::optional<std::int64_t> rowToSelect(const Rows& rows, const std::optional<SidebarListIdentity>& preserving,
                                        std::optional<std::int64_t> fallbackRow);

// The row a navigation key leads to: moves wrap and skip headers; pages clamp at both ends.
std::optional<std::int64_t> rowToSelect(const Rows& rows, std::optional<std::int64_t> currentRow,
                                        const WindowListNavigationAction& navigationAction, std::int64_t pageSize);

// Walks from the start (taken modulo the row count) upward for a negative direction, else downward, wrapping once.
std::optional<std::int64_t> firstSelectableRow(const Rows& rows, std::int64_t startingAt, std::int64_t direction);

}  // namespace vindrel::SidebarListSelection
