#pragma once

#include <functional>
#include <optional>

#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindow.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataEnriching.hpp"

namespace vindrel {

// The registry facts the seed planners read, each through a lookup the registry coordinator builds for one
// plan. The pointers stay valid while the plan is made; null means none.
struct WindowServerSeedLookups {
    // The Accessibility metadata cached for the window.
    std::function<const WindowServerAXMetadata*(const NativeWindowKey&)> metadata;
    // The registry node that already holds the window.
    std::function<std::optional<WindowNodeID>(const NativeWindowKey&)> nodeID;
    // The registry's current record of the node.
    std::function<const WindowRegistryWindow*(const WindowNodeID&)> window;
};

}  // namespace vindrel
