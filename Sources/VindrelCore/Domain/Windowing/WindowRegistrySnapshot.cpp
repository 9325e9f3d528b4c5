#include "VindrelCore/Domain/Windowing/WindowRegistrySnapshot.hpp"

#include <algorithm>

namespace vindrel {

WindowIndexSnapshot WindowRegistrySnapshot::indexSnapshot() const {
    WindowIndexSnapshot index;
    index.generatedAt = generatedAt;
    index.accessibilityTrusted = accessibilityTrusted;
    index.windowEngineStatus = windowEngineStatus;
    index.displays = displays;
    index.currentSpaceIDs = currentSpaceIDs;
    index.spaces = spaces;
    index.applications = applications;
    auto listed = [this](const WindowRegistryWindow& window) {
        switch (window.presentationState) {
            case WindowPresentationState::ordinary:
                return true;
            case WindowPresentationState::phantom:
                return false;
            case WindowPresentationState::unclassified:
            case WindowPresentationState::auxiliary:
                // A panel or dialog is offered only while it is where the keyboard is.
                return currentFocusedNodeID == window.nodeID;
        }
        return false;
    };
    // Sized to exactly what is listed, so no call leaves the allocator an outsized buffer to fault in.
    index.windows.reserve(static_cast<std::size_t>(std::count_if(windows.begin(), windows.end(), listed)));
    for (const auto& window : windows)
        if (listed(window)) index.windows.push_back(window.item(currentSpaceIDs));
    return index;
}

std::optional<WindowIdentity> WindowRegistrySnapshot::currentFocusedWindowIdentity() const {
    if (!currentFocusedNodeID) return std::nullopt;
    for (const auto& window : windows) {
        if (window.nodeID == *currentFocusedNodeID && window.presentationState != WindowPresentationState::phantom)
            return window.item(currentSpaceIDs).identity;
    }
    return std::nullopt;
}

}  // namespace vindrel
