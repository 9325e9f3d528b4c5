#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// The recency order of window items.
namespace WindowActivityOrdering {

// Most recently focused first (focus sequence, then focus time, then last seen time, then the stable
// tie-break), with the current window moved to the front when present.
std::vector<WindowItem> orderedItems(std::vector<WindowItem> items, const std::optional<WindowNodeID>& currentNodeID);
// The same, except that windows without recorded activity (no focus sequence, no focus time) follow the
// window server's stacking order (window numbers, the topmost first) where it lists them, before those it does
// not list; with an empty stacking order exactly the order above.
std::vector<WindowItem> orderedItems(std::vector<WindowItem> items, const std::optional<WindowNodeID>& currentNodeID,
                                     const std::vector<std::int64_t>& frontToBackWindowNumbers);

// 260 at the moment of focus, falling by 4 points a minute to 0 after 65 minutes; 0 when never focused.
double recencyBoost(const WindowItem& item, Date now);

}  // namespace WindowActivityOrdering

}  // namespace vindrel
