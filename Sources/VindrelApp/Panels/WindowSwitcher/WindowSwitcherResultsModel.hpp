#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/RecentPanelScope.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SessionWindowKey.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherMode.hpp"
#include "VindrelApp/WindowManagement/SearchWindowDataInput.hpp"
#include "VindrelCore/Domain/Search/SearchEngine.hpp"
#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"
#include "VindrelCore/Domain/Search/SearchResult.hpp"
#include "VindrelCore/Domain/Windowing/WindowItemScope.hpp"
#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// What the switcher panel lists, and how the list is computed: ranked by the search engine for a typed
// query, else by focus recency with the session's current window on top. While a session is open, the
// window set and its recency order are frozen at the first update that sees a ready engine, so the list
// stays still while the user cycles through it: later windows are neither listed nor found, closed ones
// drop out and the rest keep their places. Main thread only; never fails.
class WindowSwitcherResultsModel {
public:
    // The snapshot starts empty and ready, dated now by the clock.
    explicit WindowSwitcherResultsModel(const Clock& clock = SystemClock::shared());

    // Takes the input's settings, snapshot and search memory; a snapshot that is not ready unfreezes.
    void apply(const SearchWindowDataInput& input);
    // Recomputes the results, freezing the session's order first when due. The query is ranked as typed.
    void updateResults(std::string_view query, const WindowSwitcherMode& mode,
                       const std::optional<RecentPanelScope>& recentScope,
                       const std::optional<WindowIdentity>& currentWindowIdentity,
                       std::optional<std::uint32_t> preferredDisplayID);

    // The windows the scope admits, in presentation order; without a scope, every presented window.
    std::vector<WindowItem> items(const std::optional<RecentPanelScope>& scope) const;
    // How many windows the scope admits on other desktops while lists keep to the current desktop.
    std::int64_t otherDesktopItemCount(const std::optional<RecentPanelScope>& scope) const;
    // The snapshot's presentable windows, limited to the frozen set; none while the engine is not ready.
    std::vector<WindowItem> presentedWindows() const;

    void beginSession();
    void endSession();

    // The list scope a panel scope asks for.
    static WindowItemScope itemScope(const RecentPanelScope& scope);

    const WindowIndexSnapshot& snapshot() const { return snapshot_; }
    const SearchMemory& searchMemory() const { return searchMemory_; }
    // Confirmed choices are recorded here between inputs.
    SearchMemory& searchMemory() { return searchMemory_; }
    const AppSettings& settings() const { return settings_; }
    void setSettings(AppSettings settings) { settings_ = std::move(settings); }
    const std::vector<SearchResult>& results() const { return results_; }
    // The results the last updateResults replaced (handed over, not copied).
    const std::vector<SearchResult>& previousResults() const { return previousResults_; }
    // Counts every apply(), so a reader can tell whether the snapshot may have changed since it last looked.
    std::uint64_t snapshotGeneration() const { return snapshotGeneration_; }
    const WindowSwitcherMode& resultsMode() const { return resultsMode_; }
    const SearchPhoneticIndex& phoneticIndex() const { return phoneticIndex_; }
    // Whether rankings may change with the index: one with the same aliases ranks as the index in use, and the
    // kept corpus still stands.
    bool setPhoneticIndex(SearchPhoneticIndex index) {
        const bool changes = !index.hasSameAliases(phoneticIndex_);
        phoneticIndex_ = std::move(index);
        if (changes) corpus_.reset();
        return changes;
    }
    // Makes the corpus a search over the scope's windows (every presented window without a scope) ranks, unless
    // the kept one stands for them: done between keystrokes, the first one after new window data only matches.
    void prepareCorpus(const std::optional<RecentPanelScope>& recentScope);
    // Corpora made so far, before a keystroke or by one.
    std::uint64_t corpusBuilds() const { return corpusBuilds_; }
    bool isSessionActive() const { return isSessionActive_; }
    // The window server's stacking order (window numbers, the topmost first) that places windows without
    // recorded activity, such as those not focused since this program started.
    void setFrontToBackWindowNumbers(std::vector<std::int64_t> numbers) { frontToBack_ = std::move(numbers); }
    // Whether the session's order is frozen (possibly as an empty set).
    bool isOrderFrozen() const { return sessionOrder_.has_value(); }

private:
    void unfreeze();
    // The presented windows as presentedWindows() answers them, kept until the snapshot or the frozen set
    // changes: each keystroke ranks them as they stand instead of projecting and copying the snapshot again.
    const std::vector<WindowItem>& presented() const;
    // The scope's windows on the current desktop only, when the settings keep lists there.
    std::vector<WindowItem> scopedItems(std::vector<WindowItem> presented,
                                        const std::optional<RecentPanelScope>& scope) const;
    std::vector<WindowItem> inFrozenOrder(std::vector<WindowItem> scoped) const;
    // The windows to rank, prepared for the search engine: kept from keystroke to keystroke while the list
    // and the phonetic index stand, so each keystroke only matches.
    const SearchCorpus& corpusFor(const std::vector<WindowItem>& scoped, bool isPresentedList);

    WindowIndexSnapshot snapshot_;
    SearchMemory searchMemory_ = SearchMemory::empty();
    AppSettings settings_ = AppSettings::defaults();
    std::vector<SearchResult> results_;
    std::vector<SearchResult> previousResults_;
    std::uint64_t snapshotGeneration_ = 0;
    mutable std::optional<std::vector<WindowItem>> presentedCache_;
    // Counts every fresh presented list, so the corpus can tell it still stands for the list without comparing.
    mutable std::uint64_t presentedGeneration_ = 0;
    std::unique_ptr<SearchCorpus> corpus_;
    std::optional<std::uint64_t> corpusPresentedGeneration_;  // absent when made from a scoped copy
    std::uint64_t corpusBuilds_ = 0;
    WindowSwitcherMode resultsMode_ = WindowSwitcherMode::search();
    SearchPhoneticIndex phoneticIndex_;
    bool isSessionActive_ = false;
    // Both present or both absent; the set holds exactly the keys of the order, each key once.
    std::optional<std::unordered_set<SessionWindowKey>> sessionKeys_;
    std::optional<std::vector<SessionWindowKey>> sessionOrder_;
    std::vector<std::int64_t> frontToBack_;
    SearchEngine searchEngine_;
};

}  // namespace vindrel
