/*
 * Folds sequenced events into one in-memory picture of processes, windows, focus and environment.
 * `apply` picks the rule for an event's payload, and each rule answers with a mutation that tells
 * whether anything changed. Windows are held by node, with a second map from native key to node
 * that has to be kept in step; stored sequences and tombstones let late events be refused. Focus
 * recency lives both on the window and in the activity ledger, and the rules carry it from one to
 * the other. Inventory and other bulk rules are composed from the single-item ones, and `snapshot`
 * copies the outcome in a fixed order.
 */
#include "VindrelCore/Domain/Windowing/WindowRegistryState.hpp"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

using Mutation = WindowRegistryMutation;

// Built on the first call, so it does not depend on the order in which static objects are
// initialised; the language makes that first call safe across threads.
const Logger& registryLogger() {
    static const Logger logger("WindowRegistry");
    return logger;
}

// The default handler. With NDEBUG defined the assert expands to nothing, and a breach then leaves
// just the logged message behind.
void assertProducerContract(std::string_view) {
    assert(false && "a registry event producer broke its contract");
}

// One mutex for the whole process, because the handler it guards is shared by all registry states
// and not held per instance.
std::mutex& producerContractMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared handler itself, so a caller has to hold
// `producerContractMutex()` for as long as it reads or replaces it.
WindowRegistryState::ProducerContractHandler& producerContractHandler() {
    static WindowRegistryState::ProducerContractHandler handler = assertProducerContract;
    return handler;
}

// Logs the breach (never with text from other programs) and hands it to the handler.
void reportProducerContractBreach(const std::string& message) {
    registryLogger().fault(message);
    WindowRegistryState::ProducerContractHandler handler;
    {
        // The handler is copied under the lock and called after the lock is released. A handler
        // that itself calls `setProducerContractHandler` would otherwise lock a non-recursive
        // mutex twice.
        std::lock_guard lock(producerContractMutex());
        handler = producerContractHandler();
    }
    if (handler) handler(message);
}

// Stale means strictly older than the stored stamp; an equal sequence is accepted.
template <class Map, class Key>
bool isStaleAgainst(const Map& stamps, const Key& key, std::uint64_t sequence) {
    // A key without a stamp is not stale. With a stored stamp of 7, sequence 6 is stale while 7
    // and 8 pass.
    const auto found = stamps.find(key);
    return found != stamps.end() && sequence < found->second;
}

// Folds one rule's outcome into a compound rule's: flags or-ed, removals united, no node.
void accumulate(Mutation& total, const Mutation& part) {
    total.changed = total.changed || part.changed;
    total.activityChanged = total.activityChanged || part.activityChanged;
    total.removedNodeIDs.insert(part.removedNodeIDs.begin(), part.removedNodeIDs.end());
}

// Leaves `activityChanged` false and the removals empty; rules that touch the ledger or drop a
// window fill those in themselves.
Mutation changedMutation(bool changed, std::optional<WindowNodeID> nodeID = std::nullopt) {
    Mutation mutation;
    mutation.changed = changed;
    mutation.nodeID = std::move(nodeID);
    return mutation;
}

// Builds the first record of a window. `nodeID` is passed separately because the caller may have
// settled on another identifier than the one the seed carries.
WindowRegistryWindow newWindow(const WindowRegistryWindowSeed& seed, const WindowNodeID& nodeID,
                               const std::optional<WindowActivityEntry>& entry, std::uint64_t sequence) {
    WindowRegistryWindow window;
    // Assigns through the facts type, so the observed facts are copied in one go and the
    // registry's own fields are left for the lines below.
    static_cast<WindowRegistryWindowFacts&>(window) = seed;
    window.nodeID = nodeID;
    window.lastSeenAt = seed.observedAt;
    // A window the ledger already knows starts with its earlier recency instead of sorting among
    // the never-focused ones.
    if (entry) {
        window.lastFocusedAt = entry->lastFocusedAt;
        window.focusSequence = entry->focusSequence;
    }
    window.discoverySequence = sequence;
    window.titleRevision = sequence;
    window.metadataSequence = sequence;
    return window;
}

// Takes what a seed observed into a known window; identity, discovery and focus stay.
void takeObservedValues(WindowRegistryWindow& window, const WindowRegistryWindowSeed& seed, std::uint64_t sequence,
                        bool replacesSpaceIDs) {
    window.applicationName = seed.applicationName;
    // Compared before the title is overwritten. A canonically equal title keeps its revision, so a
    // title read already under way against that revision can still be accepted by
    // `updateMetadata`.
    if (!text::canonicallyEqual(window.title, seed.title)) window.titleRevision = sequence;
    window.title = seed.title;
    // A seed without a frame or display leaves the last known value in place instead of clearing
    // it.
    if (seed.frame) window.frame = seed.frame;
    if (seed.display) window.display = seed.display;
    window.source = seed.source;
    window.nativeWindowNumber = seed.nativeWindowNumber;
    window.isMinimized = seed.isMinimized;
    window.isHidden = seed.isHidden;
    window.isOnScreen = seed.isOnScreen;
    window.presentationState = seed.presentationState;
    if (seed.source == WindowItemSource::windowServer) {
        // The window server knows a window's desktops; an empty set is news only when the
        // producer says it replaces them.
        if (replacesSpaceIDs || !seed.spaceIDs.empty()) window.spaceIDs = seed.spaceIDs;
    } else {
        // Other observers see part of the desktops at best: they add, never remove.
        window.spaceIDs.insert(seed.spaceIDs.begin(), seed.spaceIDs.end());
    }
    // The last-seen time moves forward only: a seed accepted by sequence may still carry an older
    // observation time.
    if (!(seed.observedAt < window.lastSeenAt)) window.lastSeenAt = seed.observedAt;
    window.metadataSequence = sequence;
}

