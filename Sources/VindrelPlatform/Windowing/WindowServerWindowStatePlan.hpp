#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"
#include "VindrelCore/Domain/Windowing/WindowServerIdentityIndex.hpp"
#include "VindrelPlatform/Windowing/WindowServerRawWindow.hpp"
#include "VindrelPlatform/Windowing/WindowServerSeedLookups.hpp"

namespace vindrel {

// The answer of a batched window-state query turned into fresh seeds for windows the registry already
// tracks; a window that no longer matches what the registry holds for it is left out. Pure.
struct WindowServerWindowStatePlan {
    std::vector<WindowRegistryWindowSeed> seeds;
    std::set<std::uint32_t> seededWindowIDs;

    // `targets`: the node each queried window is expected to belong to. `application`: the running
    // application of a pid, if any.
    WindowServerWindowStatePlan(const std::vector<WindowServerRawWindow>& windows,
                                const std::map<std::uint32_t, WindowNodeID>& targets,
                                const WindowServerIdentityIndex& identities,
                                const std::function<std::optional<ApplicationRecord>(std::int32_t)>& application,
                                std::int32_t ownProcessIdentifier, const std::vector<DisplayInfo>& displays,
                                const Date& observedAt, const WindowServerSeedLookups& lookups);
};

}  // namespace vindrel
