#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"
#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelCore/Domain/Models/WindowItemSource.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Models/WindowPresentationState.hpp"

namespace vindrel {

// What an observer can know of one window, shared by the seeds that carry it into the registry
// and the registry's own windows.
struct WindowRegistryWindowFacts {
    WindowNodeID nodeID;
    ProcessInstanceID processInstanceID;
    // The window-server number; without one a seed never reaches the registry.
    std::optional<std::int64_t> nativeWindowNumber;
    std::string applicationName;
    std::string title;
    std::optional<WindowFrame> frame;
    std::optional<DisplayInfo> display;
    WindowItemSource source = WindowItemSource::unknown;
    bool isMinimized = false;
    bool isHidden = false;
    bool isOnScreen = false;
    // The desktops the window is on; may be empty.
    std::set<std::uint64_t> spaceIDs;
    WindowPresentationState presentationState = WindowPresentationState::ordinary;

    // Absent without a window-server number.
    std::optional<NativeWindowKey> nativeKey() const;

    // Text compares by canonical equivalence.
    bool operator==(const WindowRegistryWindowFacts& other) const;
};

}  // namespace vindrel
