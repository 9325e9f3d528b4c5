#pragma once

#include "VindrelCore/Domain/Windowing/WindowRegistryWindowFacts.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// What one observer knows of one window at one moment; the registry folds seeds into its windows.
// Fields in order: the facts (`nodeID` through `presentationState`), then `observedAt`.
struct WindowRegistryWindowSeed : WindowRegistryWindowFacts {
    // When the observer saw the window in this state.
    Date observedAt;

    bool operator==(const WindowRegistryWindowSeed& other) const {
        return WindowRegistryWindowFacts::operator==(other) && observedAt == other.observedAt;
    }
};

}  // namespace vindrel
