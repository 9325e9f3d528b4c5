/*
 * Maps window IDs seen in events to a canonical window and from there to its native key, and
 * remembers which process instance holds each process identifier. Inventories fill the maps
 * through install, while single events add children, defer ends or remove entries in between.
 * Lookups take one step from observed to canonical, so a stored canonical ID must not itself be a
 * child. Changes to the window maps raise windowRevision_; changes to just the ignored or
 * non-application sets, or to the remembered processes, do not.
 */
#include "VindrelCore/Domain/Windowing/WindowServerIdentityIndex.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

ProcessInstanceID newInstance(const ApplicationRecord& application) {
    return ProcessInstanceID(application.bundleIdentifier, application.processIdentifier, application.launchDate);
}

// Continues from the iterator that erase returns, because the erased one is no longer valid.
template <class Map, class Predicate>
void eraseWhere(Map& map, Predicate shouldErase) {
    for (auto it = map.begin(); it != map.end();) it = shouldErase(*it) ? map.erase(it) : std::next(it);
}

}  // namespace

// An ID with no entry counts as its own canonical window, so the result alone does not show that
// the window is known.
WindowServerIdentityIndex::WindowID WindowServerIdentityIndex::canonicalWindowID(WindowID windowID) const {
    const auto found = canonicalByObserved_.find(windowID);
    return found != canonicalByObserved_.end() ? found->second : windowID;
}

std::optional<NativeWindowKey> WindowServerIdentityIndex::nativeKeyForCanonical(WindowID windowID) const {
    const auto found = nativeKeyByWindowID_.find(windowID);
    if (found == nativeKeyByWindowID_.end()) return std::nullopt;
    return found->second;
}

std::optional<NativeWindowKey> WindowServerIdentityIndex::nativeKeyForObserved(WindowID windowID) const {
    return nativeKeyForCanonical(canonicalWindowID(windowID));
}

// Needs an explicit entry mapping the window to itself. canonicalWindowID would return the same ID
// for an unmapped window, so the map is read directly to tell the two apart.
bool WindowServerIdentityIndex::isStableTopLevel(WindowID windowID, const NativeWindowKey& nativeKey) const {
    const auto key = nativeKeyForCanonical(windowID);
    const auto canonical = canonicalByObserved_.find(windowID);
    return key && *key == nativeKey && canonical != canonicalByObserved_.end() && canonical->second == windowID;
}

// Scans the whole map, since it is keyed by observed ID. The canonical ID is in the result even
// when nothing maps to it.
std::set<WindowServerIdentityIndex::WindowID> WindowServerIdentityIndex::relatedWindowIDs(WindowID canonicalWindowID) const {
    std::set<WindowID> related{canonicalWindowID};
    for (const auto& [observed, canonical] : canonicalByObserved_)
        if (canonical == canonicalWindowID) related.insert(observed);
    return related;
}

std::vector<std::pair<WindowServerIdentityIndex::WindowID, NativeWindowKey>> WindowServerIdentityIndex::observedNativeKeys()
    const {
    std::vector<std::pair<WindowID, NativeWindowKey>> pairs;
    for (const auto& [observed, canonical] : canonicalByObserved_)
        if (auto key = nativeKeyForCanonical(canonical)) pairs.emplace_back(observed, std::move(*key));
    return pairs;
}

// Prefers the remembered instance so that one process keeps one identity when a record lacks its
// launch date. A date missing on either side counts as agreement; two different dates mean the
// process identifier now belongs to another launch, and a new instance is built from the record.
ProcessInstanceID WindowServerIdentityIndex::resolvedProcessInstanceID(const ApplicationRecord& application) const {
    const auto found = processByPID_.find(application.processIdentifier);
    if (found != processByPID_.end()) {
        const ProcessInstanceID& remembered = found->second;
        const bool datesAgree =
            !remembered.launchedAt || !application.launchDate || *remembered.launchedAt == *application.launchDate;
        if (text::canonicallyEqual(remembered.bundleIdentifier, application.bundleIdentifier) && datesAgree)
            return remembered;
    }
    return newInstance(application);
}

// Looser than resolvedProcessInstanceID: launch dates are not compared, so the remembered instance
// is returned even when the record carries another date.
ProcessInstanceID WindowServerIdentityIndex::terminatedProcessInstanceID(const ApplicationRecord& application) const {
    const auto found = processByPID_.find(application.processIdentifier);
    if (found != processByPID_.end() &&
        text::canonicallyEqual(found->second.bundleIdentifier, application.bundleIdentifier))
        return found->second;
    return newInstance(application);
}

