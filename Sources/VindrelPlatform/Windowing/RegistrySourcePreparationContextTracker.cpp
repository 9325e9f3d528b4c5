/*
 * Two counters and the set of current desktops describe the window-server world.
 * inventoryWillStart copies them, and inventoryInstalled adopts its windows only while that copy
 * still matches. spaceTransitionBegan moves the counters, which makes a running inventory stale,
 * and withdraws the confirmation that state reports. rejectsSource answers from the windows
 * adopted last.
 */
#include "VindrelPlatform/Windowing/RegistrySourcePreparationContextTracker.hpp"

#include <utility>

#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

namespace {
const Logger& focusLogger() {
    static const Logger logger("WindowFocus");
    return logger;
}
}  // namespace

void RegistrySourcePreparationContextTracker::inventoryWillStart(std::uint64_t clientGeneration) {
    inventoryBoundary_ =
        RegistrySourcePreparationContext{clientGeneration, desktopGeneration_, membershipGeneration_, currentSpaceIDs_};
}

void RegistrySourcePreparationContextTracker::inventoryInstalled(std::set<std::uint64_t> currentSpaceIDs,
                                                                 std::uint64_t clientGeneration,
                                                                 std::vector<WindowRegistryWindowSeed> windows) {
    // Stale: a transition or a newer client came after the inventory started.
    if (!inventoryBoundary_ || inventoryBoundary_->clientGeneration != clientGeneration ||
        inventoryBoundary_->desktopGeneration != desktopGeneration_ ||
        inventoryBoundary_->membershipGeneration != membershipGeneration_ ||
        inventoryBoundary_->currentSpaceIDs != currentSpaceIDs_)
        return;
    // An inventory without desktops only withdraws the confirmation; the earlier desktops and
    // windows stay in place.
    if (currentSpaceIDs.empty()) {
        confirmedClientGeneration_.reset();
        return;
    }
    // A different set counts as a desktop change even if no transition was announced: going from
    // {1} to {2} adds one, while the first adoption, from the empty set, adds nothing.
    if (!currentSpaceIDs_.empty() && currentSpaceIDs_ != currentSpaceIDs) ++desktopGeneration_;
    currentSpaceIDs_ = std::move(currentSpaceIDs);
    sourceWindows_.clear();
    sourceWindows_.reserve(windows.size());
    std::size_t repeated = 0;
    for (auto& window : windows) {
        // Copied first, so the key is not read from a window that the same call moves from.
        const WindowNodeID node = window.nodeID;
        const auto [entry, inserted] = sourceWindows_.insert_or_assign(node, std::move(window));
        if (!inserted) ++repeated;
    }
    // The registry hands out one node ID per window; a repeat is the producer's fault and must not
    // cost the inventory.
    if (repeated > 0)
        focusLogger().info(LogFormat::render("Source inventory repeated node IDs count=%lu clientGeneration=%llu",
                                             {repeated, clientGeneration}));
    confirmedClientGeneration_ = clientGeneration;
}

void RegistrySourcePreparationContextTracker::spaceTransitionBegan(bool desktopChanged) {
    if (desktopChanged) ++desktopGeneration_;
    // Moves on even when the desktops did not change, so an inventory already running is not
    // adopted.
    ++membershipGeneration_;
    confirmedClientGeneration_.reset();
}

RegistrySourcePreparationState RegistrySourcePreparationContextTracker::state(std::uint64_t clientGeneration) const {
    // An empty confirmation equals no client generation, so the flag is false before the first
    // adoption and after a transition.
    return RegistrySourcePreparationState{
        RegistrySourcePreparationContext{clientGeneration, desktopGeneration_, membershipGeneration_, currentSpaceIDs_},
        confirmedClientGeneration_ == clientGeneration};
}

bool RegistrySourcePreparationContextTracker::rejectsSource(const WindowIdentity& identity) const {
    if (!identity.nodeID) return true;
    const auto found = sourceWindows_.find(*identity.nodeID);
    if (found == sourceWindows_.end()) return true;
    const WindowRegistryWindowSeed& window = found->second;
    if (window.nativeWindowNumber != identity.windowNumber) return true;
    if (window.processInstanceID.processIdentifier != identity.processIdentifier) return true;
    if (window.isHidden || window.isMinimized) return true;
    // One current desktop among the window's own is enough; a window that lists none is rejected.
    for (const auto space : window.spaceIDs)
        if (currentSpaceIDs_.count(space) != 0) return false;
    return true;
}

}  // namespace vindrel