// Most recently focused first, never-focused last; then latest seen; then node identifier.
bool windowOrder(const WindowRegistryWindow& a, const WindowRegistryWindow& b) {
    // A missing focus sequence counts as 0, so it ranks below every positive one and ties with a
    // stored 0, leaving the last-seen time to decide.
    const std::uint64_t focusA = a.focusSequence.value_or(0);
    const std::uint64_t focusB = b.focusSequence.value_or(0);
    if (focusA != focusB) return focusA > focusB;
    if (b.lastSeenAt < a.lastSeenAt) return true;
    if (a.lastSeenAt < b.lastSeenAt) return false;
    // Byte order of the UUID is the code-point order of its upper-case 8-4-4-4-12 text.
    return a.nodeID.rawValue < b.nodeID.rawValue;
}

}  // namespace

// Members are initialised in declaration order, so `latestEventSequence_` has to stay declared
// ahead of `activityLedger_`: it reads the parameter that the latter moves from. Starting at the
// ledger's highest focus sequence means that after a ledger reaching 40, a frontmost change
// numbered 39 already counts as late. An empty generator is replaced by the random one.
WindowRegistryState::WindowRegistryState(WindowActivityLedger activityLedger, UuidGenerator uuidGenerator)
    : latestEventSequence_(activityLedger.maximumFocusSequence()),
      activityLedger_(std::move(activityLedger)),
      uuidGenerator_(uuidGenerator ? std::move(uuidGenerator) : randomUuidGenerator()) {}

// Returns the handler that was in force, so a caller can put it back later. Passing an empty
// handler restores the asserting default.
WindowRegistryState::ProducerContractHandler WindowRegistryState::setProducerContractHandler(
    ProducerContractHandler handler) {
    std::lock_guard lock(producerContractMutex());
    return std::exchange(producerContractHandler(), handler ? std::move(handler) : assertProducerContract);
}

std::optional<WindowNodeID> WindowRegistryState::nodeID(const NativeWindowKey& key) const {
    const auto found = nodeIDByNativeKey_.find(key);
    if (found == nodeIDByNativeKey_.end()) return std::nullopt;
    return found->second;
}

// Hands out a copy, so the result does not follow later events and stays usable after the window
// is removed.
std::optional<WindowRegistryWindow> WindowRegistryState::window(const WindowNodeID& nodeID) const {
    const auto found = windowsByNodeID_.find(nodeID);
    if (found == windowsByNodeID_.end()) return std::nullopt;
    return found->second;
}

// Joins both maps because a window can be registered for a process that has no application record;
// looking at applications alone would miss such a process during reconciliation.
std::unordered_set<ProcessInstanceID> WindowRegistryState::allProcessInstanceIDs() const {
    std::unordered_set<ProcessInstanceID> ids;
    for (const auto& [id, application] : applications_) ids.insert(id);
    for (const auto& [node, window] : windowsByNodeID_) ids.insert(window.processInstanceID);
    return ids;
}

// Returns a set because one process identifier can belong to more than one process instance.
std::unordered_set<ProcessInstanceID> WindowRegistryState::processInstanceIDs(std::int32_t processIdentifier) const {
    auto ids = allProcessInstanceIDs();
    std::erase_if(ids, [&](const ProcessInstanceID& id) { return id.processIdentifier != processIdentifier; });
    return ids;
}

// MARK: - Entry point