void WindowServerIdentityIndex::rememberProcess(const ProcessInstanceID& processInstanceID) {
    processByPID_.insert_or_assign(processInstanceID.processIdentifier, processInstanceID);
}

// Erases only an exact match, so a late call for an old instance leaves a newer one with the same
// process identifier in place.
void WindowServerIdentityIndex::forgetProcessInstance(const ProcessInstanceID& processInstanceID) {
    const auto found = processByPID_.find(processInstanceID.processIdentifier);
    if (found != processByPID_.end() && found->second == processInstanceID) processByPID_.erase(found);
}

void WindowServerIdentityIndex::forgetAllProcesses() { processByPID_.clear(); }

std::vector<NativeWindowKey> WindowServerIdentityIndex::install(
    const InventoryIdentities& identities, const std::map<ProcessIdentifier, ProcessInstanceID>& liveProcesses,
    bool allowsRemoval) {
    ++windowRevision_.value;
    // Without removal the inventory is merged: its entries overwrite or add, absent windows stay,
    // and deferred ends keep waiting for an inventory that may remove.
    if (!allowsRemoval) {
        for (const auto& [observed, canonical] : identities.canonicalWindowIDByObservedWindowID)
            canonicalByObserved_.insert_or_assign(observed, canonical);
        for (const auto& [windowID, key] : identities.nativeKeyByWindowID) nativeKeyByWindowID_.insert_or_assign(windowID, key);
        ignoredOwnWindowIDs_.insert(identities.ignoredOwnWindowIDs.begin(), identities.ignoredOwnWindowIDs.end());
        nonApplicationWindowIDs_.insert(identities.nonApplicationWindowIDs.begin(),
                                        identities.nonApplicationWindowIDs.end());
        return {};
    }
    // Drops remembered processes that are gone or whose identifier now has another instance. Live
    // processes not yet remembered are not added here.
    eraseWhere(processByPID_, [&](const auto& entry) {
        const auto live = liveProcesses.find(entry.first);
        return live == liveProcesses.end() || !(live->second == entry.second);
    });
    canonicalByObserved_ = identities.canonicalWindowIDByObservedWindowID;
    nativeKeyByWindowID_ = identities.nativeKeyByWindowID;
    ignoredOwnWindowIDs_ = identities.ignoredOwnWindowIDs;
    nonApplicationWindowIDs_ = identities.nonApplicationWindowIDs;
    std::vector<NativeWindowKey> confirmedEnds;
    // Runs after the maps are replaced, because a deferred end is judged against the new
    // inventory. If window 7 was deferred with key K and still has K, the end is dropped; if 7 is
    // missing or has another key, K is returned as ended.
    for (const auto& [windowID, key] : deferredEnds_) {
        const auto now = nativeKeyForCanonical(windowID);
        if (!now || !(*now == key)) confirmedEnds.push_back(key);
    }
    deferredEnds_.clear();
    return confirmedEnds;
}

// Stores the parent's canonical ID rather than the parent, which keeps lookups to one step: with
// 20 mapped to 10, adding child 30 under 20 stores 30 to 10. A parent with only a native key is
// its own canonical window; an unknown parent changes nothing and gives no value.
std::optional<WindowServerIdentityIndex::WindowID> WindowServerIdentityIndex::mapChild(WindowID child, WindowID parent) {
    WindowID canonical = parent;
    if (const auto found = canonicalByObserved_.find(parent); found != canonicalByObserved_.end())
        canonical = found->second;
    else if (!nativeKeyByWindowID_.contains(parent))
        return std::nullopt;
    ++windowRevision_.value;
    canonicalByObserved_.insert_or_assign(child, canonical);
    nonApplicationWindowIDs_.erase(child);
    return canonical;
}

std::optional<NativeWindowKey> WindowServerIdentityIndex::deferLifecycleEnd(WindowID windowID) {
    const WindowID canonical = canonicalWindowID(windowID);
    auto key = nativeKeyForCanonical(canonical);
    if (!key) return std::nullopt;
    // Only the canonical window's own end is held for the next removing inventory. For a child the
    // caller still gets the canonical window's key, but nothing is deferred.
    if (canonical == windowID) deferredEnds_.insert_or_assign(windowID, *key);
    return key;
}

void WindowServerIdentityIndex::cancelDeferredLifecycleEnd(WindowID windowID) { deferredEnds_.erase(windowID); }

