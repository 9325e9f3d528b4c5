#pragma once

#include <cstdint>
#include <set>

#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelPlatform/Windowing/WindowServerRawWindow.hpp"

namespace vindrel {

// One registry window offered for Accessibility enrichment. Its process is the native key's, not the raw
// window's.
struct WindowServerMetadataCandidate {
    // The window as the window server last reported it.
    WindowServerRawWindow rawWindow;
    // Under which the registry knows the window.
    NativeWindowKey nativeKey;
    WindowNodeID nodeID;
    // Window-server child windows folded onto this window.
    std::set<std::int64_t> childWindowIDs;

    std::int32_t processIdentifier() const { return nativeKey.processInstanceID.processIdentifier; }

    bool operator==(const WindowServerMetadataCandidate&) const = default;
};

}  // namespace vindrel
