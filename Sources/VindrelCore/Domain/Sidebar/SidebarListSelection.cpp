/*
 * Works out row indices for selection, reselection and keyboard movement in a list that mixes
 * headers with selectable rows. Single moves end in firstSelectableRow, which circles the list,
 * while a lost selection goes through replacementSelectableRow, which searches without wrapping.
 * Paging counts positions among the selectable rows instead of row indices, so headers take up no
 * part of a page. Row numbers from the caller are range-checked, clamped or wrapped before they
 * index the list.
 */
#include "VindrelCore/Domain/Sidebar/SidebarListSelection.hpp"

#include <algorithm>

namespace vindrel::SidebarListSelection {

namespace {

// Signed, so that it can be compared and combined with negative rows and deltas.
std::int64_t count(const Rows& rows) { return static_cast<std::int64_t>(rows.size()); }

bool isInside(const Rows& rows, std::optional<std::int64_t> row) { return row && *row >= 0 && *row < count(rows); }

const SidebarListRow* rowAt(const Rows& rows, std::optional<std::int64_t> row) {
    return isInside(rows, row) ? &rows[static_cast<std::size_t>(*row)] : nullptr;
}

// The non-negative remainder, for any value (a start of -1 in 5 rows is 4).
std::int64_t wrapped(std::int64_t value, std::int64_t modulus) {
    // The remainder takes the sign of the value in C++, hence the correction. The modulus must be
    // positive; callers turn away an empty list first, as a zero modulus would divide by zero.
    const std::int64_t remainder = value % modulus;
    return remainder < 0 ? remainder + modulus : remainder;
}

// The selectable row at or after the index (clamped into the list), else the nearest one before it.
std::optional<std::int64_t> replacementSelectableRow(const Rows& rows, std::int64_t near) {
    if (rows.empty()) return std::nullopt;
    // The empty case has to be gone by now, since the upper bound would be -1 and std::clamp needs
    // ordered bounds. In 5 rows, 9 becomes 4 and -3 becomes 0.
    const std::int64_t clamped = std::clamp<std::int64_t>(near, 0, count(rows) - 1);
    for (std::int64_t row = clamped; row < count(rows); ++row)
        if (rows[static_cast<std::size_t>(row)].isSelectable()) return row;
    for (std::int64_t row = clamped - 1; row >= 0; --row)
        if (rows[static_cast<std::size_t>(row)].isSelectable()) return row;
    return std::nullopt;
}

// The replacement search fails only when no row is selectable, so the last line matters when there
// is no fallback row.
std::optional<std::int64_t> fallbackSelection(const Rows& rows, std::optional<std::int64_t> fallbackRow) {
    if (fallbackRow)
        if (auto replacement = replacementSelectableRow(rows, *fallbackRow)) return replacement;
    return firstSelectableRow(rows, 0, 1);
}

// The delta counts headers too. If the target row is a header, the search goes on in the direction
// of the delta, downward for 0.
std::optional<std::int64_t> moved(const Rows& rows, std::optional<std::int64_t> currentRow, std::int64_t delta) {
    if (rows.empty()) return std::nullopt;
    const std::int64_t n = count(rows);
    // Without a current row, the start lies just outside the list: in 5 rows a delta of 1 leads to
    // row 0 and a delta of -1 to row 4.
    const std::int64_t start = currentRow ? *currentRow : (delta >= 0 ? -1 : n);
    // start + delta, reduced modulo the count term by term so that no sum can overflow.
    return firstSelectableRow(rows, wrapped(wrapped(start, n) + wrapped(delta, n), n), delta);
}

// The selectable rows must be ascending, for the binary search, and not empty, because both ends
// are read unchecked.
std::optional<std::int64_t> paged(const Rows& rows, std::optional<std::int64_t> currentRow, std::int64_t delta,
                                  std::int64_t pageSize, const std::vector<std::int64_t>& selectable) {
    const auto position = [&](std::int64_t row) {
        return static_cast<std::int64_t>(std::lower_bound(selectable.begin(), selectable.end(), row) -
                                         selectable.begin());
    };
    const std::int64_t last = static_cast<std::int64_t>(selectable.size()) - 1;

    std::optional<std::int64_t> origin;
    if (currentRow) {
        if (const SidebarListRow* row = rowAt(rows, currentRow); row && row->isSelectable()) {
            origin = position(*currentRow);
        } else if (const auto replacement = replacementSelectableRow(rows, *currentRow)) {
            // The current row sits between two selectable rows: step once toward the movement.
            std::int64_t g = position(*replacement);
            // With selectable rows 1, 2 and 4 and a header at current row 3, the replacement is
            // row 4 at position 2. Paging up first steps back to position 1, which is row 2, and
            // counts the page from there.
            if (delta < 0) {
                if (*currentRow < *replacement && g != 0) --g;
            } else if (delta > 0) {
                if (*replacement < *currentRow && g + 1 <= last) ++g;
            }
            origin = g;
        }
    }
    // With nothing to page from, paging up enters the list at its last selectable row and any
    // other delta at its first.
    if (!origin) return delta < 0 ? selectable.back() : selectable.front();

    // origin + delta * page, clamped into the selectable rows without overflowing.
    const std::int64_t page = std::max<std::int64_t>(1, pageSize);
    const std::int64_t g = *origin;
    // Dividing the remaining distance avoids computing delta * page before it is known to fit.
    // With last = 9, g = 4 and page = 3, both quotients are 1: deltas of 1 and -1 reach positions
    // 7 and 1, while 2 and -2 stop at the ends.
    if (delta >= 0) {
        if (delta > (last - g) / page) return selectable[static_cast<std::size_t>(last)];
    } else if (delta < -(g / page)) {
        return selectable.front();
    }
    return selectable[static_cast<std::size_t>(g + delta * page)];
}

}  // namespace

std::vector<std::int64_t> selectableItemRows(const Rows& rows) {
    std::vector<std::int64_t> result;
    for (std::int64_t row = 0; row < count(rows); ++row)
        if (rows[static_cast<std::size_t>(row)].isSelectable()) result.push_back(row);
    return result;
}

std::vector<std::int64_t> selectableWindowRows(const Rows& rows) {
    std::vector<std::int64_t> result;
    for (std::int64_t row = 0; row < count(rows); ++row)
        if (rows[static_cast<std::size_t>(row)].windowItem()) result.push_back(row);
    return result;
}

// An absent row, an index outside the list and a header all give no identity.
std::optional<SidebarListIdentity> selectedItemIdentity(const Rows& rows, std::optional<std::int64_t> selectedRow) {
    const SidebarListRow* row = rowAt(rows, selectedRow);
    return row ? row->identity() : std::nullopt;
}

std::optional<WindowIdentity> selectedIdentity(const Rows& rows, std::optional<std::int64_t> selectedRow) {
    const SidebarListRow* row = rowAt(rows, selectedRow);
    if (const WindowItem* item = row ? row->windowItem() : nullptr) return item->identity;
    return std::nullopt;
}

std::optional<std::int64_t> selectedOrFirstWindowRow(const Rows& rows, std::optional<std::int64_t> selectedRow) {
    // A selected application row is not kept here, unlike in selectedOrFirstItemRow; the first
    // window row takes its place.
    if (const SidebarListRow* row = rowAt(rows, selectedRow); row && row->windowItem()) return selectedRow;
    const auto windows = selectableWindowRows(rows);
    if (windows.empty()) return std::nullopt;
    return windows.front();
}

std::optional<std::int64_t> selectedOrFirstItemRow(const Rows& rows, std::optional<std::int64_t> selectedRow) {
    if (const SidebarListRow* row = rowAt(rows, selectedRow); row && row->isSelectable()) return selectedRow;
    return firstSelectableRow(rows, 0, 1);
}

std::optional<std::int64_t> rowToSelect(const Rows& rows, const std::optional<WindowIdentity>& preserving,
                                        std::optional<std::int64_t> fallbackRow) {
    if (preserving) {
        for (std::int64_t row = 0; row < count(rows); ++row) {
            const WindowItem* item = rows[static_cast<std::size_t>(row)].windowItem();
            // Uses matchesSelection instead of equality, and the first matching row from the top
            // wins.
            if (item && item->identity.matchesSelection(*preserving)) return row;
        }
    }
    return fallbackSelection(rows, fallbackRow);
}

std::optional<std::int64_t> rowToSelect(const Rows& rows, const std::optional<SidebarListIdentity>& preserving,
                                        std::optional<std::int64_t> fallbackRow) {
    if (preserving) {
        for (std::int64_t row = 0; row < count(rows); ++row)
            if (rows[static_cast<std::size_t>(row)].hasIdentity(*preserving)) return row;
    }
    return fallbackSelection(rows, fallbackRow);
}

std::optional<std::int64_t> rowToSelect(const Rows& rows, std::optional<std::int64_t> currentRow,
                                        const WindowListNavigationAction& navigationAction, std::int64_t pageSize) {
    const auto selectable = selectableItemRows(rows);
    // Guards the front() and back() reads below as well as paged, which relies on at least one
    // selectable row.
    if (selectable.empty()) return std::nullopt;
    namespace nav = window_list_navigation;
    if (const auto* move = std::get_if<nav::Move>(&navigationAction)) return moved(rows, currentRow, move->delta);
    if (const auto* page = std::get_if<nav::Page>(&navigationAction))
        return paged(rows, currentRow, page->delta, pageSize, selectable);
    if (std::holds_alternative<nav::First>(navigationAction)) return selectable.front();
    // Any action other than a move, a page or a jump to the first row ends up here.
    return selectable.back();
}

std::optional<std::int64_t> firstSelectableRow(const Rows& rows, std::int64_t startingAt, std::int64_t direction) {
    if (rows.empty()) return std::nullopt;
    const std::int64_t n = count(rows);
    const std::int64_t step = direction < 0 ? -1 : 1;
    std::int64_t row = wrapped(startingAt, n);
    // Bounding the walk by the row count visits each row once and lets a list of headers alone end
    // with no result. Upward from row 0 in 4 rows, the order is 0, 3, 2, 1.
    for (std::int64_t visited = 0; visited < n; ++visited) {
        if (rows[static_cast<std::size_t>(row)].isSelectable()) return row;
        row = wrapped(row + step, n);
    }
    return std::nullopt;
}

}  // namespace vindrel::SidebarListSelection
