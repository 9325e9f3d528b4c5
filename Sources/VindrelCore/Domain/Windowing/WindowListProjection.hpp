#pragma once

#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"

namespace vindrel {

// Which applications and windows appear in window lists at all.
namespace WindowListProjection {

// The current record of each process, at most one per pid, in input order. A process whose newest
// records disagree on the bundle identifier has none.
std::vector<ApplicationRecord> currentApplications(const std::vector<ApplicationRecord>& applications);

// Regular applications, except the system's scripting helper.
bool includesApplication(const ApplicationRecord& application);

// The windows whose process has a presentable current record with the same bundle identifier and no
// disagreeing launch date, in input order. With no application records every window passes but the
// scripting helper's.
std::vector<WindowItem> presentedWindows(const std::vector<WindowItem>& windows,
                                         const std::vector<ApplicationRecord>& applications);
// The same, moving the kept windows out of the list instead of copying them.
std::vector<WindowItem> presentedWindows(std::vector<WindowItem>&& windows,
                                         const std::vector<ApplicationRecord>& applications);

}  // namespace WindowListProjection

}  // namespace vindrel