WindowRegistryMutation WindowRegistryState::apply(const WindowRegistryEvent& event) {
    const std::uint64_t s = event.sequence;
    // Kept from before this event is counted, so the frontmost check below compares the event with
    // those that came earlier and not with itself.
    const std::uint64_t previousLatest = latestEventSequence_;
    // A late event does not pull the mark back: after 20, an event numbered 18 leaves it at 20.
    latestEventSequence_ = std::max(latestEventSequence_, s);

    const Mutation mutation = std::visit(
        [&](const auto& payload) -> Mutation {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, WindowRegistryEvent::ApplicationUpsert>) {
                return upsertApplication(payload.processInstanceID, payload.application, s);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::ProcessRemoved>) {
                return removeProcess(payload.processInstanceID, s);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::RunningProcessesReconciled>) {
                return reconcileRunningProcesses(payload.processInstanceIDs, s);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::WindowUpsert>) {
                return upsertWindow(payload.seed, s, false);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::WindowMetadataUpdated>) {
                return updateMetadata(payload, s);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::WindowRemoved>) {
                return removeWindow(payload.processInstanceID, payload.nativeWindowNumber, payload.nodeID, s);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::WindowLifecycleEnded>) {
                return endWindowLifecycle(payload, s);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::ProcessWindowsReconciled>) {
                return reconcileProcessWindows(payload.processInstanceID, payload.retainedNodeIDs, s);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::FrontmostProcessChanged>) {
                // The rule ignores the sequence, so a frontmost change held back behind later events
                // would undo them; producers apply these at once.
                if (s < previousLatest)
                    reportProducerContractBreach("frontmost process change applied late: sequence=" +
                                                 std::to_string(s) + " latest=" + std::to_string(previousLatest));
                return changeFrontmostProcess(payload.processIdentifier);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::WindowFocused>) {
                return focusWindow(payload.seed, payload.observedAt, s, payload.recordsActivity);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::Environment>) {
                return updateEnvironment(payload);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::InventoryReconciled>) {
                return reconcileInventory(payload, s);
            } else if constexpr (std::is_same_v<Payload, WindowRegistryEvent::WindowEngineStatusChanged>) {
                return updateWindowEngineStatus(payload.status, payload.clearsWindows, s);
            } else {
                // This last branch takes whatever no branch above matched, so a new payload kind
                // without its own branch stops the build here instead of being handled as an ended
                // provisional focus.
                static_assert(std::is_same_v<Payload, WindowRegistryEvent::ProvisionalFocusEnded>);
                return endProvisionalFocus(payload);
            }
        },
        event.payload);

    if (mutation.changed) ++generation_;  // unsigned: wraps past the largest value
    return mutation;
}

// MARK: - Membership

bool WindowRegistryState::isProcessRemovalNewer(const ProcessInstanceID& id, std::uint64_t s) const {
    // A removal stamp still on record decides alone. The floor below is asked only about a process
    // with neither such a stamp nor any trace among the applications.
    if (processTombstones_.contains(id)) return processTombstones_.isStale(id, s);
    // A process the registry knows was not removed; an unknown one this old may be one whose stamp was let go.
    if (applications_.contains(id) || applicationSequence_.contains(id)) return false;
    return processTombstones_.isAtOrBelowFloor(s);
}

WindowRegistryMutation WindowRegistryState::upsertApplication(const ProcessInstanceID& id,
                                                              const ApplicationRecord& application,
                                                              std::uint64_t s) {
    if (isProcessRemovalNewer(id, s) || isStaleAgainst(applicationSequence_, id, s)) return {};
    const auto known = applications_.find(id);
    // Worked out before the record is overwritten, since `known` points at the stored one and
    // would afterwards compare the new record with itself.
    const bool changed = known == applications_.end() || !(known->second == application);
    applications_[id] = application;
    // The stamp advances even when the record is the same, so an older event that arrives
    // afterwards cannot bring back outdated values.
    applicationSequence_[id] = s;
    // An accepted upsert makes the process live again; from here on its application stamp does the
    // work of refusing older upserts.
    processTombstones_.erase(id);
    return changedMutation(changed);
}

WindowRegistryMutation WindowRegistryState::removeProcess(const ProcessInstanceID& id, std::uint64_t s) {
    if (isProcessRemovalNewer(id, s)) return {};
    // Recorded even for a process the registry has not met, so a late upsert is still refused:
    // after a removal at 12, an upsert numbered 10 must not create the process.
    processTombstones_.record(id, s);

    Mutation mutation;
    for (auto it = windowsByNodeID_.begin(); it != windowsByNodeID_.end();) {
        if (!(it->second.processInstanceID == id)) {
            ++it;
            continue;
        }
        // The key and the node are read from the entry before it is erased below. Both get
        // tombstones, so neither a late seed for the same native window nor one carrying the old
        // node revives it.
        if (const auto key = it->second.nativeKey()) {
            nodeIDByNativeKey_.erase(*key);
            nativeTombstones_.record(*key, s);
        }
        nodeTombstones_.record(it->first, s);
        mutation.removedNodeIDs.insert(it->first);
        // `erase` returns the next entry, which is why the iterator is advanced by hand only in
        // the branch that keeps a window.
        it = windowsByNodeID_.erase(it);
    }
    const bool hadApplication = applications_.erase(id) > 0;
    // Ledger entries are dropped whether or not a window was registered, as history can exist for
    // a process whose windows are not in the registry.
    mutation.activityChanged = activityLedger_.removeEntries(id);
    applicationSequence_.erase(id);
    if (currentFocusedNodeID_ && mutation.removedNodeIDs.contains(*currentFocusedNodeID_))
        currentFocusedNodeID_.reset();

    // With neither an application nor a window to remove, only lost ledger history counts as a
    // change, and the frontmost process is left as it is.
    if (!hadApplication && mutation.removedNodeIDs.empty()) {
        mutation.changed = mutation.activityChanged;
    } else {
        mutation.changed = true;
        if (currentFrontmostProcessIdentifier_ == id.processIdentifier) currentFrontmostProcessIdentifier_.reset();
    }
    return mutation;
}

WindowRegistryMutation WindowRegistryState::reconcileRunningProcesses(
    const std::unordered_set<ProcessInstanceID>& running, std::uint64_t s) {
    Mutation mutation;
    // The identifiers come as a separate set, so `removeProcess` may erase from both maps while
    // this loop runs.
    for (const auto& id : allProcessInstanceIDs()) {
        if (!running.contains(id)) accumulate(mutation, removeProcess(id, s));
    }
    return mutation;
}

