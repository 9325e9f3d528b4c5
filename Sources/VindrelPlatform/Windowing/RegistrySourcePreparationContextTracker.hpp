#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"
#include "VindrelPlatform/Windowing/RegistrySourcePreparationContext.hpp"

namespace vindrel {

// Keeps the switcher's source context in step with the window-server inventories and desktop
// transitions, and says whether a window may serve as the switcher's source. An inventory is adopted
// only when nothing moved since it started. Owned by the window-server tracking; main thread.
class RegistrySourcePreparationContextTracker {
public:
    using SourceWindows = std::unordered_map<WindowNodeID, WindowRegistryWindowSeed>;

    // Records the boundary the inventory that starts now is adopted against.
    void inventoryWillStart(std::uint64_t clientGeneration);
    // Adopts the inventory unless a transition or a newer client came since its boundary. A repeated
    // node ID keeps the last window under it.
    void inventoryInstalled(std::set<std::uint64_t> currentSpaceIDs, std::uint64_t clientGeneration,
                            std::vector<WindowRegistryWindowSeed> windows);
    // The source context is stale until the next adopted inventory.
    void spaceTransitionBegan(bool desktopChanged);

    RegistrySourcePreparationState state(std::uint64_t clientGeneration) const;
    // True when the window may not serve as the switcher's source.
    bool rejectsSource(const WindowIdentity& identity) const;

    std::uint64_t desktopGeneration() const { return desktopGeneration_; }
    std::uint64_t membershipGeneration() const { return membershipGeneration_; }
    const std::set<std::uint64_t>& currentSpaceIDs() const { return currentSpaceIDs_; }
    const std::optional<std::uint64_t>& confirmedClientGeneration() const { return confirmedClientGeneration_; }
    const SourceWindows& sourceWindows() const { return sourceWindows_; }
    const std::optional<RegistrySourcePreparationContext>& inventoryBoundary() const { return inventoryBoundary_; }

private:
    std::uint64_t desktopGeneration_ = 0;
    std::uint64_t membershipGeneration_ = 0;
    std::set<std::uint64_t> currentSpaceIDs_;
    std::optional<std::uint64_t> confirmedClientGeneration_;
    SourceWindows sourceWindows_;
    std::optional<RegistrySourcePreparationContext> inventoryBoundary_;
};

}  // namespace vindrel
