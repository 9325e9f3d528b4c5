#pragma once

#include <cstdint>
#include <vector>

#include "VindrelCore/Diagnostics/DiagnosticMetrics.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"

// What a recording notes about the target of a sidebar row. Identifiers below 1 are recorded as 0.
namespace vindrel::SidebarRowDiagnostics {

// The window's process and window number.
DiagnosticMetrics windowIdentity(const WindowItem& item);

// A window row's process and window number, an application row's process, nothing for a header or an index
// outside the list.
DiagnosticMetrics rowIdentity(const std::vector<SidebarListRow>& rows, std::int64_t row);

}  // namespace vindrel::SidebarRowDiagnostics
