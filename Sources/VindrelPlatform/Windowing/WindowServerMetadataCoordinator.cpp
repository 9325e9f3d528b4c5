/*
 * Keeps Accessibility metadata for the registry's windows. Candidates are stored by process, and
 * scheduling turns them into at most one pending enrichment per process. An answer that still
 * matches the registry is applied as registry events and cached by native key; windows it leaves
 * unmatched get a few delayed retries. Cached elements then feed the title subscriptions and the
 * liveness coordinator, which reports back through callbacks. The maps have no lock, and tasks and
 * retries come back through the main executor, so callers belong there too.
 */
#include "VindrelPlatform/Windowing/WindowServerMetadataCoordinator.hpp"

#include <algorithm>
#include <utility>

#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowServerPresentationPolicy.hpp"

namespace vindrel {
namespace {

const Logger& metadataLogger() {
    static const Logger logger("WindowServerMetadata");
    return logger;
}

bool cancelled() { return currentStopToken().stop_requested(); }

// Stands in where there is no refresh handler or no coordinator to ask, so callers can always
// await a task.
Task<RegistryNativeWindowPresence> unknownPresence() { co_return RegistryNativeWindowPresence::unknown; }

// Builds a record for a state decided without a matched Accessibility element. Role and element
// are left at their defaults, and an empty role makes needsRead ask for the window again.
WindowServerAXMetadata classificationRecord(const WindowServerRawWindow& window, WindowPresentationState state) {
    WindowServerAXMetadata record;
    record.processIdentifier = window.processIdentifier;
    record.windowID = window.windowID;
    record.title = window.title;
    record.presentationState = state;
    return record;
}

// Finds the first candidate with a native key, by window number first (a cheap hash), so that process
// instances are compared only for the candidates of that number.
class KeyIndex {
public:
    // Stores pointers into the given vector, so the vector must neither change nor go away while
    // the index is in use.
    explicit KeyIndex(const std::vector<WindowServerMetadataCandidate>& candidates) {
        byNumber_.reserve(candidates.size());
        for (const auto& candidate : candidates) byNumber_[candidate.nativeKey.windowNumber].push_back(&candidate);
    }
    const WindowServerMetadataCandidate* find(const NativeWindowKey& key) const {
        const auto found = byNumber_.find(key.windowNumber);
        if (found == byNumber_.end()) return nullptr;
        for (const auto* candidate : found->second)
            if (candidate->nativeKey.processInstanceID == key.processInstanceID) return candidate;
        return nullptr;
    }

private:
    std::unordered_map<std::int64_t, std::vector<const WindowServerMetadataCandidate*>> byNumber_;
};

// Sorts copies of both columns so that equal values become neighbours: 5, 3, 5 turns into 3, 5, 5.
// Numbers and nodes are checked apart, and a repeat in either one counts.
bool repeatsWindowOrNode(const std::vector<WindowServerMetadataCandidate>& list) {
    std::vector<std::uint32_t> numbers;
    std::vector<Uuid> nodes;
    numbers.reserve(list.size());
    nodes.reserve(list.size());
    for (const auto& candidate : list) {
        numbers.push_back(candidate.rawWindow.windowID);
        nodes.push_back(candidate.nodeID.rawValue);
    }
    std::sort(numbers.begin(), numbers.end());
    std::sort(nodes.begin(), nodes.end());
    return std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end() ||
           std::adjacent_find(nodes.begin(), nodes.end()) != nodes.end();
}

bool isOrdinaryOrAuxiliary(WindowPresentationState state) {
    return state == WindowPresentationState::ordinary || state == WindowPresentationState::auxiliary;
}

}  // namespace

// The object must be owned by a shared pointer, because its tasks and callbacks reach it through
// weak_from_this; without such an owner those weak pointers could never be locked.
std::shared_ptr<WindowServerMetadataCoordinator> WindowServerMetadataCoordinator::make(Dependencies dependencies) {
    return std::shared_ptr<WindowServerMetadataCoordinator>(new WindowServerMetadataCoordinator(std::move(dependencies)));
}

// The liveness enricher falls back to the member enricher_, since the dependency has been moved
// from by then; enricher_ must therefore stay declared before livenessEnricher_. Both handlers
// start as harmless defaults, so they can be called without a check.
WindowServerMetadataCoordinator::WindowServerMetadataCoordinator(Dependencies dependencies)
    : stateStore_(std::move(dependencies.stateStore)),
      enricher_(std::move(dependencies.enricher)),
      livenessEnricher_(dependencies.livenessEnricher ? std::move(dependencies.livenessEnricher) : enricher_),
      provider_(std::move(dependencies.provider)),
      readTitle_(std::move(dependencies.readTitle)),
      accessibility_(std::move(dependencies.accessibility)),
      executor_(dependencies.executor),
      titleExecutor_(dependencies.titleExecutor),
      titleSubscriptionExecutor_(dependencies.titleSubscriptionExecutor),
      livenessExecutor_(dependencies.livenessExecutor),
      traceSwitches_(dependencies.traceSwitches),
      activationEligibilityChanged_([](const WindowNodeID&, WindowActivationCancellationReason) {}),
      refreshLivenessNativeState_([](WindowNodeID, NativeWindowKey) { return unknownPresence(); }) {
    // Built from the member, because the accessibility dependency has already been moved into it.
    if (!readTitle_) readTitle_ = defaultReadTitle(accessibility_);
}

WindowServerMetadataCoordinator::~WindowServerMetadataCoordinator() {
    // Tasks hold the coordinator weakly and would end quietly; ending them now frees their executors sooner.
    for (const auto& entry : requestsByPID_) entry.second.task.cancel();
    for (const auto& entry : retryTasks_) entry.second.cancel();
    for (const auto& entry : titleTasks_) entry.second.cancel();
}

// The result has three meanings: a text is the title, an empty string means the window has none,
// and no value means the title could not be learned. A successful read whose value is not a string
// counts as not learned.
WindowServerMetadataCoordinator::ReadTitle WindowServerMetadataCoordinator::defaultReadTitle(
    std::shared_ptr<AccessibilityInterface> accessibility) {
    return [accessibility = std::move(accessibility)](
               const RegistryAXElement& element, const RegistryAXCancellation& cancellation) -> std::optional<std::string> {
        if (cancellation.isCancelled() || !accessibility) return std::nullopt;
        const AXAttributeRead read = accessibility->copyAttributeValue(element.value(), "AXTitle");
        if (read.error == AXErrorCode::success) {
            if (!read.value) return std::nullopt;
            if (const auto* text = std::get_if<std::string>(&*read.value)) return *text;
            return std::nullopt;
        }
        // Here the element has answered that there is no title, so an empty string is reported and
        // may replace the old title. Other errors yield no value, on which titleRead leaves the
        // registry as it is.
        if (read.error == AXErrorCode::noValue || read.error == AXErrorCode::attributeUnsupported) return std::string();
        return std::nullopt;
    };
}

SpawnOptions WindowServerMetadataCoordinator::taskOptions(std::string label) const {
    SpawnOptions options;
    options.label = std::move(label);
    return options;
}

// Shared helpers

const WindowRegistryWindow* WindowServerMetadataCoordinator::registryWindow(const WindowNodeID& node) const {
    // The result points into the registry's own map. Look the window up again after anything that
    // may change the registry, as the methods below do after applying an event.
    const auto& windows = stateStore_->state().windows();
    const auto found = windows.find(node);
    return found == windows.end() ? nullptr : &found->second;
}

// A candidate list can be older than the registry. The node must still exist and still carry the
// same window number and the same process instance, so a reused number or process identifier does
// not pass.
bool WindowServerMetadataCoordinator::isCurrent(const WindowServerMetadataCandidate& candidate) const {
    const WindowRegistryWindow* window = registryWindow(candidate.nodeID);
    return window != nullptr && window->nativeWindowNumber &&
           *window->nativeWindowNumber == candidate.nativeKey.windowNumber &&
           window->processInstanceID == candidate.nativeKey.processInstanceID;
}

bool WindowServerMetadataCoordinator::engineReady() const {
    return stateStore_->state().windowEngineStatus().isReady();
}

// Ends the pending enrichment and the waiting retry of a process, but not its title reads. Retry
// counts stay, so cancelling does not grant new attempts.
void WindowServerMetadataCoordinator::cancel(std::int32_t processIdentifier) {
    if (const auto found = requestsByPID_.find(processIdentifier); found != requestsByPID_.end()) {
        // The handle is copied and the entry erased first, so whatever the cancellation sets off
        // no longer finds a pending request.
        const TaskHandle<void> task = found->second.task;
        requestsByPID_.erase(found);
        task.cancel();
    }
    if (const auto found = retryTasks_.find(processIdentifier); found != retryTasks_.end()) {
        found->second.cancel();
        retryTasks_.erase(found);
    }
}

std::optional<WindowServerMetadataRequest> WindowServerMetadataCoordinator::pendingRequest(
    std::int32_t processIdentifier) const {
    const auto found = requestsByPID_.find(processIdentifier);
    if (found == requestsByPID_.end()) return std::nullopt;
    return found->second.request;
}

std::int64_t WindowServerMetadataCoordinator::retryCount(const WindowNodeID& node) const {
    const auto found = retryCounts_.find(node);
    return found == retryCounts_.end() ? 0 : found->second;
}

// The pointer is good only until the record is replaced or erased.
const WindowServerAXMetadata* WindowServerMetadataCoordinator::metadata(const NativeWindowKey& key) const {
    const auto found = metadataByNativeKey_.find(key);
    return found == metadataByNativeKey_.end() ? nullptr : &found->second;
}

// Bookkeeping

void WindowServerMetadataCoordinator::reconcile(const std::vector<WindowServerMetadataCandidate>& candidates,
                                                bool allowsRemoval, bool isSpaceTransitioning) {
    // Set before anything else, because schedule reads it at the end of this method and does
    // nothing during a transition.
    isSpaceTransitioning_ = isSpaceTransitioning;

    std::map<std::int32_t, Candidates> grouped;
    for (const auto& candidate : candidates) grouped[candidate.processIdentifier()].push_back(candidate);

    // Compares the new lists with the stored ones and therefore has to run before the stored ones
    // are replaced below. The index inside points into the stored list.
    for (const auto& [pid, list] : grouped) {
        // Lists are meant to name each window and node once; a repeat is tolerated (the later one wins).
        if (repeatsWindowOrNode(list))
            metadataLogger().debug(
                LogFormat::render("WindowServer metadata candidates repeat a window or node pid=%d", {pid}));

        const auto previous = candidatesByPID_.find(pid);
        if (previous == candidatesByPID_.end()) continue;
        const KeyIndex previousByKey(previous->second);
        bool unverify = false;
        for (const auto& candidate : list) {
            const WindowServerMetadataCandidate* match = previousByKey.find(candidate.nativeKey);
            if (match == nullptr) continue;
            // The same native window now belongs to another node. The cached record's element was
            // bound for the old node, so the record is dropped and the window is read afresh.
            if (!(match->nodeID == candidate.nodeID)) metadataByNativeKey_.erase(candidate.nativeKey);
            // A different set of folded children changes the request that would be sent, so an
            // earlier verification of this process no longer counts.
            if (match->childWindowIDs != candidate.childWindowIDs) unverify = true;
        }
        if (unverify) verifiedNodesByPID_.erase(pid);
    }

    // A complete list replaces everything: metadata whose key is not reported goes, and so do
    // processes that are not named.
    if (allowsRemoval) {
        const KeyIndex reported(candidates);
        std::erase_if(metadataByNativeKey_, [&](const auto& entry) { return reported.find(entry.first) == nullptr; });
        candidatesByPID_ = std::move(grouped);
    } else {
        // A partial list is merged by window number and nothing is removed. Stored windows 1 and 2
        // with a new 2 and 3 give 1, the new 2 and 3, in ascending order. Processes that are not
        // named keep their lists.
        for (const auto& [pid, list] : grouped) {
            std::map<std::uint32_t, WindowServerMetadataCandidate> merged;
            if (const auto previous = candidatesByPID_.find(pid); previous != candidatesByPID_.end())
                for (const auto& candidate : previous->second) merged.insert_or_assign(candidate.rawWindow.windowID, candidate);
            for (const auto& candidate : list) merged.insert_or_assign(candidate.rawWindow.windowID, candidate);
            Candidates values;
            values.reserve(merged.size());
            for (auto& entry : merged) values.push_back(std::move(entry.second));
            candidatesByPID_.insert_or_assign(pid, std::move(values));
        }
    }

    // A verification holds only for the exact set of nodes it was made for. If a window has joined
    // or left since, the entry is dropped, which lets applicationActivated read the process again.
    std::erase_if(verifiedNodesByPID_, [&](const auto& entry) {
        std::unordered_set<WindowNodeID> nodes;
        if (const auto list = candidatesByPID_.find(entry.first); list != candidatesByPID_.end())
            for (const auto& candidate : list->second) nodes.insert(candidate.nodeID);
        return entry.second != nodes;
    });

    // The removal flag also tells schedule whether a process missing from this list should lose
    // its pending request: yes for a complete list, no for a partial one.
    schedule(candidates, allowsRemoval);
    updateTitleSubscriptions();
    liveness()->resumeInvalidatedBindings();
}

// Stops all enrichment for the length of a desktop change. From here on schedule returns at once,
// until reconcile reports the transition as over or reset is called. The generation goes to the
// liveness coordinator through a callback.
void WindowServerMetadataCoordinator::beginSpaceTransition() {
    spaceGeneration_ += 1;
    isSpaceTransitioning_ = true;
    // Collected first, because cancel erases from both maps and would invalidate the iteration.
    // The set also merges a process that has both a request and a retry.
    std::set<std::int32_t> processes;
    for (const auto& entry : requestsByPID_) processes.insert(entry.first);
    for (const auto& entry : retryTasks_) processes.insert(entry.first);
    for (const std::int32_t pid : processes) cancel(pid);
    verifiedNodesByPID_.clear();
}

// Reads a process again when it comes to the front, unless each of its present nodes was verified
// by the last answer. A pending request is cancelled first, so the read starts afresh instead of
// schedule keeping the older one.
void WindowServerMetadataCoordinator::applicationActivated(std::int32_t processIdentifier) {
    const auto list = candidatesByPID_.find(processIdentifier);
    if (list == candidatesByPID_.end() || list->second.empty()) return;
    if (const auto verified = verifiedNodesByPID_.find(processIdentifier); verified != verifiedNodesByPID_.end()) {
        std::unordered_set<WindowNodeID> nodes;
        for (const auto& candidate : list->second) nodes.insert(candidate.nodeID);
        if (verified->second == nodes) return;
    }
    cancel(processIdentifier);
    // Copied, so that scheduling does not depend on the stored entry staying as it is.
    const Candidates candidates = list->second;
    schedule(candidates, false);
}

// The metadata goes even if no candidate has this key. Only when a candidate was really removed do
// the verification and the pending request of the process go too, since both described a set that
// included this window.
void WindowServerMetadataCoordinator::forget(const NativeWindowKey& key) {
    metadataByNativeKey_.erase(key);
    const std::int32_t pid = key.processInstanceID.processIdentifier;
    const auto list = candidatesByPID_.find(pid);
    if (list == candidatesByPID_.end()) return;
    const auto removed =
        std::erase_if(list->second, [&](const WindowServerMetadataCandidate& candidate) { return candidate.nativeKey == key; });
    if (removed == 0) return;
    if (list->second.empty()) candidatesByPID_.erase(list);
    verifiedNodesByPID_.erase(pid);
    cancel(pid);
    updateTitleSubscriptions();
}

void WindowServerMetadataCoordinator::forgetProcess(std::int32_t processIdentifier) {
    candidatesByPID_.erase(processIdentifier);
    verifiedNodesByPID_.erase(processIdentifier);
    // Compares only the process identifier, so records of every instance that used it are removed.
    std::erase_if(metadataByNativeKey_, [&](const auto& entry) {
        return entry.first.processInstanceID.processIdentifier == processIdentifier;
    });
    cancel(processIdentifier);
    updateTitleSubscriptions();
}

// Stops all running work but keeps candidates and metadata, which only reset discards. Clearing
// the retry counts gives each node its full number of attempts again.
void WindowServerMetadataCoordinator::cancelAll() {
    // Moved out before cancelling, so code run by a cancellation finds the map already empty. The
    // clear is needed because a moved-from map is not guaranteed to be empty.
    auto requests = std::move(requestsByPID_);
    requestsByPID_.clear();
    for (const auto& entry : requests) entry.second.task.cancel();
    titleObserver().stop();
    auto titleTasks = std::move(titleTasks_);
    titleTasks_.clear();
    for (const auto& entry : titleTasks) entry.second.cancel();
    pendingTitles_.clear();
    for (const auto& entry : retryTasks_) entry.second.cancel();
    retryTasks_.clear();
    retryCounts_.clear();
    liveness()->stop();
}

// The desktop generation is deliberately not set back, so a value handed out earlier does not come
// round again.
void WindowServerMetadataCoordinator::reset() {
    cancelAll();
    isSpaceTransitioning_ = false;
    candidatesByPID_.clear();
    metadataByNativeKey_.clear();
    verifiedNodesByPID_.clear();
}

// Enrichment scheduling

bool WindowServerMetadataCoordinator::needsRead(const WindowServerMetadataCandidate& candidate,
                                                std::size_t currentCount) const {
    // A cached record spares a read only if it is ordinary, has a role, its element is not
    // invalidated, the raw window shows neither the tag pattern nor a space type, and it is the
    // process's only current window. With two or more, each is read again. The tag test looks at
    // the two lowest bits: 2 and 6 match, 3 does not.
    const auto found = metadataByNativeKey_.find(candidate.nativeKey);
    if (found == metadataByNativeKey_.end()) return true;
    const WindowServerAXMetadata& record = found->second;
    return record.presentationState != WindowPresentationState::ordinary || record.role.empty() ||
           (candidate.rawWindow.tags & 3) == 2 || candidate.rawWindow.spaceTypeMask != 0 ||
           (record.element && record.element->isInvalidated()) || currentCount >= 2;
}

// For a repeated node the later candidate's desktops win. The comparison in schedule walks its
// list backwards to agree with this.
WindowServerMetadataCoordinator::Memberships WindowServerMetadataCoordinator::spaceMemberships(
    const Candidates& candidates) {
    Memberships memberships;
    for (const auto& candidate : candidates) memberships.insert_or_assign(candidate.nodeID, candidate.rawWindow.spaceIDs);
    return memberships;
}

// Taken when the read is started, so the answer's title can be applied under the revision it was
// read against. A node missing here is skipped by installMetadata.
std::unordered_map<WindowNodeID, std::uint64_t> WindowServerMetadataCoordinator::titleRevisions(
    const Candidates& candidates) const {
    std::unordered_map<WindowNodeID, std::uint64_t> revisions;
    for (const auto& candidate : candidates)
        if (const WindowRegistryWindow* window = registryWindow(candidate.nodeID))
            revisions.insert_or_assign(candidate.nodeID, window->titleRevision);
    return revisions;
}

// Works in three steps: build the wanted request per process, cancel pending ones that no longer
// fit, then start those not yet running. A pending request that is still exact is left alone, so
// repeated calls with the same windows do not restart the read.
void WindowServerMetadataCoordinator::schedule(const Candidates& candidates, bool reconcilesAllProcesses) {
    if (isSpaceTransitioning_) return;
    const std::set<std::uint64_t> currentSpaceIDs = stateStore_->state().currentSpaceIDs();

    // Holds pointers into the caller's list, for the length of this call only. Candidates the
    // registry no longer knows in this form are left out here.
    std::map<std::int32_t, std::vector<const WindowServerMetadataCandidate*>> current;
    for (const auto& candidate : candidates)
        if (isCurrent(candidate)) current[candidate.processIdentifier()].push_back(&candidate);

    std::map<std::int32_t, WindowServerMetadataRequest> built;
    for (const auto& [pid, list] : current) {
        WindowServerMetadataRequest request;
        request.processIdentifier = pid;
        for (const auto* candidate : list)
            if (needsRead(*candidate, list.size())) request.windowIDs.insert(candidate->rawWindow.windowID);
        // A process with nothing to read gets no request, and the next step then cancels one that
        // is still pending for it.
        if (request.windowIDs.empty()) continue;
        // A child claimed by two different parents stands for neither.
        std::map<std::int64_t, std::optional<std::int64_t>> parents;
        // If parents 5 and 6 both claim child 20, the entry is emptied. An empty entry differs
        // from every number, so a third claim cannot fill it again, and the child is left out of
        // the request.
        for (const auto* candidate : list)
            for (const std::int64_t child : candidate->childWindowIDs) {
                const auto [entry, inserted] = parents.emplace(child, candidate->nativeKey.windowNumber);
                if (!inserted && entry->second != candidate->nativeKey.windowNumber) entry->second.reset();
            }
        for (const auto& [child, parent] : parents)
            if (parent) request.parentWindowIDsByChildID.emplace(child, *parent);
        built.emplace(pid, std::move(request));
    }

    // Gathered first and cancelled afterwards, because cancel erases from the map being walked.
    std::vector<std::int32_t> dropped;
    for (const auto& [pid, pending] : requestsByPID_) {
        const auto group = current.find(pid);
        // A partial list says nothing about processes it does not name, so their requests go on.
        if (!reconcilesAllProcesses && group == current.end()) continue;
        const auto request = built.find(pid);
        // Equal window numbers are not enough. The desktops on show, the nodes and each node's
        // desktops must also be those the pending read started with, or its answer would be judged
        // against a different situation.
        bool survives = request != built.end() && request->second == pending.request && group != current.end() &&
                        pending.currentSpaceIDs == currentSpaceIDs;
        if (survives) {
            std::unordered_set<WindowNodeID> nodes;
            nodes.reserve(group->second.size());
            for (const auto* candidate : group->second) nodes.insert(candidate->nodeID);
            survives = pending.nodes == nodes && pending.memberships.size() == nodes.size();
            // Each node's desktops as the pending read saw them; for a repeated node the later candidate counts.
            for (auto candidate = group->second.rbegin(); survives && candidate != group->second.rend(); ++candidate) {
                // The set serves as a list of nodes still to check. A node met a second time is
                // already gone from it, so going backwards only the latest candidate of each node
                // is compared.
                if (nodes.erase((*candidate)->nodeID) == 0) continue;
                const auto seen = pending.memberships.find((*candidate)->nodeID);
                survives = seen != pending.memberships.end() && seen->second == (*candidate)->rawWindow.spaceIDs;
            }
        }
        if (!survives) dropped.push_back(pid);
    }
    for (const std::int32_t pid : dropped) cancel(pid);

    for (auto& [pid, request] : built) {
        // Whatever is still pending here passed the comparison above and already covers this
        // request.
        if (requestsByPID_.contains(pid)) continue;
        Candidates list;
        list.reserve(current.at(pid).size());
        for (const auto* candidate : current.at(pid)) list.push_back(*candidate);
        Request pending;
        // Distinguishes this request from a later one for the same process, so that
        // enrichmentAnswered can drop an answer whose request has been replaced.
        pending.identity = Uuid::random();
        pending.request = request;
        for (const auto& candidate : list) pending.nodes.insert(candidate.nodeID);
        pending.currentSpaceIDs = currentSpaceIDs;
        pending.memberships = spaceMemberships(list);
        // The task gets its own copies of the candidates, desktops and title revisions, which
        // record the state its answer will be checked against.
        pending.task = spawn(*executor_,
                             runEnrichment(weak_from_this(), enricher_, provider_, request, pid, pending.identity, list,
                                           currentSpaceIDs, titleRevisions(list)),
                             taskOptions("metadata-enrichment"));
        requestsByPID_.insert_or_assign(pid, std::move(pending));
    }
}

// Static, with all parameters by value, because it outlives the call that started it. It holds the
// coordinator only weakly while waiting, so a slow read does not keep the coordinator alive.
Task<void> WindowServerMetadataCoordinator::runEnrichment(std::weak_ptr<WindowServerMetadataCoordinator> weak,
                                                          std::shared_ptr<WindowServerMetadataEnriching> enricher,
                                                          NativeWindowIDProvider provider,
                                                          WindowServerMetadataRequest request,
                                                          std::int32_t processIdentifier, Uuid identity,
                                                          Candidates candidates, std::set<std::uint64_t> currentSpaceIDs,
                                                          std::unordered_map<WindowNodeID, std::uint64_t> titleRevisions) {
    std::vector<WindowServerMetadataRequest> requests{std::move(request)};
    const auto result = co_await enricher->enrich(std::move(requests), std::move(provider));
    // Locked only after the wait. A cancelled task stops here without touching the maps, since
    // whoever cancelled it has already removed its entry.
    const auto self = weak.lock();
    if (!self || cancelled()) co_return;
    self->enrichmentAnswered(result, processIdentifier, identity, candidates, currentSpaceIDs, titleRevisions);
}

void WindowServerMetadataCoordinator::enrichmentAnswered(
    const WindowServerMetadataEnrichmentResult& result, std::int32_t processIdentifier, const Uuid& identity,
    const Candidates& candidates, const std::set<std::uint64_t>& currentSpaceIDs,
    const std::unordered_map<WindowNodeID, std::uint64_t>& titleRevisions) {
    // Without a matching entry the request was cancelled or replaced in the meantime, and the
    // answer is dropped.
    const auto pending = requestsByPID_.find(processIdentifier);
    if (pending == requestsByPID_.end() || !(pending->second.identity == identity)) return;
    // An answer the engine cannot take also ends its request, so the next identical schedule reads again
    // instead of waiting behind a request that will never install.
    requestsByPID_.erase(pending);
    if (!engineReady()) return;

    // One changed candidate, or a different set of desktops on show, makes the whole answer
    // unusable, because windows are classified in relation to each other.
    const bool stale = std::any_of(candidates.begin(), candidates.end(),
                                   [&](const auto& candidate) { return !isCurrent(candidate); }) ||
                       stateStore_->state().currentSpaceIDs() != currentSpaceIDs;
    if (stale) {
        // Tries again with the candidates stored now, not those of the old request. Passing false
        // keeps the requests of other processes running.
        const auto list = candidatesByPID_.find(processIdentifier);
        const Candidates again = list == candidatesByPID_.end() ? Candidates{} : list->second;
        schedule(again, false);
        return;
    }
    installMetadata(result, candidates, titleRevisions, currentSpaceIDs);
    scheduleRetry(candidates, result);
    if (!result.verifiedProcessIdentifiers.contains(processIdentifier))
        metadataLogger().debug(LogFormat::render(
            "WindowServer AX classification pid=%d candidates=%ld matched=%ld exact-set=unverified",
            {processIdentifier, candidates.size(), result.metadata.size()}));
}

// Gathers records from three sources: windows the enricher matched, windows the presentation
// policy calls phantoms, and leftover windows classified by their tags. Each is applied to the
// registry and cached, and the change is published once at the end. The verified nodes are updated
// even when there is nothing to install.
void WindowServerMetadataCoordinator::installMetadata(
    const WindowServerMetadataEnrichmentResult& result, const std::vector<WindowServerMetadataCandidate>& candidates,
    const std::unordered_map<WindowNodeID, std::uint64_t>& titleRevisions,
    const std::set<std::uint64_t>& currentSpaceIDs) {
    std::vector<WindowServerRawWindow> rawWindows;
    rawWindows.reserve(candidates.size());
    std::unordered_map<std::int64_t, const WindowServerMetadataCandidate*> byWindowID;
    for (const auto& candidate : candidates) {
        rawWindows.push_back(candidate.rawWindow);
        // Points into the candidates. For a repeated number the later candidate wins, as in the
        // merge done by reconcile.
        byWindowID.insert_or_assign(candidate.rawWindow.windowID, &candidate);
    }
    std::set<std::int64_t> matched;
    for (const auto& record : result.metadata) matched.insert(record.windowID);
    // Everything matched counts as represented, plus windows the enricher reports as represented
    // without a record of their own.
    std::set<std::int64_t> represented = matched;
    represented.insert(result.representedWindowIDs.begin(), result.representedWindowIDs.end());
    const std::set<std::int64_t> phantom = WindowServerPresentationPolicy::phantomWindowIDs(
        rawWindows, represented, result.verifiedProcessIdentifiers, currentSpaceIDs);

    for (const std::int32_t pid : result.verifiedProcessIdentifiers) {
        std::int64_t windows = 0;
        std::int64_t suppressed = 0;
        for (const auto& window : rawWindows) {
            if (window.processIdentifier != pid) continue;
            ++windows;
            if (phantom.contains(window.windowID)) ++suppressed;
        }
        const auto records = std::count_if(result.metadata.begin(), result.metadata.end(),
                                           [&](const auto& record) { return record.processIdentifier == pid; });
        metadataLogger().debug(
            LogFormat::render("WindowServer AX classification pid=%d candidates=%ld matched=%ld suppressed=%ld",
                              {pid, windows, records, suppressed}));
    }

    std::vector<WindowServerAXMetadata> install = result.metadata;
    for (const auto& window : rawWindows)
        if (phantom.contains(window.windowID))
            install.push_back(classificationRecord(window, WindowPresentationState::phantom));
    // Windows with neither a match nor a phantom verdict keep their state, with two exceptions:
    // one still unclassified, and a phantom that turns out to be represented. A failed read proves
    // nothing, so those windows are passed over.
    for (const auto& window : rawWindows) {
        const std::int64_t number = window.windowID;
        if (matched.contains(number) || phantom.contains(number) || result.failedWindowIDs.contains(number)) continue;
        const WindowRegistryWindow* registered = registryWindow(byWindowID.at(number)->nodeID);
        if (registered == nullptr) continue;
        const bool unclassified = registered->presentationState == WindowPresentationState::unclassified;
        const bool representedPhantom = registered->presentationState == WindowPresentationState::phantom &&
                                        result.representedWindowIDs.contains(number);
        if (!unclassified && !representedPhantom) continue;
        // Here the two lowest tag bits decide: tags 2 give phantom, tags 3 or 0 give ordinary.
        install.push_back(classificationRecord(
            window, (window.tags & 3) == 2 ? WindowPresentationState::phantom : WindowPresentationState::ordinary));
    }

    // Only settled nodes are recorded. With candidates A, B and C and no verdict for C the set is
    // A and B, which differs from the full set, so applicationActivated reads the process again.
    for (const std::int32_t pid : result.verifiedProcessIdentifiers) {
        std::unordered_set<WindowNodeID> nodes;
        for (const auto& candidate : candidates)
            if (candidate.processIdentifier() == pid &&
                (matched.contains(candidate.rawWindow.windowID) || phantom.contains(candidate.rawWindow.windowID)))
                nodes.insert(candidate.nodeID);
        verifiedNodesByPID_.insert_or_assign(pid, std::move(nodes));
    }
    // An answer that could not verify a process also withdraws any verification it had before.
    for (const auto& candidate : candidates)
        if (!result.verifiedProcessIdentifiers.contains(candidate.processIdentifier()))
            verifiedNodesByPID_.erase(candidate.processIdentifier());

    if (install.empty()) {
        updateTitleSubscriptions();
        return;
    }

    const auto& live = liveness();
    bool changed = false;
    for (const auto& record : install) {
        const auto found = byWindowID.find(record.windowID);
        // Records for windows that were not asked about are ignored, as are records whose process
        // differs from the candidate's.
        if (found == byWindowID.end()) continue;
        const WindowServerMetadataCandidate& candidate = *found->second;
        if (record.processIdentifier != candidate.processIdentifier()) continue;
        const auto revision = titleRevisions.find(candidate.nodeID);
        // Checked again for each record, because applying the ones before it may have changed the
        // registry.
        if (revision == titleRevisions.end() || !isCurrent(candidate)) continue;

        // Stays empty for a record without an element, such as a tag or policy verdict. The stored
        // record then has none either, and the window loses its title subscription below.
        RegistryAXElementRef element;
        if (!live->isCheckingInvalidatedBinding(candidate.nodeID)) {
            if (record.element) element = live->binding(record.element, candidate.nodeID);
        } else {
            // While a closure decision is pending only a live, classified element may speak for the window.
            if (!isOrdinaryOrAuxiliary(record.presentationState) || !record.element ||
                record.element->isInvalidated())
                continue;
            element = live->binding(record.element, candidate.nodeID);
        }

        // A copy, because the event may change or remove the registry's entry; it is the fallback
        // if the window is gone afterwards.
        const std::string titleBefore = registryWindow(candidate.nodeID)->title;
        WindowRegistryEvent event;
        event.sequence = stateStore_->nextSequence();
        event.payload = WindowRegistryEvent::WindowMetadataUpdated{candidate.nodeID, candidate.nativeKey, record.title,
                                                                   revision->second, record.presentationState};
        // Applied without publishing, so that many records lead to a single publication after the
        // loop. The compound assignment does not short-circuit, so each event is applied even once
        // something has changed.
        changed |= stateStore_->apply(event, false).changed;

        WindowServerAXMetadata stored = record;
        // The cache takes the title the registry ended up with, which need not be the one just
        // read, and so the two stay in step.
        const WindowRegistryWindow* after = registryWindow(candidate.nodeID);
        stored.title = after != nullptr ? after->title : titleBefore;
        stored.element = element;
        metadataByNativeKey_.insert_or_assign(candidate.nativeKey, std::move(stored));

        if (record.presentationState == WindowPresentationState::phantom) {
            // Called through a copy, so a handler that replaces the member during the call does
            // not destroy the function being run.
            const auto handler = activationEligibilityChanged_;
            handler(candidate.nodeID, WindowActivationCancellationReason::targetUnavailable);
        }
    }
    if (changed) stateStore_->publishNow();
    updateTitleSubscriptions();
}

// Arms one delayed retry for the windows that got no record. A node is eligible with a count of 0,
// 1 or 2, which makes three retries at most while it stays live.
void WindowServerMetadataCoordinator::scheduleRetry(const Candidates& candidates,
                                                    const WindowServerMetadataEnrichmentResult& result) {
    std::set<std::int64_t> matched;
    for (const auto& record : result.metadata) matched.insert(record.windowID);
    std::vector<const WindowServerMetadataCandidate*> retryable;
    for (const auto& candidate : candidates)
        if (isCurrent(candidate) && !matched.contains(candidate.nativeKey.windowNumber) &&
            retryCount(candidate.nodeID) <= 2)
            retryable.push_back(&candidate);
    if (retryable.empty()) return;
    // The candidates come from a single process's request, so the first one stands for them all.
    const std::int32_t pid = retryable.front()->processIdentifier();
    // Returns before counting, so a retry that is already waiting does not use up another attempt.
    if (retryTasks_.contains(pid)) return;

    // The node with the most attempts sets the delay. Counts 0 and 2 pick the third delay for both
    // and then become 1 and 3, after which the second node is no longer eligible.
    std::int64_t attempt = 0;
    for (const auto* candidate : retryable) attempt = std::max(attempt, retryCount(candidate->nodeID));
    for (const auto* candidate : retryable) retryCounts_[candidate->nodeID] += 1;
    const TimeInterval delay = retryDelays.at(static_cast<std::size_t>(std::clamp<std::int64_t>(attempt, 0, 2)));
    retryTasks_.insert_or_assign(
        pid, executor_->schedule(delay, [weak = weak_from_this(), pid] {
            if (const auto self = weak.lock()) self->retryFired(pid);
        }));
}

// Uses the candidates stored now, not those that failed. Its own entry goes first, so the answer
// to this read can arm the next retry.
void WindowServerMetadataCoordinator::retryFired(std::int32_t processIdentifier) {
    retryTasks_.erase(processIdentifier);
    const auto list = candidatesByPID_.find(processIdentifier);
    if (list == candidatesByPID_.end()) return;
    Candidates current;
    for (const auto& candidate : list->second)
        if (isCurrent(candidate)) current.push_back(candidate);
    if (current.empty() || !engineReady()) return;
    schedule(current, false);
}

// Titles

RegistryWindowTitleObserver& WindowServerMetadataCoordinator::titleObserver() {
    // Created on first use, not in the constructor, where weak_from_this would still be empty. The
    // callbacks hold the coordinator weakly because it owns the observer.
    if (!titleObserver_) {
        std::weak_ptr<WindowServerMetadataCoordinator> weak = weak_from_this();
        titleObserver_ = RegistryWindowTitleObserver::make(
            *executor_, accessibility_, *titleSubscriptionExecutor_,
            [weak](const WindowNodeID& node) {
                if (const auto self = weak.lock()) self->titleChanged(node);
            },
            [weak](const WindowNodeID& node, const RegistryAXElementRef& element) {
                if (const auto self = weak.lock()) self->liveness()->elementDestroyed(node, element);
            });
    }
    return *titleObserver_;
}

// Works out from scratch which windows should be watched and hands over the complete set, so it
// must be called after any change to candidates or metadata. A current window counts as live even
// without a usable element, but is watched only with one.
void WindowServerMetadataCoordinator::updateTitleSubscriptions() {
    std::unordered_set<WindowNodeID> live;
    std::map<std::int32_t, RegistryWindowTitleObserver::Bindings> desired;
    for (const auto& [pid, list] : candidatesByPID_)
        for (const auto& candidate : list) {
            if (!isCurrent(candidate)) continue;
            live.insert(candidate.nodeID);
            const auto record = metadataByNativeKey_.find(candidate.nativeKey);
            if (record == metadataByNativeKey_.end() || !record->second.element ||
                record->second.element->isInvalidated())
                continue;
            desired[candidate.processIdentifier()].insert_or_assign(candidate.nodeID, record->second.element);
        }
    liveness()->retain(live);
    // A node that disappears and later returns starts with a full set of retries.
    std::erase_if(retryCounts_, [&](const auto& entry) { return !live.contains(entry.first); });
    // Gathered first, because the entries are erased from the map being walked.
    std::vector<WindowNodeID> gone;
    for (const auto& entry : titleTasks_)
        if (!live.contains(entry.first)) gone.push_back(entry.first);
    for (const auto& node : gone) {
        titleTasks_.at(node).cancel();
        titleTasks_.erase(node);
        pendingTitles_.erase(node);
    }
    titleObserver().reconcile(desired);
}

// Allows one title read per node at a time. Changes during a read only leave a mark, so five of
// them lead to a single further read once the current one is done.
void WindowServerMetadataCoordinator::titleChanged(const WindowNodeID& node) {
    const WindowRegistryWindow* window = registryWindow(node);
    if (window == nullptr || !window->nativeWindowNumber) return;
    const NativeWindowKey key{window->processInstanceID, *window->nativeWindowNumber};
    const auto record = metadataByNativeKey_.find(key);
    if (record == metadataByNativeKey_.end() || !record->second.element) return;
    if (titleTasks_.contains(node)) {
        pendingTitles_.insert(node);
        return;
    }
    titleTasks_.insert_or_assign(node, spawn(*executor_,
                                             runTitleRead(weak_from_this(), titleExecutor_, readTitle_, key,
                                                          record->second.element, node, window->titleRevision),
                                             taskOptions("title-read")));
}

// Runs the blocking read on the title executor and comes back with the answer, holding the
// coordinator only weakly in between. The work shares ownership of the element, which therefore
// lives until the read is over.
Task<void> WindowServerMetadataCoordinator::runTitleRead(std::weak_ptr<WindowServerMetadataCoordinator> weak,
                                                         RegistryBlockingAXExecutor* titleExecutor, ReadTitle readTitle,
                                                         NativeWindowKey key, RegistryAXElementRef element,
                                                         WindowNodeID node, std::uint64_t titleRevision) {
    auto work = [readTitle = std::move(readTitle), element = std::move(element)](
                    RegistryAXCancellation& cancellation) { return readTitle(*element, cancellation); };
    const auto answer = co_await titleExecutor->run(key.processInstanceID.processIdentifier, std::move(work));
    const auto self = weak.lock();
    // A cancelled read leaves the bookkeeping alone: its entry is already gone, and one found
    // under the same node would belong to a newer read.
    if (!self || cancelled()) co_return;
    std::optional<std::string> title;
    if (answer) title = *answer;
    self->titleRead(title, key, node, titleRevision);
}

void WindowServerMetadataCoordinator::titleRead(const std::optional<std::string>& title, const NativeWindowKey& key,
                                                const WindowNodeID& node, std::uint64_t titleRevision) {
    // Erased first, so that the call to titleChanged at the end can start the next read instead of
    // just marking it.
    titleTasks_.erase(node);
    const WindowRegistryWindow* window = registryWindow(node);
    // The node must still stand for the same native window. A title read from an element of
    // another window or instance is not applied.
    if (title && window != nullptr && window->nativeWindowNumber &&
        NativeWindowKey{window->processInstanceID, *window->nativeWindowNumber} == key && engineReady()) {
        const std::string titleBefore = window->title;
        WindowRegistryEvent event;
        event.sequence = stateStore_->nextSequence();
        // Passes the window's present state back unchanged, so this event can alter only the
        // title.
        event.payload =
            WindowRegistryEvent::WindowMetadataUpdated{node, key, *title, titleRevision, window->presentationState};
        const bool changed = stateStore_->apply(event, false).changed;
        if (const auto record = metadataByNativeKey_.find(key); record != metadataByNativeKey_.end()) {
            const WindowRegistryWindow* after = registryWindow(node);
            record->second.title = after != nullptr ? after->title : titleBefore;
        }
        if (changed) {
            stateStore_->publishNow();
            // Debug: a window may retitle many times a second (a clock, a progress bar).
            metadataLogger().debug(LogFormat::render("AX title updated window=%ld", {key.windowNumber}));
        }
    }
    // Runs even if this read failed or was not applied, so a change noted in the meantime is not
    // lost.
    if (pendingTitles_.erase(node) != 0) titleChanged(node);
}

// Liveness

const std::shared_ptr<RegistryWindowLivenessCoordinator>& WindowServerMetadataCoordinator::liveness() {
    // Created on first use, once weak_from_this works. All callbacks hold the coordinator weakly,
    // since it owns the liveness coordinator and a strong reference would keep both alive for
    // good. If the coordinator is gone they answer with no candidates, a transition under way and
    // an unknown presence.
    if (!liveness_) {
        std::weak_ptr<WindowServerMetadataCoordinator> weak = weak_from_this();
        RegistryWindowLivenessCoordinator::Dependencies dependencies;
        dependencies.stateStore = stateStore_;
        dependencies.enricher = livenessEnricher_;
        dependencies.provider = provider_;
        dependencies.executor = executor_;
        dependencies.axExecutor = livenessExecutor_;
        dependencies.accessibility = accessibility_;
        dependencies.traceSwitches = traceSwitches_;
        RegistryWindowLivenessCoordinator::Callbacks callbacks;
        callbacks.candidates = [weak](std::int32_t pid) {
            const auto self = weak.lock();
            if (!self) return Candidates{};
            const auto list = self->candidatesByPID_.find(pid);
            return list == self->candidatesByPID_.end() ? Candidates{} : list->second;
        };
        callbacks.isSpaceTransitioning = [weak] {
            const auto self = weak.lock();
            return !self || self->isSpaceTransitioning_;
        };
        callbacks.spaceGeneration = [weak] {
            const auto self = weak.lock();
            return self ? self->spaceGeneration_ : std::uint64_t{0};
        };
        callbacks.invalidated = [weak](const WindowNodeID& node) {
            const auto self = weak.lock();
            if (!self) return;
            if (const WindowRegistryWindow* window = self->registryWindow(node))
                self->cancel(window->processInstanceID.processIdentifier);
        };
        callbacks.adopt = [weak](const WindowNodeID& node, const NativeWindowKey& key,
                                 const WindowServerAXMetadata& metadata) {
            if (const auto self = weak.lock()) self->adoptReboundMetadata(metadata, node, key);
        };
        callbacks.closed = [weak](const WindowNodeID& node) {
            if (const auto self = weak.lock()) self->confirmClosed(node);
        };
        callbacks.refreshNativeState = [weak](WindowNodeID node, NativeWindowKey key) {
            const auto self = weak.lock();
            if (!self) return unknownPresence();
            // Copied before the call, so the handler in use stays whole even if the member is
            // replaced while it runs.
            const auto refresh = self->refreshLivenessNativeState_;
            return refresh(std::move(node), std::move(key));
        };
        liveness_ = RegistryWindowLivenessCoordinator::make(std::move(dependencies), std::move(callbacks));
    }
    return liveness_;
}

// Takes over an element found again for a window. Only the element and the presentation state
// change; title and revision stay those of the registry. Nothing happens if the node now stands
// for another window or the record has no element.
void WindowServerMetadataCoordinator::adoptReboundMetadata(const WindowServerAXMetadata& metadata,
                                                           const WindowNodeID& node, const NativeWindowKey& key) {
    const WindowRegistryWindow* window = registryWindow(node);
    if (window == nullptr || !window->nativeWindowNumber ||
        !(NativeWindowKey{window->processInstanceID, *window->nativeWindowNumber} == key))
        return;
    if (!metadata.element) return;
    // A pending enrichment began before this element was found, and its answer could overwrite the
    // record stored below.
    cancel(key.processInstanceID.processIdentifier);
    const RegistryAXElementRef element = liveness()->binding(metadata.element, node);

    // Looked up again, because cancelling and binding may have changed the registry since the
    // first lookup.
    window = registryWindow(node);
    WindowServerAXMetadata stored = metadata;
    stored.title = window->title;
    stored.element = element;
    // Stored before the event is applied, so code that runs during the event and asks for the
    // metadata already gets the new record.
    metadataByNativeKey_.insert_or_assign(key, std::move(stored));

    WindowRegistryEvent event;
    event.sequence = stateStore_->nextSequence();
    event.payload = WindowRegistryEvent::WindowMetadataUpdated{node, key, window->title, window->titleRevision,
                                                               metadata.presentationState};
    stateStore_->apply(event, true);
    updateTitleSubscriptions();
}

// Does not remove the window but marks it as a phantom in both the cache and the registry. The new
// record has no element, so the final update also ends the title subscription.
void WindowServerMetadataCoordinator::confirmClosed(const WindowNodeID& node) {
    const WindowRegistryWindow* window = registryWindow(node);
    if (window == nullptr || !window->nativeWindowNumber) return;
    const NativeWindowKey key{window->processInstanceID, *window->nativeWindowNumber};
    // Cancelled first, so that an enrichment started before the closure cannot install an older
    // state over the phantom mark.
    cancel(key.processInstanceID.processIdentifier);

    window = registryWindow(node);
    WindowServerAXMetadata record;
    record.processIdentifier = key.processInstanceID.processIdentifier;
    record.windowID = key.windowNumber;
    record.title = window->title;
    record.presentationState = WindowPresentationState::phantom;
    metadataByNativeKey_.insert_or_assign(key, record);

    WindowRegistryEvent event;
    event.sequence = stateStore_->nextSequence();
    event.payload = WindowRegistryEvent::WindowMetadataUpdated{node, key, window->title, window->titleRevision,
                                                               WindowPresentationState::phantom};
    stateStore_->apply(event, true);
    // Called after the registry has the new state, so the handler sees the window as a phantom.
    // The reason differs from the one given in installMetadata, where a phantom verdict means
    // unavailable and not closed.
    const auto handler = activationEligibilityChanged_;
    handler(node, WindowActivationCancellationReason::targetClosed);
    updateTitleSubscriptions();
}

}  // namespace vindrel
