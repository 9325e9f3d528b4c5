#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"
#include "VindrelPlatform/Windowing/WindowServerRawWindow.hpp"

namespace vindrel {

// What a window-server window is, read from its raw record: whether it is a top-level window, and the
// top-level window each child window belongs to. Pure.
struct WindowServerWindowTopology {
    // No parent, the normal level, and wider and taller than one point (a frame with a NaN or infinite
    // value never is).
    static bool isTopLevel(const WindowServerRawWindow& window);
    // Tag bit 60.
    static bool isMinimized(const WindowServerRawWindow& window);
    // Attribute bit 1.
    static bool isOnScreen(const WindowServerRawWindow& window);
    // The two lowest tag bits read 2.
    static bool isTaggedPhantom(const WindowServerRawWindow& window);

    // Each window that is top-level, or reaches one through parents of its own process, mapped to that
    // top-level window; the others are absent. A window number listed twice counts by its later record;
    // a cycle of parents ends the walk.
    static std::map<std::uint32_t, std::uint32_t> canonicalWindowIDs(const std::vector<WindowServerRawWindow>& windows);
    // Top-level window to the child windows folded onto it.
    static std::map<std::uint32_t, std::set<std::int64_t>> childrenByParentID(
        const std::map<std::uint32_t, std::uint32_t>& canonicalWindowIDs);

    // The seed both plans make of a top-level window: the raw frame, its display and the tag and attribute
    // flags, with what the plan decided for the rest.
    struct SeedDecisions {
        WindowNodeID nodeID;
        ProcessInstanceID processInstanceID;
        std::string title;
        std::set<std::uint64_t> spaceIDs;
        WindowPresentationState presentationState = WindowPresentationState::ordinary;
    };
    static WindowRegistryWindowSeed seed(const WindowServerRawWindow& window, const ApplicationRecord& application,
                                         SeedDecisions decisions, const std::vector<DisplayInfo>& displays,
                                         const Date& observedAt);
};

}  // namespace vindrel
