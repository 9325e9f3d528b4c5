/*
 * Turns the latest window snapshot into result rows: presented() projects and caches the
 * snapshot's windows, scopedItems() narrows them to a panel scope and the desktop setting, and
 * updateResults() hands them to the search engine or orders them by recency. The frozen order and
 * its key set are filled in updateResults() and cleared together by unfreeze(). Because
 * presented() filters by that set, a freeze limits searches as well as plain lists. New input
 * drops the cached list but leaves results() alone, so apply() has to be followed by
 * updateResults() before the rows change.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"

#include <unordered_map>

#include "VindrelCore/Domain/Windowing/WindowActivityOrdering.hpp"
#include "VindrelCore/Domain/Windowing/WindowListProjection.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

// An absent identity and an identity without a node both give none, so the ordering sees one kind
// of absence.
std::optional<WindowNodeID> nodeOf(const std::optional<WindowIdentity>& identity) {
    return identity ? identity->nodeID : std::nullopt;
}

}  // namespace

WindowSwitcherResultsModel::WindowSwitcherResultsModel(const Clock& clock) {
    snapshot_.generatedAt = clock.date();
    snapshot_.accessibilityTrusted = false;
    snapshot_.windowEngineStatus = WindowEngineStatus::ready();
}

void WindowSwitcherResultsModel::apply(const SearchWindowDataInput& input) {
    settings_ = input.settings;
    snapshot_ = input.snapshot;
    searchMemory_ = input.searchMemory;
    ++snapshotGeneration_;
    // The kept list came from the old snapshot. While frozen, the next projection is filtered by
    // the same key set again.
    presentedCache_.reset();
    // The session itself stays open, so the first update that sees a ready engine again freezes a
    // new order.
    if (!snapshot_.windowEngineStatus.isReady()) unfreeze();
}

// Only arms the freeze; the next updateResults() with a ready engine takes the order. A second
// call during a session therefore leads to a new order.
void WindowSwitcherResultsModel::beginSession() {
    isSessionActive_ = true;
    unfreeze();
}

void WindowSwitcherResultsModel::endSession() {
    isSessionActive_ = false;
    unfreeze();
}

// The cache goes too because it may have been filtered by the dropped keys, and would go on hiding
// windows that arrived after the freeze.
void WindowSwitcherResultsModel::unfreeze() {
    sessionOrder_.reset();
    sessionKeys_.reset();
    presentedCache_.reset();
}

WindowItemScope WindowSwitcherResultsModel::itemScope(const RecentPanelScope& scope) {
    namespace item_scope = window_item_scope;
    if (const auto* all = std::get_if<RecentPanelScope::AllWindows>(&scope.value)) {
        if (all->displayID) return item_scope::Display{*all->displayID};
        return item_scope::AllWindows{};
    }
    if (const auto* application = std::get_if<RecentPanelScope::FrontmostApplication>(&scope.value)) {
        if (application->displayID)
            return item_scope::ProcessIdentifierOnDisplay{application->processIdentifier, *application->displayID};
        return item_scope::ProcessIdentifier{application->processIdentifier};
    }
    // A scope of another kind maps to the empty scope instead of widening to every window.
    return item_scope::Empty{};
}

std::vector<WindowItem> WindowSwitcherResultsModel::presentedWindows() const { return presented(); }

// The returned reference points into the cache and is valid only until apply(), beginSession() or
// endSession() resets it.
const std::vector<WindowItem>& WindowSwitcherResultsModel::presented() const {
    if (presentedCache_) return *presentedCache_;
    std::vector<WindowItem> windows;
    if (snapshot_.windowEngineStatus.isReady()) {
        windows = WindowListProjection::presentedWindows(snapshot_.windows, snapshot_.applications);
        // With A and B frozen and A, B and C in the snapshot, C is left out here. A closed window
        // needs no step of its own, as the projection no longer contains it.
        if (sessionKeys_) {
            std::erase_if(windows, [&](const WindowItem& window) {
                return !sessionKeys_->contains(SessionWindowKey::of(window.identity));
            });
        }
    }
    ++presentedGeneration_;
    return presentedCache_.emplace(std::move(windows));
}

const SearchCorpus& WindowSwitcherResultsModel::corpusFor(const std::vector<WindowItem>& scoped, bool isPresentedList) {
    // An equal generation settles the question without looking at the items; otherwise they are
    // compared. When new data takes the generation from 5 to 6 with the same windows, the
    // comparison keeps the corpus and 6 is recorded below, so the next keystroke skips the
    // comparison.
    const bool current =
        corpus_ && ((isPresentedList && corpusPresentedGeneration_ == presentedGeneration_) || corpus_->items() == scoped);
    if (!current) {
        corpus_ = std::make_unique<SearchCorpus>(scoped, phoneticIndex_);
        ++corpusBuilds_;
    }
    corpusPresentedGeneration_ = isPresentedList ? std::optional<std::uint64_t>(presentedGeneration_) : std::nullopt;
    return *corpus_;
}

void WindowSwitcherResultsModel::prepareCorpus(const std::optional<RecentPanelScope>& recentScope) {
    if (!recentScope) {
        corpusFor(presented(), true);
        return;
    }
    corpusFor(scopedItems(presented(), recentScope), false);
}

std::vector<WindowItem> WindowSwitcherResultsModel::scopedItems(std::vector<WindowItem> presented,
                                                                const std::optional<RecentPanelScope>& scope) const {
    // The desktop setting is not applied without a scope, so the search panel covers windows on
    // other desktops too.
    if (!scope) return presented;
    std::vector<WindowItem> scoped = WindowItemScopeFilter::items(presented, itemScope(*scope));
    if (settings_.switcherDesktopScope == SwitcherDesktopScope::currentDesktop)
        std::erase_if(scoped, [](const WindowItem& window) { return !window.isOnCurrentSpace; });
    return scoped;
}

std::vector<WindowItem> WindowSwitcherResultsModel::items(const std::optional<RecentPanelScope>& scope) const {
    if (!scope) return presented();
    return scopedItems(presented(), scope);
}

// Counts what scopedItems() would remove: with five windows in the scope and three on the current
// desktop, the answer is 2.
std::int64_t WindowSwitcherResultsModel::otherDesktopItemCount(const std::optional<RecentPanelScope>& scope) const {
    if (!scope || settings_.switcherDesktopScope == SwitcherDesktopScope::allDesktops) return 0;
    const std::vector<WindowItem> scoped = WindowItemScopeFilter::items(presented(), itemScope(*scope));
    return std::count_if(scoped.begin(), scoped.end(), [](const WindowItem& window) { return !window.isOnCurrentSpace; });
}

// Needs a frozen order, since sessionOrder_ is read unchecked. A frozen order of A, B, C and
// scoped windows C, A give A, C.
std::vector<WindowItem> WindowSwitcherResultsModel::inFrozenOrder(std::vector<WindowItem> scoped) const {
    // The first scoped item with a key stands for it; later ones with the same key are dropped.
    std::unordered_map<SessionWindowKey, std::size_t> standing;
    standing.reserve(scoped.size());
    for (std::size_t index = 0; index < scoped.size(); ++index)
        standing.try_emplace(SessionWindowKey::of(scoped[index].identity), index);
    std::vector<WindowItem> ordered;
    ordered.reserve(standing.size());
    for (const SessionWindowKey& key : *sessionOrder_) {
        const auto found = standing.find(key);
        // A key occurs once in the frozen order, so no item is moved out twice.
        if (found != standing.end()) ordered.push_back(std::move(scoped[found->second]));
    }
    return ordered;
}

void WindowSwitcherResultsModel::updateResults(std::string_view query, const WindowSwitcherMode& mode,
                                               const std::optional<RecentPanelScope>& recentScope,
                                               const std::optional<WindowIdentity>& currentWindowIdentity,
                                               std::optional<std::uint32_t> preferredDisplayID) {
    resultsMode_ = mode;
    // The old rows are kept so that a selection whose window has gone can still find its former
    // neighbours.
    previousResults_ = std::move(results_);
    results_.clear();

    const std::vector<WindowItem>& presentedNow = presented();
    // The whole presented list is frozen, not just the scope's part, so a change of scope within
    // the session keeps the same order.
    if (isSessionActive_ && !sessionOrder_ && snapshot_.windowEngineStatus.isReady()) {
        const std::vector<WindowItem> ordered =
            WindowActivityOrdering::orderedItems(presentedNow, nodeOf(currentWindowIdentity), frontToBack_);
        std::vector<SessionWindowKey> order;
        std::unordered_set<SessionWindowKey> keys;
        order.reserve(ordered.size());
        keys.reserve(ordered.size());
        // Each key is kept once, at its first place, so no window can be listed twice.
        for (const WindowItem& window : ordered) {
            SessionWindowKey key = SessionWindowKey::of(window.identity);
            if (keys.insert(key).second) order.push_back(std::move(key));
        }
        sessionOrder_ = std::move(order);
        sessionKeys_ = std::move(keys);
        // Every window presented just now belongs to the order frozen just now, so the kept list is still what
        // presentedWindows() answers.
    }

    // Without a scope (the search panel) the kept list is ranked as it stands, never copied.
    std::vector<WindowItem> scopedCopy;
    if (recentScope) scopedCopy = scopedItems(presentedNow, recentScope);
    const std::vector<WindowItem>& scoped = recentScope ? scopedCopy : presentedNow;

    // A blank query falls through to the recency list, and outside search mode the query is
    // ignored.
    if (mode.isSearch() && !text::isBlank(query)) {
        results_ = searchEngine_.search(query, corpusFor(scoped, !recentScope), searchMemory_, snapshot_.generatedAt,
                                        preferredDisplayID);
        return;
    }

    // Taken before the move below, because with a scope this list is the copy that is about to be
    // emptied.
    const std::size_t scopedCount = scoped.size();
    std::vector<WindowItem> listed = std::move(scopedCopy);
    if (!recentScope) listed = presentedNow;
    std::vector<WindowItem> ordered = sessionOrder_
                                          ? inFrozenOrder(std::move(listed))
                                          : WindowActivityOrdering::orderedItems(
                                                std::move(listed), nodeOf(currentWindowIdentity), frontToBack_);
    std::vector<SearchResult> results;
    results.reserve(ordered.size());
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        SearchResult result;
        // Scores fall by one per row: three windows get 3, 2, 1. The count includes duplicates
        // dropped by the frozen order, so four windows with one duplicate get 4, 3, 2.
        result.score = static_cast<double>(scopedCount) - static_cast<double>(index);
        result.matchedField = SearchMatchedField::applicationName;
        result.matchKind = SearchMatchKind::emptyQuery;
        // Copied before the next line moves the item away.
        result.matchedText = ordered[index].applicationName;
        result.item = std::move(ordered[index]);
        results.push_back(std::move(result));
    }
    results_ = std::move(results);
}

}  // namespace vindrel
