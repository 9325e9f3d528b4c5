#include "VindrelCore/Domain/Windowing/WindowActivityOrdering.hpp"

#include <algorithm>
#include <cmath>

#include "VindrelCore/Domain/Windowing/WindowItemOrdering.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel::WindowActivityOrdering {
namespace {

bool orderedBefore(const WindowItem& lhs, const WindowItem& rhs) {
    const std::uint64_t lhsSequence = lhs.focusSequence.value_or(0);
    const std::uint64_t rhsSequence = rhs.focusSequence.value_or(0);
    if (lhsSequence != rhsSequence) return lhsSequence > rhsSequence;
    const double lhsFocus = lhs.lastFocusedAt.value_or(Date::distantPast()).secondsSince1970;
    const double rhsFocus = rhs.lastFocusedAt.value_or(Date::distantPast()).secondsSince1970;
    if (const auto order = totalOrder(lhsFocus, rhsFocus); order != 0) return order > 0;
    if (const auto order = totalOrder(lhs.lastSeenAt.secondsSince1970, rhs.lastSeenAt.secondsSince1970); order != 0)
        return order > 0;
    return WindowItemOrdering::stableTieBreak(lhs, rhs);
}

}  // namespace

std::vector<WindowItem> orderedItems(std::vector<WindowItem> items, const std::optional<WindowNodeID>& currentNodeID) {
    std::stable_sort(items.begin(), items.end(), orderedBefore);
    if (!currentNodeID) return items;
    const auto current = std::find_if(items.begin(), items.end(), [&](const WindowItem& item) {
        return item.identity.nodeID && *item.identity.nodeID == *currentNodeID;
    });
    if (current != items.end()) std::rotate(items.begin(), current, current + 1);
    return items;
}

double recencyBoost(const WindowItem& item, Date now) {
    if (!item.lastFocusedAt) return 0;
    double elapsed = now.timeIntervalSince(*item.lastFocusedAt);
    if (std::isnan(elapsed)) return 0;
    // A focus time in the future counts as now.
    if (elapsed < 0) elapsed = 0;
    const double boost = 260.0 - elapsed / 15.0;
    return boost > 0 ? boost : 0;
}

}  // namespace vindrel::WindowActivityOrdering
