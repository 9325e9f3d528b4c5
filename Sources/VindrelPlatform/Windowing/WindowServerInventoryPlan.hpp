#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"
#include "VindrelCore/Domain/Windowing/WindowServerIdentityIndex.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/Windowing/WindowServerRawWindow.hpp"
#include "VindrelPlatform/Windowing/WindowServerSeedLookups.hpp"

namespace vindrel {

// A full inventory turned into what the registry installs: one seed per top-level window of a tracked
// application, the windows to subscribe to, and the inventory's identity maps. Pure: the registry is read
// only through the lookups.
struct WindowServerInventoryPlan {
    struct Input {
        std::vector<WindowServerRawWindow> windows;
        // The running applications by pid, each with the process instance it is known as.
        std::map<std::int32_t, std::pair<ProcessInstanceID, ApplicationRecord>> applicationsByPID;
        std::int32_t ownProcessIdentifier = 0;
        // Titles of this program's own windows that may be listed.
        std::set<std::string> allowedOwnWindowTitles;
        // Own windows already known to be listable, with the title to use.
        std::map<std::uint32_t, std::string> allowedOwnWindowTitlesByID;
        // Windows and processes that changed while the inventory ran; left out of the plan.
        std::set<std::uint32_t> changedWindowIDs;
        std::set<std::int32_t> changedProcessIDs;
        std::vector<DisplayInfo> displays;
        Date observedAt;
    };

    // The windows of tracked applications, in inventory order, top-level or not.
    std::vector<WindowServerRawWindow> ownedWindows;
    // Each owned window that resolves to a top-level window, mapped to it.
    std::map<std::uint32_t, std::uint32_t> canonicalWindowIDs;
    // One per seeded top-level window, in inventory order.
    std::vector<WindowRegistryWindowSeed> seeds;
    // Every owned window whose top-level window was seeded, the top-level windows included.
    std::set<std::uint32_t> subscribedWindowIDs;
    WindowServerIdentityIndex::InventoryIdentities identities;

    // Windows the registry does not hold yet get a node identifier from `makeNodeID`. A window number the
    // inventory lists twice counts by its later record.
    WindowServerInventoryPlan(const Input& input, const WindowServerSeedLookups& lookups,
                              const UuidGenerator& makeNodeID = randomUuidGenerator());
};

}  // namespace vindrel
