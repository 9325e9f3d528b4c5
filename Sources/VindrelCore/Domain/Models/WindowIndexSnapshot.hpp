#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Models/SpaceInfo.hpp"
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// The published, read-only picture of all windows. Holders replace it whole.
struct WindowIndexSnapshot {
    Date generatedAt;
    bool accessibilityTrusted = false;
    WindowEngineStatus windowEngineStatus;
    std::vector<DisplayInfo> displays;
    std::set<std::uint64_t> currentSpaceIDs;
    std::vector<SpaceInfo> spaces;
    std::vector<ApplicationRecord> applications;
    std::vector<WindowItem> windows;

    bool operator==(const WindowIndexSnapshot&) const = default;

    Json toJson(const JsonCoding& coding) const;
    // Lenient: only the time, the trust flag and the windows are required; a missing status reads as ready.
    static WindowIndexSnapshot fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