// Registers a window or refreshes a known one. A mutation without a node means the seed was
// refused, and `focusWindow` and `reconcileInventory` rely on that to skip it. `ledgerIndex` may
// be null; if given, it has to mirror the current ledger, because it is consulted in the ledger's
// place.
WindowRegistryMutation WindowRegistryState::upsertWindow(const WindowRegistryWindowSeed& seed, std::uint64_t s,
                                                         bool replacesSpaceIDs, const LedgerFocusIndex* ledgerIndex) {
    const auto key = seed.nativeKey();
    // Without a native key the seed cannot be matched to a registered window, so it is ignored.
    if (!key) return {};
    if (isProcessRemovalNewer(seed.processInstanceID, s)) return {};
    const auto registered = nodeIDByNativeKey_.find(*key);
    // A key the registry holds is checked against its own stamp only; an unknown one also
    // against the floor of the stamps let go.
    if ((registered == nodeIDByNativeKey_.end() || nativeTombstones_.contains(*key)) &&
        nativeTombstones_.isStale(*key, s))
        return {};

    const auto carried = windowsByNodeID_.find(seed.nodeID);
    const bool unknownNode = registered == nodeIDByNativeKey_.end() && carried == windowsByNodeID_.end();
    // An unknown node this old may be one removed so long ago that its stamp was let go.
    if (unknownNode && !nodeTombstones_.contains(seed.nodeID) && nodeTombstones_.isAtOrBelowFloor(s)) return {};
    if (unknownNode && nodeTombstones_.contains(seed.nodeID)) {
        // A removed node never comes back through its old identifier.
        reportProducerContractBreach("window seed reuses the removed node " + seed.nodeID.rawValue.uuidString() +
                                     ": pid=" + std::to_string(seed.processInstanceID.processIdentifier) +
                                     " window=" + std::to_string(*seed.nativeWindowNumber) +
                                     " sequence=" + std::to_string(s));
        return {};
    }

    // The identifier is chosen in order of trust: the node registered for the native key, then the
    // one the seed carries, then a fresh one. If the native window is registered as node A and the
    // seed carries B, the window stays A and B is not used.
    WindowNodeID node;
    if (registered != nodeIDByNativeKey_.end()) {
        node = registered->second;
    } else if (carried == windowsByNodeID_.end() ||
               (carried->second.processInstanceID == seed.processInstanceID &&
                (!carried->second.nativeWindowNumber || carried->second.nativeWindowNumber == seed.nativeWindowNumber))) {
        // The carried identifier is taken if it is unused, or if it belongs to a window of the
        // same process that has the same native number or none yet.
        node = seed.nodeID;
    } else {
        // The carried identifier names another window: this one gets a fresh identifier, drawn
        // again in the (test-generator) case that it is already taken or was ever removed.
        do {
            node = WindowNodeID{uuidGenerator_()};
        } while (windowsByNodeID_.contains(node) || nodeTombstones_.contains(node));
    }

    std::optional<WindowActivityEntry> entry;
    // A key absent from the index is taken as having no entry; there is no second look in the
    // ledger.
    if (ledgerIndex) {
        const auto indexed = ledgerIndex->find(*key);
        if (indexed != ledgerIndex->end()) entry = indexed->second;
    } else {
        entry = activityLedger_.entry(*key);
    }
    const auto stored = windowsByNodeID_.find(node);
    if (stored == windowsByNodeID_.end()) {
        windowsByNodeID_.emplace(node, newWindow(seed, node, entry, s));
        nodeIDByNativeKey_[*key] = node;
        // The native window is live again, so its removal stamp goes; later seeds are then
        // measured against the window's own metadata sequence.
        nativeTombstones_.erase(*key);
        return changedMutation(true, node);
    }

    WindowRegistryWindow& window = stored->second;
    // Copied before anything is merged in, so that `changed` comes from comparing the whole window
    // before and after.
    const WindowRegistryWindow before = window;
    // The ledger may know a later focus than the window, e.g. one restored from the last run.
    if (entry) mergeFocus(entry->focusSequence, entry->lastFocusedAt, window);
    // Checked after the focus merge, so ledger recency is taken in even when the seed is too old
    // to supply metadata. The node is still returned, which lets `focusWindow` go on with the
    // known window.
    if (s < window.metadataSequence) return changedMutation(!(window == before), node);

    takeObservedValues(window, seed, s, replacesSpaceIDs);
    // Needed for a window first known without a native number: this seed supplies the number, and
    // the key has to lead to the node from now on.
    nodeIDByNativeKey_[*key] = node;
    nativeTombstones_.erase(*key);
    return changedMutation(!(window == before), node);
}

// Keeps the more recent of two focus records, with a missing sequence counting as 0. A window at 5
// offered 8 takes 8 together with its date; offered 3, it stays at 5. Sequence and date move as a
// pair, so the window does not end up with one from each record.
void WindowRegistryState::mergeFocus(std::optional<std::uint64_t> sequence, std::optional<Date> date,
                                     WindowRegistryWindow& window) {
    const std::uint64_t current = window.focusSequence.value_or(0);
    // An offer without a sequence can compete only with a window that has none or 0, and then the
    // dates decide.
    if (!sequence) {
        if (current != 0) return;
    } else if (current < *sequence) {
        window.focusSequence = sequence;
        window.lastFocusedAt = date;
        return;
    } else if (current > *sequence) {
        return;
    }
    // Equal sequences (or none on either side): the later focus time wins.
    if (window.lastFocusedAt.value_or(Date::distantPast()) < date.value_or(Date::distantPast())) {
        window.focusSequence = sequence;
        window.lastFocusedAt = date;
    }
}

