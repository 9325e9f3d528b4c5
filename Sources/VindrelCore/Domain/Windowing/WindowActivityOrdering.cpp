/*
 * Ranks window items by how recently they were used and scores the time since a window's last
 * focus. Both orderedItems overloads sort their own copy of the list, with orderedBefore deciding
 * last, and then hand it to currentFirst. That step has to follow the sort, since it lifts one
 * window to the front whatever its rank. The overload with window numbers falls back to the plain
 * one when it is given none.
 */
#include "VindrelCore/Domain/Windowing/WindowActivityOrdering.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "VindrelCore/Domain/Windowing/WindowItemOrdering.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel::WindowActivityOrdering {
namespace {

// A key counts only when the ones before it tie: focus sequence 5 goes before 3 whatever the focus
// times say. Times go through totalOrder because a NaN compared with < is false both ways, which
// would break the strict weak order that std::stable_sort requires.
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

// A sequence of 0 counts as no activity, just as orderedBefore treats an absent one as 0.
bool hasRecordedActivity(const WindowItem& item) { return item.focusSequence.value_or(0) != 0 || item.lastFocusedAt; }

std::vector<WindowItem> currentFirst(std::vector<WindowItem> items, const std::optional<WindowNodeID>& currentNodeID) {
    if (!currentNodeID) return items;
    const auto current = std::find_if(items.begin(), items.end(), [&](const WindowItem& item) {
        return item.identity.nodeID && *item.identity.nodeID == *currentNodeID;
    });
    // Rotating only up to the current window keeps the others in order: A B C D with C current
    // becomes C A B D.
    if (current != items.end()) std::rotate(items.begin(), current, current + 1);
    return items;
}

}  // namespace

std::vector<WindowItem> orderedItems(std::vector<WindowItem> items, const std::optional<WindowNodeID>& currentNodeID) {
    std::stable_sort(items.begin(), items.end(), orderedBefore);
    return currentFirst(std::move(items), currentNodeID);
}

std::vector<WindowItem> orderedItems(std::vector<WindowItem> items, const std::optional<WindowNodeID>& currentNodeID,
                                     const std::vector<std::int64_t>& frontToBackWindowNumbers) {
    if (frontToBackWindowNumbers.empty()) return orderedItems(std::move(items), currentNodeID);
    std::unordered_map<std::int64_t, std::size_t> depth;
    depth.reserve(frontToBackWindowNumbers.size());
    // try_emplace keeps the first index of a repeated number, so 7, 9, 7 gives window 7 depth 0
    // and window 9 depth 1.
    for (std::size_t index = 0; index < frontToBackWindowNumbers.size(); ++index)
        depth.try_emplace(frontToBackWindowNumbers[index], index);
    const auto depthOf = [&depth](const WindowItem& item) -> std::optional<std::size_t> {
        if (!item.identity.windowNumber) return std::nullopt;
        const auto found = depth.find(*item.identity.windowNumber);
        return found == depth.end() ? std::nullopt : std::optional(found->second);
    };
    // Windows with activity first, by recency; then the others the stacking order lists, the topmost first;
    // then the rest, by recency.
    std::stable_sort(items.begin(), items.end(), [&](const WindowItem& lhs, const WindowItem& rhs) {
        const bool lhsActive = hasRecordedActivity(lhs), rhsActive = hasRecordedActivity(rhs);
        if (lhsActive != rhsActive) return lhsActive;
        // Depth is compared only between two windows without activity. Items with the same depth,
        // or both unlisted, fall through to orderedBefore.
        if (!lhsActive) {
            const auto lhsDepth = depthOf(lhs), rhsDepth = depthOf(rhs);
            if (lhsDepth.has_value() != rhsDepth.has_value()) return lhsDepth.has_value();
            if (lhsDepth && *lhsDepth != *rhsDepth) return *lhsDepth < *rhsDepth;
        }
        return orderedBefore(lhs, rhs);
    });
    return currentFirst(std::move(items), currentNodeID);
}

double recencyBoost(const WindowItem& item, Date now) {
    if (!item.lastFocusedAt) return 0;
    double elapsed = now.timeIntervalSince(*item.lastFocusedAt);
    if (std::isnan(elapsed)) return 0;
    // A focus time in the future counts as now.
    if (elapsed < 0) elapsed = 0;
    // One point is lost every 15 seconds: 600 seconds after focus gives 260 - 40 = 220.
    const double boost = 260.0 - elapsed / 15.0;
    return boost > 0 ? boost : 0;
}

}  // namespace vindrel::WindowActivityOrdering
