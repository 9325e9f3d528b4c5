#pragma once

#include "VindrelCore/Domain/Models/WindowItem.hpp"

namespace vindrel {

namespace WindowItemOrdering {

// The last-resort order of every window sort, decided by the windows themselves: bundle identifier and
// fallback title (case-insensitive, current locale), pid, window number, element token, display id,
// source name, then frame. A strict weak order, also for NaN frames and absent fields: an absent number
// sorts after every present one, a NaN after every number. True when lhs goes first.
bool stableTieBreak(const WindowItem& lhs, const WindowItem& rhs);

}  // namespace WindowItemOrdering

}  // namespace vindrel