WindowRegistryMutation WindowRegistryState::updateMetadata(const WindowRegistryEvent::WindowMetadataUpdated& update,
                                                           std::uint64_t s) {
    const auto stored = windowsByNodeID_.find(update.nodeID);
    if (stored == windowsByNodeID_.end()) return {};
    WindowRegistryWindow& window = stored->second;
    const auto key = window.nativeKey();
    // The node has to stand for the same native window the update was read from; otherwise the
    // update describes some other window and is dropped.
    if (!key || !(*key == update.nativeKey)) return {};
    if (s < window.metadataSequence) return {};

    const WindowRegistryWindow before = window;
    // A title read that started before another title change, or that came back empty, is dropped.
    if (update.expectedTitleRevision == window.titleRevision && !update.title.empty() &&
        !text::canonicallyEqual(update.title, window.title)) {
        window.title = update.title;
        // The new revision makes other title reads begun against the old one fail the check above.
        // If two reads both expect revision 10 and the first is applied at 14, the second no
        // longer matches.
        window.titleRevision = s;
    }
    // Taken even when the title was dropped, since the title checks say nothing about the
    // presentation state.
    window.presentationState = update.presentationState;
    window.metadataSequence = s;
    return changedMutation(!(window == before), update.nodeID);
}

WindowRegistryMutation WindowRegistryState::removeWindow(const ProcessInstanceID& processInstanceID,
                                                         std::optional<std::int64_t> nativeWindowNumber,
                                                         std::optional<WindowNodeID> nodeID, std::uint64_t s) {
    // The node registered for the native window wins over the one the producer names.
    std::optional<WindowNodeID> node = std::move(nodeID);
    // If the native window is registered as A and the event names B, A is removed. The named node
    // counts only when there is no number or the number is not registered.
    if (nativeWindowNumber) {
        const auto registered = nodeIDByNativeKey_.find(NativeWindowKey{processInstanceID, *nativeWindowNumber});
        if (registered != nodeIDByNativeKey_.end()) node = registered->second;
    }
    if (!node) return {};
    const auto stored = windowsByNodeID_.find(*node);
    // A removal older than the window's latest metadata is refused but still reports the node.
    // With metadata at 20, a removal at 18 does nothing and one at 20 goes through.
    if (stored == windowsByNodeID_.end() || s < stored->second.metadataSequence) return changedMutation(false, node);

    // Read before the erase, which invalidates `stored`.
    const auto key = stored->second.nativeKey();
    windowsByNodeID_.erase(stored);
    nodeTombstones_.record(*node, s);
    if (key) {
        nodeIDByNativeKey_.erase(*key);
        nativeTombstones_.record(*key, s);
    }
    if (currentFocusedNodeID_ == node) currentFocusedNodeID_.reset();
    Mutation mutation = changedMutation(true, node);
    mutation.removedNodeIDs.insert(*node);
    return mutation;
}

WindowRegistryMutation WindowRegistryState::endWindowLifecycle(const WindowRegistryEvent::WindowLifecycleEnded& end,
                                                               std::uint64_t s) {
    Mutation mutation = removeWindow(end.processInstanceID, end.nativeWindowNumber, end.nodeID, s);
    // Whatever the removal did, the window's recency history goes.
    const bool entryRemoved =
        activityLedger_.removeEntry(NativeWindowKey{end.processInstanceID, end.nativeWindowNumber});
    // Lost history has to raise `changed` too: the removal may have been refused or found nothing,
    // and `activityChanged` must not be set without `changed`.
    mutation.changed = mutation.changed || entryRemoved;
    mutation.activityChanged = entryRemoved;
    return mutation;
}

WindowRegistryMutation WindowRegistryState::reconcileProcessWindows(
    const ProcessInstanceID& id, const std::unordered_set<WindowNodeID>& retainedNodeIDs, std::uint64_t s) {
    // Collected first because the removals erase from the very map this loop walks.
    std::vector<WindowNodeID> nodes;
    for (const auto& [node, window] : windowsByNodeID_) {
        if (window.processInstanceID == id) nodes.push_back(node);
    }
    return removeWindowsNotRetained(id, nodes, retainedNodeIDs, s);
}

// Passes no native number, so exactly the listed node is addressed. Each removal still goes
// through the age check in `removeWindow`: a reconciliation at 30 leaves a window whose metadata
// is from 31, even if it is not among the retained ones.
WindowRegistryMutation WindowRegistryState::removeWindowsNotRetained(
    const ProcessInstanceID& id, const std::vector<WindowNodeID>& nodes,
    const std::unordered_set<WindowNodeID>& retainedNodeIDs, std::uint64_t s) {
    Mutation mutation;
    for (const auto& node : nodes) {
        if (!retainedNodeIDs.contains(node)) accumulate(mutation, removeWindow(id, std::nullopt, node, s));
    }
    return mutation;
}

