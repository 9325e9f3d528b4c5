#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Models/SpaceInfo.hpp"
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindow.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// A value copy of the whole registry, its applications and windows already in snapshot order.
struct WindowRegistrySnapshot {
    Date generatedAt;
    std::uint64_t generation = 0;
    bool accessibilityTrusted = false;
    bool nativeWindowIdentityAvailable = false;
    WindowEngineStatus windowEngineStatus;
    std::vector<DisplayInfo> displays;
    std::set<std::uint64_t> currentSpaceIDs;
    std::vector<SpaceInfo> spaces;
    std::vector<ApplicationRecord> applications;
    std::vector<WindowRegistryWindow> windows;
    std::optional<WindowNodeID> currentFocusedNodeID;

    // What lists are given: ordinary windows always, unclassified and auxiliary ones only while
    // they hold focus, phantom ones never; in snapshot order.
    WindowIndexSnapshot indexSnapshot() const;
    // The focused window's identity, unless it is unknown or a phantom.
    std::optional<WindowIdentity> currentFocusedWindowIdentity() const;

    bool operator==(const WindowRegistrySnapshot&) const = default;
};

}  // namespace vindrel
