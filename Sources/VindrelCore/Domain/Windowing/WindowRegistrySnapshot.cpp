#include "VindrelCore/Domain/Windowing/WindowRegistrySnapshot.hpp"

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
    index.windows.reserve(windows.size());
    for (const auto& window : windows) {
        bool listed = false;
        switch (window.presentationState) {
            case WindowPresentationState::ordinary:
                listed = true;
                break;
            case WindowPresentationState::phantom:
                listed = false;
                break;
            case WindowPresentationState::unclassified:
            case WindowPresentationState::auxiliary:
                // A panel or dialog is offered only while it is where the keyboard is.
                listed = currentFocusedNodeID == window.nodeID;
                break;
        }
        if (listed) index.windows.push_back(window.item(currentSpaceIDs));
    }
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