// Returns its own lists of nodes, so callers can remove windows while going through them.
std::unordered_map<ProcessInstanceID, std::vector<WindowNodeID>> WindowRegistryState::windowNodesByProcess() const {
    std::unordered_map<ProcessInstanceID, std::vector<WindowNodeID>> nodes;
    for (const auto& [node, window] : windowsByNodeID_) nodes[window.processInstanceID].push_back(node);
    return nodes;
}

// MARK: - Focus

WindowRegistryMutation WindowRegistryState::changeFrontmostProcess(std::optional<std::int32_t> processIdentifier) {
    if (processIdentifier == currentFrontmostProcessIdentifier_) return {};
    currentFrontmostProcessIdentifier_ = processIdentifier;
    // Stays empty when nothing is focused. If process 300 holds focus, a change to 410 or to no
    // process clears it, while a change from none to 300 keeps it.
    std::optional<std::int32_t> focusedProcessIdentifier;
    if (currentFocusedNodeID_) {
        const auto focused = windowsByNodeID_.find(*currentFocusedNodeID_);
        if (focused != windowsByNodeID_.end())
            focusedProcessIdentifier = focused->second.processInstanceID.processIdentifier;
    }
    // Focus survives only on a window of the new frontmost process.
    if (focusedProcessIdentifier != processIdentifier) currentFocusedNodeID_.reset();
    return changedMutation(true);
}

// Upserts the window first, then decides whether it takes focus. The seed can therefore refresh
// the window's metadata even when the focus part is turned down as late or repeated.
WindowRegistryMutation WindowRegistryState::focusWindow(const WindowRegistryWindowSeed& seed, Date observedAt,
                                                        std::uint64_t s, bool recordsActivity) {
    Mutation base = upsertWindow(seed, s, false);
    if (!base.nodeID) return base;
    const auto stored = windowsByNodeID_.find(*base.nodeID);
    if (stored == windowsByNodeID_.end()) return base;
    const WindowNodeID node = *base.nodeID;
    WindowRegistryWindow& window = stored->second;

    const bool frontmostMatches = currentFrontmostProcessIdentifier_ == seed.processInstanceID.processIdentifier;
    // Has to run before the window's focus fields are overwritten below, because it writes the
    // window's earlier focus into the ledger.
    const bool recovered = recoverMergedActivityIfNeeded(window, recordsActivity);

    // A repeated report for the focused window of the frontmost process does not renew its
    // recency: focused at 50 and reported again at 55, it stays at 50.
    const bool alreadyFocused = currentFocusedNodeID_ == node && frontmostMatches;
    // A late focus report never takes focus from a later one.
    if (alreadyFocused || s < currentFocusSequence_) {
        base.changed = base.changed || recovered;
        base.activityChanged = base.activityChanged || recovered;
        return base;
    }

    // Moved together with the focused node, so that focus stays on a window of the frontmost
    // process.
    currentFrontmostProcessIdentifier_ = seed.processInstanceID.processIdentifier;
    currentFocusSequence_ = s;
    currentFocusedNodeID_ = node;
    window.lastFocusedAt = observedAt;
    window.focusSequence = s;

    bool recorded = false;
    // With recording off, only the window's own recency moves. `endProvisionalFocus` can later
    // write it to the ledger or take it back.
    if (recordsActivity) {
        if (const auto key = window.nativeKey())
            recorded = activityLedger_.recordFocus(*key, window.applicationName, window.title, observedAt, s,
                                                   activityLedgerLimit);
    }
    base.changed = true;
    // Assigned and not or-ed, as `upsertWindow` does not alter the ledger and leaves this flag
    // false.
    base.activityChanged = recovered || recorded;
    return base;
}

// Writes a focus the window has but the ledger lacks, using the window's own date and sequence and
// not those of the current event. Returns what `recordFocus` reports, or false when there was
// nothing to write.
bool WindowRegistryState::recoverMergedActivityIfNeeded(const WindowRegistryWindow& window, bool recordsActivity) {
    if (!recordsActivity || !window.focusSequence || !window.lastFocusedAt) return false;
    const auto key = window.nativeKey();
    if (!key) return false;
    // A focus accepted while recording was off, or whose entry has since left the ledger.
    const auto entry = activityLedger_.entry(*key);
    // With the ledger at 8, a window at 12 is missing from it and one at 8 is not. Without an
    // entry, any sequence but 0 is missing.
    const bool missing = entry ? entry->focusSequence < *window.focusSequence : *window.focusSequence != 0;
    if (!missing) return false;
    return activityLedger_.recordFocus(*key, window.applicationName, window.title, *window.lastFocusedAt,
                                       *window.focusSequence, activityLedgerLimit);
}

