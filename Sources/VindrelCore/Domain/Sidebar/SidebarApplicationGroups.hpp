#pragma once

#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"

namespace vindrel {

// One listed application with its listed windows (empty for an application without windows).
struct SidebarApplicationGroup {
    ApplicationRecord application;
    std::vector<WindowItem> windows;

    bool operator==(const SidebarApplicationGroup&) const = default;
};

// The sidebar's applications, each list in display order. An application appears at most once in the two lists.
struct SidebarApplicationGroups {
    // Applications with at least one window in scope.
    std::vector<SidebarApplicationGroup> withWindows;
    // Running applications that have no window at all.
    std::vector<SidebarApplicationGroup> withoutWindows;

    bool operator==(const SidebarApplicationGroups&) const = default;
};

}  // namespace vindrel
