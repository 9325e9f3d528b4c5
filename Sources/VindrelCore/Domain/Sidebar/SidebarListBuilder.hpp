#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Settings/SettingsEnumerations.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarApplicationGroups.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"

// Which applications and windows the sidebar lists, in which order, and the rows grouped by application.
namespace vindrel::SidebarListBuilder {

// An application whose windows all lie outside the scope is listed nowhere; an application with no window at all is
// listed among those without windows.
SidebarApplicationGroups applicationGroups(const std::vector<ApplicationRecord>& applications,
                                           const std::vector<WindowItem>& windows,
                                           std::optional<std::uint32_t> currentDisplayID, SidebarDisplayScope scope,
                                           const std::unordered_set<std::int32_t>& excludingProcessIdentifiers);
// The same, moving the listed windows out of a list the caller gave up.
SidebarApplicationGroups applicationGroups(const std::vector<ApplicationRecord>& applications,
                                           std::vector<WindowItem>&& windows,
                                           std::optional<std::uint32_t> currentDisplayID, SidebarDisplayScope scope,
                                           const std::unordered_set<std::int32_t>& excludingProcessIdentifiers);

// "Apps" and its applications first, then "Windows" and every listed window; no header for an empty section.
std::vector<SidebarListRow> rows(const SidebarApplicationGroups& groups);
// The same, moving the windows out of groups the caller gave up.
std::vector<SidebarListRow> rows(SidebarApplicationGroups&& groups);

// The rows of the applications without windows under the "Apps" header; nothing when there are none.
void appendApplicationsWithoutWindows(const SidebarApplicationGroups& groups, std::vector<SidebarListRow>& rows);

}  // namespace vindrel::SidebarListBuilder
