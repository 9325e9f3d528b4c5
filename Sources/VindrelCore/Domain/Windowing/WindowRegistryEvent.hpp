#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"
#include "VindrelCore/Domain/Models/SpaceInfo.hpp"
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Models/WindowPresentationState.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// One change reported to the registry: an order stamp and what happened. Stamps come from the
// one counter of the registry's owner; larger is newer.
struct WindowRegistryEvent {
    // A running application was seen with these properties.
    struct ApplicationUpsert {
        ProcessInstanceID processInstanceID;
        ApplicationRecord application;
        bool operator==(const ApplicationUpsert&) const = default;
    };
    // A process instance ended.
    struct ProcessRemoved {
        ProcessInstanceID processInstanceID;
        bool operator==(const ProcessRemoved&) const = default;
    };
    // The complete set of process instances now running.
    struct RunningProcessesReconciled {
        std::unordered_set<ProcessInstanceID> processInstanceIDs;
        bool operator==(const RunningProcessesReconciled&) const = default;
    };
    // A window was observed with these properties.
    struct WindowUpsert {
        WindowRegistryWindowSeed seed;
        bool operator==(const WindowUpsert&) const = default;
    };
    // A metadata read of one window finished; it names the title revision it started from.
    struct WindowMetadataUpdated {
        WindowNodeID nodeID;
        NativeWindowKey nativeKey;
        std::string title;
        std::uint64_t expectedTitleRevision = 0;
        WindowPresentationState presentationState = WindowPresentationState::ordinary;
        bool operator==(const WindowMetadataUpdated& other) const;
    };
    // A window went away.
    struct WindowRemoved {
        ProcessInstanceID processInstanceID;
        std::optional<std::int64_t> nativeWindowNumber;
        std::optional<WindowNodeID> nodeID;
        bool operator==(const WindowRemoved&) const = default;
    };
    // A window was destroyed for good; its recency history goes too.
    struct WindowLifecycleEnded {
        ProcessInstanceID processInstanceID;
        std::int64_t nativeWindowNumber = 0;
        std::optional<WindowNodeID> nodeID;
        bool operator==(const WindowLifecycleEnded&) const = default;
    };
    // The complete set of nodes that still exist for one process.
    struct ProcessWindowsReconciled {
        ProcessInstanceID processInstanceID;
        std::unordered_set<WindowNodeID> retainedNodeIDs;
        bool operator==(const ProcessWindowsReconciled&) const = default;
    };
    // The frontmost application changed; absent when none is frontmost.
    struct FrontmostProcessChanged {
        std::optional<std::int32_t> processIdentifier;
        bool operator==(const FrontmostProcessChanged&) const = default;
    };
    // A window was seen holding focus at `observedAt`; `recordsActivity` puts it in the ledger.
    struct WindowFocused {
        WindowRegistryWindowSeed seed;
        Date observedAt;
        bool recordsActivity = false;
        bool operator==(const WindowFocused&) const = default;
    };
    // A focus taken while the desktops moved (applied without recording activity) has been decided: held until
    // they settled, it enters the activity ledger; taken over by another window before then, it was the window
    // manager's passing focus and the window's recency returns to what it was. Nothing changes once the window
    // has been focused again since (its focus sequence differs).
    struct ProvisionalFocusEnded {
        WindowNodeID nodeID;
        std::uint64_t focusSequence = 0;
        bool held = false;
        std::optional<Date> previousLastFocusedAt;
        std::optional<std::uint64_t> previousFocusSequence;
        bool operator==(const ProvisionalFocusEnded&) const = default;
    };
    // Display layout and capability flags.
    struct Environment {
        std::vector<DisplayInfo> displays;
        bool accessibilityTrusted = false;
        bool nativeWindowIdentityAvailable = false;
        bool operator==(const Environment&) const = default;
    };
    // A full inventory pass finished. Without `allowsWindowRemoval` it only adds and updates;
    // with it, it is also authoritative for what is gone.
    struct InventoryReconciled {
        std::unordered_map<ProcessInstanceID, ApplicationRecord> applications;
        std::vector<WindowRegistryWindowSeed> windows;
        std::vector<DisplayInfo> displays;
        std::set<std::uint64_t> currentSpaceIDs;
        std::vector<SpaceInfo> spaces;
        bool accessibilityTrusted = false;
        bool allowsWindowRemoval = false;
        bool operator==(const InventoryReconciled&) const = default;
    };
    // The window engine changed state; `clearsWindows` drops the windows.
    struct WindowEngineStatusChanged {
        WindowEngineStatus status;
        bool clearsWindows = false;
        bool operator==(const WindowEngineStatusChanged&) const = default;
    };

    // The alternatives' order is the order of the case tags.
    using Payload = std::variant<ApplicationUpsert, ProcessRemoved, RunningProcessesReconciled, WindowUpsert,
                                 WindowMetadataUpdated, WindowRemoved, WindowLifecycleEnded, ProcessWindowsReconciled,
                                 FrontmostProcessChanged, WindowFocused, Environment, InventoryReconciled,
                                 WindowEngineStatusChanged, ProvisionalFocusEnded>;

    std::uint64_t sequence = 0;
    Payload payload;

    bool operator==(const WindowRegistryEvent&) const = default;
};

}  // namespace vindrel
