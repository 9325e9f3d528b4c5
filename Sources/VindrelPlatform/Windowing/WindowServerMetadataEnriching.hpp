#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowPresentationState.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"

namespace vindrel {

// The window-server windows of one process that a caller wants described. Window numbers are widened to
// signed integers here.
struct WindowServerMetadataRequest {
    std::int32_t processIdentifier = 0;
    std::set<std::int64_t> windowIDs;
    // Child window number to parent window number, for children the window server knows: an Accessibility
    // window numbered as a child stands for its requested parent.
    std::map<std::int64_t, std::int64_t> parentWindowIDsByChildID;

    bool operator==(const WindowServerMetadataRequest&) const = default;
};

// What the Accessibility interface says of one requested window.
struct WindowServerAXMetadata {
    std::int32_t processIdentifier = 0;
    // Always one of the request's windows.
    std::int64_t windowID = 0;
    // "" when the window has none or it cannot be read.
    std::string title;
    // "" when the attribute is absent.
    std::string role;
    std::string subrole;
    // Only ordinary or auxiliary here.
    WindowPresentationState presentationState = WindowPresentationState::ordinary;
    // A wrapper of its own for every record the worker makes.
    RegistryAXElementRef element;

    // The element compares by object, as holders share it.
    bool operator==(const WindowServerAXMetadata&) const = default;
};

struct WindowServerMetadataEnrichmentResult {
    // In request order, and within a request in the order of the application's window list.
    std::vector<WindowServerAXMetadata> metadata;
    // Processes whose Accessibility windows were all read and matched.
    std::set<std::int32_t> verifiedProcessIdentifiers;
    // Requested windows some Accessibility window stands for, directly or as the parent of its own number.
    std::set<std::int64_t> representedWindowIDs;
    // Requested windows whose role or subrole could not be read; they want a later read.
    std::set<std::int64_t> failedWindowIDs;

    bool operator==(const WindowServerMetadataEnrichmentResult&) const = default;
};

// Reads the Accessibility side of window-server windows; the coordinators hold this, tests inject their own.
class WindowServerMetadataEnriching {
public:
    virtual ~WindowServerMetadataEnriching() = default;
    // Never fails: a cancelled or unreadable process contributes nothing.
    virtual Task<WindowServerMetadataEnrichmentResult> enrich(std::vector<WindowServerMetadataRequest> requests,
                                                              NativeWindowIDProvider provider) = 0;
};

}  // namespace vindrel
