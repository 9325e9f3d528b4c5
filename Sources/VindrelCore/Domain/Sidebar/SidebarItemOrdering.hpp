#pragma once

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"

// The two orders of the sidebar list. Both are strict weak orders, safe for the standard sorts.
namespace vindrel::SidebarItemOrdering {

// By name (localized, case-insensitive), then bundle identifier the same way, then process identifier.
bool applicationComesBefore(const ApplicationRecord& a, const ApplicationRecord& b);

// Windows of one application: earlier discovered first (absent counts as 0), then by window number (absent last),
// then by node identifier text (absent first), then the shared last-resort order.
bool windowComesBefore(const WindowItem& a, const WindowItem& b);

}  // namespace vindrel::SidebarItemOrdering