WindowRegistryMutation WindowRegistryState::endProvisionalFocus(const WindowRegistryEvent::ProvisionalFocusEnded& ended) {
    const auto stored = windowsByNodeID_.find(ended.nodeID);
    // Acts only while the window still carries the sequence of that provisional focus. If it began
    // at 40 and the window was focused again at 44, ending 40 must not undo the later focus.
    if (stored == windowsByNodeID_.end() || stored->second.focusSequence != ended.focusSequence) return {};
    WindowRegistryWindow& window = stored->second;
    if (ended.held) {
        const bool recorded = recoverMergedActivityIfNeeded(window, true);
        Mutation mutation = changedMutation(recorded, ended.nodeID);
        mutation.activityChanged = recorded;
        return mutation;
    }
    // The ledger never heard of it: only the window's own recency goes back.
    window.lastFocusedAt = ended.previousLastFocusedAt;
    // Only these two fields go back; the focused node, the frontmost process and
    // `currentFocusSequence_` stay as they are.
    window.focusSequence = ended.previousFocusSequence;
    return changedMutation(true, ended.nodeID);
}

// MARK: - Environment, inventory and engine status

WindowRegistryMutation WindowRegistryState::updateEnvironment(const WindowRegistryEvent::Environment& environment) {
    // Compared before the assignments below. No sequence is involved, so whichever environment is
    // applied last stands.
    const bool changed = environment.displays != displays_ ||
                         environment.accessibilityTrusted != accessibilityTrusted_ ||
                         environment.nativeWindowIdentityAvailable != nativeWindowIdentityAvailable_;
    displays_ = environment.displays;
    accessibilityTrusted_ = environment.accessibilityTrusted;
    nativeWindowIdentityAvailable_ = environment.nativeWindowIdentityAvailable;
    return changedMutation(changed);
}

// The order of steps matters: applications, then vanished processes, then windows, then windows no
// longer listed, then ledger and environment. Without `allowsWindowRemoval` the inventory can add
// and update but takes away no process, window or history.
WindowRegistryMutation WindowRegistryState::reconcileInventory(const WindowRegistryEvent::InventoryReconciled& inventory,
                                                               std::uint64_t s) {
    Mutation mutation;
    const bool removes = inventory.allowsWindowRemoval;

    // Applications go first because an accepted one clears its process's removal stamp, which
    // could otherwise make `upsertWindow` refuse that process's windows.
    for (const auto& [id, application] : inventory.applications) accumulate(mutation, upsertApplication(id, application, s));

    if (removes) {
        std::unordered_set<ProcessInstanceID> running;
        for (const auto& [id, application] : inventory.applications) running.insert(id);
        accumulate(mutation, reconcileRunningProcesses(running, s));
    }

    // One seed per native key, in order of first appearance: desktops combine, and the latest
    // observation (the later one on a tie) supplies everything else.
    std::vector<WindowRegistryWindowSeed> seeds;
    // Holds positions and not pointers, since `seeds` may reallocate as it grows.
    std::unordered_map<NativeWindowKey, std::size_t> seedIndexByKey;
    std::size_t orphanedSeeds = 0;
    for (const auto& seed : inventory.windows) {
        const auto key = seed.nativeKey();
        if (!key) continue;
        const auto [slot, inserted] = seedIndexByKey.try_emplace(*key, seeds.size());
        if (inserted) {
            // Counted at the first seed of a key, so a window listed twice counts once.
            if (!inventory.applications.contains(seed.processInstanceID)) ++orphanedSeeds;
            seeds.push_back(seed);
            continue;
        }
        WindowRegistryWindowSeed& staying = seeds[slot->second];
        // Desktops are set aside before the seed may be replaced. An earlier observation with
        // desktops {1} and a later one with {2} end as the later seed with {1, 2}.
        auto spaceIDs = staying.spaceIDs;
        spaceIDs.insert(seed.spaceIDs.begin(), seed.spaceIDs.end());
        if (!(seed.observedAt < staying.observedAt)) staying = seed;
        staying.spaceIDs = std::move(spaceIDs);
    }
    if (orphanedSeeds > 0) {
        // Such windows would outlive the removal of their process.
        reportProducerContractBreach("inventory lists " + std::to_string(orphanedSeeds) +
                                     " windows whose process is not among its applications: sequence=" +
                                     std::to_string(s));
    }

    // The ledger stays as it is until the upserts are done; index it once instead of scanning it per window.
    LedgerFocusIndex ledgerIndex;
    // `try_emplace` keeps the first entry if a key occurs more than once.
    for (const auto& entry : activityLedger_.entries) ledgerIndex.try_emplace(entry.nativeKey, entry);

    std::unordered_map<ProcessInstanceID, std::unordered_set<WindowNodeID>> seenByProcess;
    for (const auto& seed : seeds) {
        // A window-server seed replaces the stored desktops, even with an empty set; seeds from
        // other sources only add to them.
        const Mutation upserted = upsertWindow(seed, s, seed.source == WindowItemSource::windowServer, &ledgerIndex);
        accumulate(mutation, upserted);
        if (!upserted.nodeID) continue;
        const auto stored = windowsByNodeID_.find(*upserted.nodeID);
        if (stored != windowsByNodeID_.end()) seenByProcess[stored->second.processInstanceID].insert(*upserted.nodeID);
    }

    if (removes) {
        // Long-lived empty containers let the conditional expressions below yield references, so
        // the node lists and sets are not copied for each process.
        static const std::unordered_set<WindowNodeID> none;
        static const std::vector<WindowNodeID> noNodes;
        // One pass over the windows serves every process of the inventory.
        const auto nodesByProcess = windowNodesByProcess();
        for (const auto& [id, application] : inventory.applications) {
            const auto seen = seenByProcess.find(id);
            const auto owned = nodesByProcess.find(id);
            // A process with no accepted window in the inventory gets the empty retained set, so
            // all its windows are up for removal, subject to the age check.
            accumulate(mutation, removeWindowsNotRetained(id, owned == nodesByProcess.end() ? noNodes : owned->second,
                                                          seen == seenByProcess.end() ? none : seen->second, s));
        }
        // Built from every native key listed, accepted or not, so a window whose seed was refused
        // does not lose its history here.
        std::unordered_set<NativeWindowKey> keys;
        for (const auto& [key, index] : seedIndexByKey) keys.insert(key);
        if (activityLedger_.retainEntries(keys)) {
            mutation.changed = true;
            mutation.activityChanged = true;
        }
    }

    // An inventory marks native identity as available, so a flag that was still false is a change
    // in itself.
    if (inventory.displays != displays_ || inventory.accessibilityTrusted != accessibilityTrusted_ ||
        !nativeWindowIdentityAvailable_) {
        mutation.changed = true;
    }
    displays_ = inventory.displays;
    accessibilityTrusted_ = inventory.accessibilityTrusted;
    nativeWindowIdentityAvailable_ = true;
    if (inventory.currentSpaceIDs != currentSpaceIDs_) {
        currentSpaceIDs_ = inventory.currentSpaceIDs;
        mutation.changed = true;
    }
    if (inventory.spaces != spaces_) {
        spaces_ = inventory.spaces;
        mutation.changed = true;
    }
    // Applying an inventory also puts the engine status to ready, replacing whatever status was
    // held before.
    if (!windowEngineStatus_.isReady()) {
        windowEngineStatus_ = WindowEngineStatus::ready();
        mutation.changed = true;
    }
    return mutation;
}

