/*
 * Checks which process and window metrics a sidebar row yields for diagnostics, using one list
 * that holds a header, two windows and an application.
 */
#include <gtest/gtest.h>

#include <vector>

#include "VindrelApp/Panels/Sidebar/SidebarRowDiagnostics.hpp"

using namespace vindrel;

namespace {

WindowItem window(std::int32_t pid, std::optional<std::int64_t> number) {
    WindowItem item;
    item.identity.processIdentifier = pid;
    item.identity.windowNumber = number;
    return item;
}

TEST(SidebarRowDiagnosticsTests, RowIdentityPerRowKindAndIndex) {
    ApplicationRecord application;
    application.processIdentifier = 77;
    const std::vector<SidebarListRow> rows{SidebarListRow::header("Editor"), SidebarListRow::window(window(42, 9001)),
                                           SidebarListRow::window(window(-3, std::nullopt)),
                                           SidebarListRow::application(application)};
    using M = DiagnosticMetric;
    // The list has four rows, so -1 and 4 are the nearest indices outside it. Both give empty
    // metrics, just as the header does.
    EXPECT_EQ(SidebarRowDiagnostics::rowIdentity(rows, -1), DiagnosticMetrics{});
    EXPECT_EQ(SidebarRowDiagnostics::rowIdentity(rows, 4), DiagnosticMetrics{});
    EXPECT_EQ(SidebarRowDiagnostics::rowIdentity(rows, 0), DiagnosticMetrics{});
    EXPECT_EQ(SidebarRowDiagnostics::rowIdentity(rows, 1),
              (DiagnosticMetrics{{M::targetPID, 42}, {M::targetWindowID, 9001}}));
    // A window row keeps both metrics: pid -3 and the absent number each become 0 instead of
    // dropping their entry.
    EXPECT_EQ(SidebarRowDiagnostics::rowIdentity(rows, 2),  // no window number, an invalid process
              (DiagnosticMetrics{{M::targetPID, 0}, {M::targetWindowID, 0}}));
    // An application row has no window entry, not even a zero one.
    EXPECT_EQ(SidebarRowDiagnostics::rowIdentity(rows, 3), (DiagnosticMetrics{{M::targetPID, 77}}));
}

}  // namespace
