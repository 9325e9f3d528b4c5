/*
 * Decides which result row is selected after the list changes or a navigation key is used. The
 * functions keep no state: each takes the results and a row and returns a row within the list, or
 * nothing when the list is empty. Single steps wrap around the ends, while page steps stop at
 * them.
 */
#include "VindrelCore/Domain/Search/SearchResultSelection.hpp"

#include <algorithm>
#include <limits>

namespace vindrel {
namespace {

// Needs a count of at least one, since clamping to an upper bound below zero is undefined; callers
// return early on empty results.
std::int64_t clampedRow(std::int64_t row, std::int64_t count) { return std::clamp<std::int64_t>(row, 0, count - 1); }

// a + b × c, held at the ends of the 64-bit range instead of wrapping.
std::int64_t saturatingStep(std::int64_t a, std::int64_t b, std::int64_t c) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    std::int64_t product = 0;
    // The signs of the factors give the direction, as a product with a zero factor cannot
    // overflow.
    if (__builtin_mul_overflow(b, c, &product)) product = (b < 0) != (c < 0) ? smallest : largest;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, product, &sum)) sum = product < 0 ? smallest : largest;
    return sum;
}

}  // namespace

std::optional<WindowIdentity> SearchResultSelection::selectedIdentity(const Results& results,
                                                                      std::optional<std::int64_t> selectedRow) {
    // The negative test must precede the cast below, which would turn -1 into a huge index.
    if (!selectedRow || *selectedRow < 0 || *selectedRow >= static_cast<std::int64_t>(results.size()))
        return std::nullopt;
    return results[static_cast<std::size_t>(*selectedRow)].item.identity;
}

// A row outside the list falls back to the first row, not to the nearest one.
std::optional<std::int64_t> SearchResultSelection::selectedOrFirstResultRow(const Results& results,
                                                                            std::optional<std::int64_t> selectedRow) {
    if (results.empty()) return std::nullopt;
    if (selectedRow && *selectedRow >= 0 && *selectedRow < static_cast<std::int64_t>(results.size())) return *selectedRow;
    return 0;
}

std::optional<std::int64_t> SearchResultSelection::rowToSelect(const Results& results,
                                                               const std::optional<WindowIdentity>& preserving,
                                                               std::optional<std::int64_t> fallbackRow) {
    if (results.empty()) return std::nullopt;
    if (preserving) {
        // The first matching row wins. Without a match the fallback row is clamped, so a selection
        // past a shortened list lands on its last row.
        for (std::size_t row = 0; row < results.size(); ++row)
            if (results[row].item.identity.matchesSelection(*preserving)) return static_cast<std::int64_t>(row);
    }
    if (!fallbackRow) return 0;
    return clampedRow(*fallbackRow, static_cast<std::int64_t>(results.size()));
}

std::optional<std::int64_t> SearchResultSelection::rowToSelect(const Results& results,
                                                               std::optional<std::int64_t> currentRow,
                                                               const WindowListNavigationAction& navigationAction,
                                                               std::int64_t pageSize) {
    if (results.empty()) return std::nullopt;
    const auto count = static_cast<std::int64_t>(results.size());
    namespace nav = window_list_navigation;
    if (std::holds_alternative<nav::First>(navigationAction)) return 0;
    if (std::holds_alternative<nav::Last>(navigationAction)) return count - 1;
    if (const auto* move = std::get_if<nav::Move>(&navigationAction)) {
        // With nothing selected, moving backward enters at the last row and any other move at the
        // first.
        if (!currentRow) return move->delta < 0 ? count - 1 : 0;
        const std::int64_t row = clampedRow(*currentRow, count);
        // Reduce the step first so that the sum stays small.
        const std::int64_t step = move->delta % count;
        // A C++ remainder keeps the dividend's sign, hence the added count: from row 0 of five, a
        // delta of -1 gives (-1 + 5) % 5 = 4.
        return ((row + step) % count + count) % count;
    }
    // Throws for any other alternative, so a new kind of navigation needs its own branch above.
    const auto& page = std::get<nav::Page>(navigationAction);
    if (!currentRow) return page.delta < 0 ? count - 1 : 0;
    // A page size below one counts as one. From row 7 of ten, one page of five reaches 12 and is
    // held at 9.
    return clampedRow(saturatingStep(*currentRow, page.delta, std::max<std::int64_t>(1, pageSize)), count);
}

}  // namespace vindrel