// Takes the ID as given, without resolving it to a canonical window. The key is read before
// erasing so it can be returned, and children mapped to the window lose their entries too.
std::optional<NativeWindowKey> WindowServerIdentityIndex::forget(WindowID windowID) {
    auto key = nativeKeyForCanonical(windowID);
    ++windowRevision_.value;
    nativeKeyByWindowID_.erase(windowID);
    eraseWhere(canonicalByObserved_,
               [&](const auto& entry) { return entry.first == windowID || entry.second == windowID; });
    return key;
}

// Collects the windows of this exact instance. A window with the same process identifier but
// another instance is kept and reported through hasReplacementProcess. The remembered process is
// left alone, unlike in the overload by identifier.
WindowServerIdentityIndex::ProcessPurge WindowServerIdentityIndex::purge(const ProcessInstanceID& processInstanceID) {
    std::map<WindowID, NativeWindowKey> collected;
    bool hasReplacementProcess = false;
    for (const auto& [windowID, key] : nativeKeyByWindowID_) {
        if (key.processInstanceID == processInstanceID)
            collected.emplace(windowID, key);
        else if (key.processInstanceID.processIdentifier == processInstanceID.processIdentifier)
            hasReplacementProcess = true;
    }
    return removeWindows(std::move(collected), hasReplacementProcess);
}

WindowServerIdentityIndex::ProcessPurge WindowServerIdentityIndex::purge(ProcessIdentifier processIdentifier) {
    processByPID_.erase(processIdentifier);
    std::map<WindowID, NativeWindowKey> collected;
    for (const auto& [windowID, key] : nativeKeyByWindowID_)
        if (key.processInstanceID.processIdentifier == processIdentifier) collected.emplace(windowID, key);
    // Windows of every instance with this identifier were collected, so no replacement can remain.
    return removeWindows(std::move(collected), false);
}

WindowServerIdentityIndex::ProcessPurge WindowServerIdentityIndex::removeWindows(
    std::map<WindowID, NativeWindowKey> collected, bool hasReplacementProcess) {
    ProcessPurge result;
    ++windowRevision_.value;
    for (const auto& [windowID, key] : collected) result.removedWindowIDs.insert(windowID);
    // Children must be gathered while their mappings still exist; the erasing below relies on this
    // completed set.
    for (const auto& [observed, canonical] : canonicalByObserved_)
        if (collected.contains(canonical)) result.removedWindowIDs.insert(observed);
    for (const auto& [windowID, key] : collected) {
        nativeKeyByWindowID_.erase(windowID);
        deferredEnds_.erase(windowID);
    }
    eraseWhere(canonicalByObserved_, [&](const auto& entry) {
        return result.removedWindowIDs.contains(entry.first) || result.removedWindowIDs.contains(entry.second);
    });
    result.removedKeys = std::move(collected);
    result.hasReplacementProcess = hasReplacementProcess;
    return result;
}

// Returns true when the event belongs to an ignored window and is used up. The destroy event is
// used up as well, but it ends the ignoring, so a later window with the same ID is not swallowed.
bool WindowServerIdentityIndex::consumeIgnoredOwnWindowEvent(WindowID windowID, bool isDestroy) {
    if (!ignoredOwnWindowIDs_.contains(windowID)) return false;
    if (isDestroy) ignoredOwnWindowIDs_.erase(windowID);
    return true;
}

void WindowServerIdentityIndex::ignoreOwnWindow(WindowID windowID) { ignoredOwnWindowIDs_.insert(windowID); }

// True means the event is to be dropped. A create clears the mark and passes through, since the ID
// may now stand for a different window; a destroy clears it but is still dropped; other events are
// dropped and keep the mark.
bool WindowServerIdentityIndex::filterNonApplicationEvent(WindowID windowID, bool isCreate, bool isDestroy) {
    if (!nonApplicationWindowIDs_.contains(windowID)) return false;
    if (isCreate || isDestroy) nonApplicationWindowIDs_.erase(windowID);
    return !isCreate;
}

void WindowServerIdentityIndex::markApplicationWindow(WindowID windowID) { nonApplicationWindowIDs_.erase(windowID); }

void WindowServerIdentityIndex::markNonApplicationWindow(WindowID windowID) { nonApplicationWindowIDs_.insert(windowID); }

// Clears what is known of windows but keeps the remembered processes, which forgetAllProcesses
// clears separately.
void WindowServerIdentityIndex::resetWindows() {
    ++windowRevision_.value;
    canonicalByObserved_.clear();
    nativeKeyByWindowID_.clear();
    deferredEnds_.clear();
    ignoredOwnWindowIDs_.clear();
    nonApplicationWindowIDs_.clear();
}

}  // namespace vindrel
