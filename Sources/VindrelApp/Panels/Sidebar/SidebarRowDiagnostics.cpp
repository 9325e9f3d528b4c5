/*
 * Reduces a sidebar row to the process and window identifiers a diagnostics recording keeps, with
 * `rowIdentity` passing window rows on to `windowIdentity`.
 */
#include "VindrelApp/Panels/Sidebar/SidebarRowDiagnostics.hpp"

namespace vindrel::SidebarRowDiagnostics {

namespace {

double positiveOrZero(std::int64_t value) { return value < 1 ? 0.0 : static_cast<double>(value); }

}  // namespace

DiagnosticMetrics windowIdentity(const WindowItem& item) {
    // A window without a number is recorded as 0, just like one whose number is below 1.
    return {{DiagnosticMetric::targetPID, positiveOrZero(item.identity.processIdentifier)},
            {DiagnosticMetric::targetWindowID, positiveOrZero(item.identity.windowNumber.value_or(0))}};
}

DiagnosticMetrics rowIdentity(const std::vector<SidebarListRow>& rows, std::int64_t row) {
    // The index is checked while still signed, so a table's -1 for no row yields no metrics.
    if (row < 0 || row >= static_cast<std::int64_t>(rows.size())) return {};
    const SidebarListRow& listRow = rows[static_cast<std::size_t>(row)];
    if (const WindowItem* item = listRow.windowItem()) return windowIdentity(*item);
    if (const ApplicationRecord* application = listRow.applicationRecord())
        return {{DiagnosticMetric::targetPID, positiveOrZero(application->processIdentifier)}};
    return {};
}

}  // namespace vindrel::SidebarRowDiagnostics
