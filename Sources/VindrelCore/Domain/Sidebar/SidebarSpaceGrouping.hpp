#pragma once

#include <vector>

#include "VindrelCore/Domain/Models/SpaceInfo.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarApplicationGroups.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"

namespace vindrel::SidebarSpaceGrouping {

// The sidebar's rows with the windows in sections by desktop ("All Spaces", "Full Screen", one per desktop in the
// given order, "Other Windows"), or the rows by application when fewer than two sections would have windows.
std::vector<SidebarListRow> rows(const SidebarApplicationGroups& groups, const std::vector<SpaceInfo>& spaces);
// The same, moving the windows out of groups the caller gave up.
std::vector<SidebarListRow> rows(SidebarApplicationGroups&& groups, const std::vector<SpaceInfo>& spaces);

}  // namespace vindrel::SidebarSpaceGrouping
