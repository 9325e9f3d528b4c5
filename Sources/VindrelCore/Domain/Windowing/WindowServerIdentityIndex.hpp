#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"

namespace vindrel {

// Joins the window server's window IDs to native window keys: child windows count for their top-level
// window, window ends can wait for an inventory to confirm them, and the program's own and non-application
// windows are filtered. Maps and sets are ordered so every walk over them is reproducible.
class WindowServerIdentityIndex {
public:
    using WindowID = std::uint32_t;
    using ProcessIdentifier = std::int32_t;

    // What one full window inventory yields.
    struct InventoryIdentities {
        std::map<WindowID, WindowID> canonicalWindowIDByObservedWindowID;
        std::map<WindowID, NativeWindowKey> nativeKeyByWindowID;
        std::set<WindowID> ignoredOwnWindowIDs;
        std::set<WindowID> nonApplicationWindowIDs;
        bool operator==(const InventoryIdentities&) const = default;
    };

    // What removing a process's windows took away.
    struct ProcessPurge {
        std::map<WindowID, NativeWindowKey> removedKeys;
        // The removed canonical IDs and every observed ID folded onto them.
        std::set<WindowID> removedWindowIDs;
        // Another instance with the same pid still holds windows.
        bool hasReplacementProcess = false;
        bool operator==(const ProcessPurge&) const = default;
    };

    const std::map<WindowID, WindowID>& canonicalWindowIDByObservedWindowID() const { return canonicalByObserved_; }
    const std::map<WindowID, NativeWindowKey>& nativeKeyByWindowID() const { return nativeKeyByWindowID_; }
    const std::map<ProcessIdentifier, ProcessInstanceID>& processInstanceIDByPID() const { return processByPID_; }
    const std::map<WindowID, NativeWindowKey>& deferredLifecycleEndByWindowID() const { return deferredEnds_; }
    const std::set<WindowID>& ignoredOwnWindowIDs() const { return ignoredOwnWindowIDs_; }
    const std::set<WindowID>& nonApplicationWindowIDs() const { return nonApplicationWindowIDs_; }

    // Lookups.
    WindowID canonicalWindowID(WindowID windowID) const;
    std::optional<NativeWindowKey> nativeKeyForCanonical(WindowID windowID) const;
    std::optional<NativeWindowKey> nativeKeyForObserved(WindowID windowID) const;
    // The ID carries this key and is recorded as its own top-level window.
    bool isStableTopLevel(WindowID windowID, const NativeWindowKey& nativeKey) const;
    std::set<WindowID> relatedWindowIDs(WindowID canonicalWindowID) const;
    // (observed ID, key of its canonical window), in observed-ID order.
    std::vector<std::pair<WindowID, NativeWindowKey>> observedNativeKeys() const;
    // Moves on whenever the canonical or key maps may have changed, so a projection of them can be reused
    // while it stands still. Not part of the index's value.
    std::uint64_t windowRevision() const { return windowRevision_.value; }

    // The remembered instance while the pid still runs the same application and the launch dates do not
    // disagree; otherwise a new instance. Changes nothing.
    ProcessInstanceID resolvedProcessInstanceID(const ApplicationRecord& application) const;
    // The remembered instance of the same application, whatever the launch dates; otherwise a new one.
    ProcessInstanceID terminatedProcessInstanceID(const ApplicationRecord& application) const;

    void rememberProcess(const ProcessInstanceID& processInstanceID);
    // Only when the remembered instance of its pid is exactly this one.
    void forgetProcessInstance(const ProcessInstanceID& processInstanceID);
    void forgetAllProcesses();

    // A removing install replaces the window state with the inventory's and returns the deferred ends the
    // inventory confirms (window gone or now under another key), in window-ID order; a non-removing one
    // only merges and returns nothing.
    std::vector<NativeWindowKey> install(const InventoryIdentities& identities,
                                         const std::map<ProcessIdentifier, ProcessInstanceID>& liveProcesses,
                                         bool allowsRemoval);
    // Folds the child onto its parent's top-level window; absent when the parent is unknown.
    std::optional<WindowID> mapChild(WindowID child, WindowID parent);
    // The window's key; recorded as a pending end only for a top-level ID.
    std::optional<NativeWindowKey> deferLifecycleEnd(WindowID windowID);
    void cancelDeferredLifecycleEnd(WindowID windowID);
    // Drops one canonical window and everything folded onto it.
    std::optional<NativeWindowKey> forget(WindowID windowID);
    ProcessPurge purge(const ProcessInstanceID& processInstanceID);
    ProcessPurge purge(ProcessIdentifier processIdentifier);

    // True when the event is the program's own window's (to be swallowed); its destroy ends the ignoring.
    bool consumeIgnoredOwnWindowEvent(WindowID windowID, bool isDestroy);
    void ignoreOwnWindow(WindowID windowID);
    // True when the event is to be dropped. A create or destroy clears the mark; a create still passes.
    bool filterNonApplicationEvent(WindowID windowID, bool isCreate, bool isDestroy);
    void markApplicationWindow(WindowID windowID);
    void markNonApplicationWindow(WindowID windowID);
    // Empties the window state; the process map stays.
    void resetWindows();

    bool operator==(const WindowServerIdentityIndex&) const = default;

private:
    ProcessPurge removeWindows(std::map<WindowID, NativeWindowKey> collected, bool hasReplacementProcess);

    std::map<WindowID, WindowID> canonicalByObserved_;
    std::map<WindowID, NativeWindowKey> nativeKeyByWindowID_;
    std::map<ProcessIdentifier, ProcessInstanceID> processByPID_;
    std::map<WindowID, NativeWindowKey> deferredEnds_;
    std::set<WindowID> ignoredOwnWindowIDs_;
    std::set<WindowID> nonApplicationWindowIDs_;
    // Equal whatever its count: two indexes with the same maps are equal.
    struct Revision {
        std::uint64_t value = 0;
        bool operator==(const Revision&) const { return true; }
    };
    Revision windowRevision_;
};

}  // namespace vindrel