WindowRegistryMutation WindowRegistryState::updateWindowEngineStatus(const WindowEngineStatus& status,
                                                                     bool clearsWindows, std::uint64_t s) {
    Mutation mutation = changedMutation(!(status == windowEngineStatus_));
    windowEngineStatus_ = status;
    nativeWindowIdentityAvailable_ = status.isReady();
    // The ledger is left alone, so a window that is registered again regains its recency from it.
    // Windows with metadata newer than this event survive the clearing, yet focus is dropped in
    // either case.
    if (clearsWindows) {
        for (const auto& [id, nodes] : windowNodesByProcess())
            accumulate(mutation, removeWindowsNotRetained(id, nodes, {}, s));
        currentFocusedNodeID_.reset();
    }
    return mutation;
}

// MARK: - Snapshot

bool WindowRegistryState::applicationOrder(const ApplicationRecord& a, const ApplicationRecord& b) {
    // The latest launch first; no launch date counts as the distant past.
    const Date launchA = a.launchDate.value_or(Date::distantPast());
    const Date launchB = b.launchDate.value_or(Date::distantPast());
    if (launchB < launchA) return true;
    if (launchA < launchB) return false;
    if (a.processIdentifier != b.processIdentifier) return a.processIdentifier < b.processIdentifier;
    // One process identifier can stand for two instances (or be claimed twice): the rest of the record
    // decides, so equal states always publish the same order.
    return std::tie(a.bundleIdentifier, a.localizedName, a.isHidden, a.isRegular) <
           std::tie(b.bundleIdentifier, b.localizedName, b.isHidden, b.isRegular);
}

WindowRegistrySnapshot WindowRegistryState::snapshot(Date generatedAt) const {
    WindowRegistrySnapshot snapshot;
    snapshot.generatedAt = generatedAt;
    snapshot.generation = generation_;
    snapshot.accessibilityTrusted = accessibilityTrusted_;
    snapshot.nativeWindowIdentityAvailable = nativeWindowIdentityAvailable_;
    snapshot.windowEngineStatus = windowEngineStatus_;
    snapshot.displays = displays_;
    snapshot.currentSpaceIDs = currentSpaceIDs_;
    snapshot.spaces = spaces_;

    snapshot.applications.reserve(applications_.size());
    for (const auto& [id, application] : applications_) snapshot.applications.push_back(application);
    std::stable_sort(snapshot.applications.begin(), snapshot.applications.end(), applicationOrder);

    // Sort references, then copy each window once.
    std::vector<const WindowRegistryWindow*> ordered;
    ordered.reserve(windowsByNodeID_.size());
    // The pointers lead into the map itself and stay valid because nothing is inserted or erased
    // while the snapshot is built.
    for (const auto& [node, window] : windowsByNodeID_) ordered.push_back(&window);
    // Node identifiers are unique and settle any remaining tie, so a plain sort already gives one
    // fixed order. Applications can tie on every compared field, hence the stable sort above.
    std::sort(ordered.begin(), ordered.end(),
              [](const WindowRegistryWindow* a, const WindowRegistryWindow* b) { return windowOrder(*a, *b); });
    snapshot.windows.reserve(ordered.size());
    for (const auto* window : ordered) snapshot.windows.push_back(*window);

    snapshot.currentFocusedNodeID = currentFocusedNodeID_;
    return snapshot;
}

}  // namespace vindrel
