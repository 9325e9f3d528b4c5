/*
 * Scores and orders windows for a query. The overload that takes a list builds a corpus and hands
 * it to the other one, which folds the query and walks the corpus's windows and entries side by
 * side. A blank query keeps every window and ranks by state, display and recency; otherwise a
 * window stays only if it has a direct or phonetic match, and the better one supplies the rank,
 * the base score and the highlight ranges. Sorting comes last, once all windows are scored. One
 * memo per search carries match work from window to window.
 */
#include "VindrelCore/Domain/Search/SearchEngine.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "VindrelCore/Domain/Search/SearchMappedText.hpp"
#include "VindrelCore/Domain/Search/SearchMatchScoring.hpp"
#include "VindrelCore/Domain/Search/SearchMemoryEntry.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"
#include "VindrelCore/Domain/Windowing/WindowItemOrdering.hpp"
#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

using FieldMatch = SearchMatchScoring::FieldMatch;

// A result with the value it sorts by first. In search() that is the kind's tier plus one for a
// direct match, or 11 for a learned choice, so it can be odd although SearchEngine::tier() returns
// even numbers.
struct RankedSearchResult {
    SearchResult result;
    std::int64_t tier = 0;
};

// The combined case is tested first, or a window both hidden and minimized would take the hidden
// values. Being on the current space is worth 14 points in each case: 27 against 13 for a plain
// window, 14 against 0 for a hidden and minimized one.
double stateBonus(const WindowItem& item) {
    const bool current = item.isOnCurrentSpace;
    if (item.isHidden && item.isMinimized) return current ? 14 : 0;
    if (item.isHidden) return current ? 22 : 8;
    if (item.isMinimized) return current ? 19 : 5;
    return current ? 27 : 13;
}

// `full` for now, falling by one every `secondsPerPoint`, never below 0; an unreadable date earns nothing.
double recencyBonus(Date since, Date now, double full, double secondsPerPoint) {
    double seconds = now.timeIntervalSince(since);
    // This has to come before std::max, which would turn a NaN into 0 seconds and so into the full
    // bonus.
    if (std::isnan(seconds)) return 0;
    // A date in the future counts as now. With 10 and 60 as the last arguments, 90 seconds give 10
    // - 1.5 = 8.5, and the bonus runs out at 600 seconds.
    seconds = std::max(0.0, seconds);
    const double bonus = full - seconds / secondsPerPoint;
    return bonus > 0 ? bonus : 0;
}

// Ranges of the joined text that fall inside [offset, offset + length), counted from the offset.
std::vector<TextRange> extract(const std::vector<TextRange>& ranges, std::int64_t offset, std::int64_t length) {
    std::vector<TextRange> kept;
    const TextRange window{offset, length};
    for (const TextRange& range : ranges) {
        const auto common = range.intersection(window);
        // In "Mail Inbox" the range {3, 4} covers "l In": the application's window {0, 4} keeps
        // {3, 1}, while the title's window {5, 5} keeps {5, 2}, returned as {0, 2}. The joining
        // space falls in neither.
        if (common && common->length > 0) kept.push_back(TextRange{common->location - offset, common->length});
    }
    return kept;
}

// `texts` is the window's entry in the corpus, `memo` the query's: windows that share a text share its marks.
SearchMatchHighlights highlights(const FieldMatch& match, std::string_view query, const WindowItem& item,
                                 const SearchPhoneticIndex& index, const SearchCorpus::Entry& texts,
                                 SearchMatchScoring::QueryMemo& memo) {
    const std::string& application = item.applicationName;
    const std::string& title = item.title;
    // A joined text can have either name first. Rebuilding one order tells which it is, and the
    // answer also decides below where each name's part begins.
    const bool applicationFirst = match.text == application + " " + title;

    std::vector<TextRange> ranges;
    if (!match.isPhonetic && match.field == SearchMatchedField::applicationName) {
        ranges = memo.directRanges(query, match.kind, *texts.application);
    } else if (!match.isPhonetic && match.field == SearchMatchedField::windowTitle) {
        ranges = memo.directRanges(query, match.kind, *texts.title);
    } else if (!match.isPhonetic) {
        ranges = SearchMappedText(match.text).ranges(query, match.kind, match.text);
    } else if (match.field != SearchMatchedField::applicationAndTitle) {
        ranges = index.highlights(match.text, query, match.kind);
    } else if (applicationFirst) {
        ranges = index.highlights(application, title, query, match.kind);
    } else {
        ranges = index.highlights(title, application, query, match.kind);
    }

    // The other field shows the same text, but maybe in other code units ('e' and a combining accent
    // against 'é'): its marks are found on its own text, so they always lie within it.
    const bool sameTexts = text::canonicallyEqual(title, application);
    // Marks for the field that was not matched: none if its text differs, the same ranges if it is
    // identical to the matched text. The address comparison works because callers pass the
    // references above, not copies.
    auto rangesOfOther = [&](const std::string& other) {
        if (!sameTexts) return std::vector<TextRange>{};
        if (other == match.text) return ranges;
        if (match.isPhonetic) return index.highlights(other, query, match.kind);
        return memo.directRanges(query, match.kind, &other == &application ? *texts.application : *texts.title);
    };
    switch (match.field) {
        case SearchMatchedField::applicationName:
            return SearchMatchHighlights{ranges, rangesOfOther(title)};
        case SearchMatchedField::windowTitle:
            return SearchMatchHighlights{rangesOfOther(application), ranges};
        case SearchMatchedField::applicationAndTitle:
        case SearchMatchedField::bundleIdentifier:
            break;
    }
    const auto applicationUnits = static_cast<std::int64_t>(text::utf16Length(application));
    const auto titleUnits = static_cast<std::int64_t>(text::utf16Length(title));
    // The + 1 steps over the joining space, and lengths are in UTF-16 units like the ranges they
    // cut.
    return SearchMatchHighlights{extract(ranges, applicationFirst ? 0 : titleUnits + 1, applicationUnits),
                                 extract(ranges, applicationFirst ? applicationUnits + 1 : 0, titleUnits)};
}

// Tier first, then score, then names as the user reads them, then the windows' own tie-break.
bool rankedBefore(const RankedSearchResult& a, const RankedSearchResult& b) {
    if (a.tier != b.tier) return a.tier > b.tier;
    if (const auto order = totalOrder(a.result.score, b.result.score); order != 0) return order > 0;
    if (const int names = text::localizedCaseInsensitiveCompare(a.result.item.applicationName, b.result.item.applicationName);
        names != 0)
        return names < 0;
    if (const int titles = text::localizedCaseInsensitiveCompare(a.result.item.title, b.result.item.title); titles != 0)
        return titles < 0;
    return WindowItemOrdering::stableTieBreak(a.result.item, b.result.item);
}

}  // namespace

// Neighbouring tiers lie two apart, which leaves room for the point search() adds to a direct
// match: it settles a tie within a kind without reaching the next kind.
std::int64_t SearchEngine::tier(SearchMatchKind kind) {
    switch (kind) {
        case SearchMatchKind::emptyQuery:
            return 0;
        case SearchMatchKind::exact:
        case SearchMatchKind::prefix:
        case SearchMatchKind::wordPrefix:
        case SearchMatchKind::orderedWordPrefix:
            return 10;
        case SearchMatchKind::acronym:
            return 8;
        case SearchMatchKind::contains:
            return 6;
        case SearchMatchKind::fuzzy:
            return 4;
        case SearchMatchKind::subsequence:
            return 2;
    }
    return 0;
}

std::vector<SearchResult> SearchEngine::search(std::string_view query, const std::vector<WindowItem>& items,
                                               const SearchMemory& memory, Date now,
                                               std::optional<std::uint32_t> preferredDisplayID,
                                               const SearchPhoneticIndex& phoneticIndex) const {
    // The temporary corpus lives until the inner call returns. All preparation is repeated on each
    // call, so a caller with an unchanged list does less work by keeping a corpus.
    return search(query, SearchCorpus(items, phoneticIndex), memory, now, preferredDisplayID);
}

std::vector<SearchResult> SearchEngine::search(std::string_view query, const SearchCorpus& corpus,
                                               const SearchMemory& memory, Date now,
                                               std::optional<std::uint32_t> preferredDisplayID) const {
    const std::vector<WindowItem>& items = corpus.items();
    const SearchPhoneticIndex& phoneticIndex = corpus.phoneticIndex();
    const std::string trimmed = text::trimmedWhitespaceAndNewlines(query);
    const std::string folded = SearchTokenization::normalized(trimmed);
    const bool emptyQuery = folded.empty();
    const SearchPreparedText preparedQuery = SearchPreparedText::ofFoldedQuery(folded);
    const std::string memoryQuery = emptyQuery ? std::string() : SearchMemoryEntry::normalizedQuery(trimmed);
    // Each text's slot is below textCount(), so this size covers them all; a blank query matches
    // nothing and needs no slots. The memo is local, so concurrent searches do not share it.
    SearchMatchScoring::QueryMemo memo(emptyQuery ? 0 : corpus.textCount());

    std::vector<RankedSearchResult> ranked;
    ranked.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        const WindowItem& item = items[index];
        const SearchCorpus::Entry& entry = corpus.entries()[index];
        const double displayBonus =
            preferredDisplayID && item.display && item.display->id == *preferredDisplayID ? 18 : 0;
        const double state = stateBonus(item);
        const double seen = recencyBonus(item.lastSeenAt, now, 10, 60);
        const double focused = item.lastFocusedAt ? recencyBonus(*item.lastFocusedAt, now, 260, 15) : 0;

        if (emptyQuery) {
            // Recent focus dominates here: the other three bonuses reach at most 18 + 27 + 10 =
            // 55, which equals 825 seconds of focus recency.
            const double score = (displayBonus + (state + seen)) + focused;
            ranked.push_back({SearchResult{item, score, SearchMatchedField::applicationName, SearchMatchKind::emptyQuery,
                                           item.applicationName, std::nullopt},
                              0});
            continue;
        }

        const auto direct =
            SearchMatchScoring::bestMatch(preparedQuery, *entry.application, *entry.title, &entry.joinedWords, &memo);
        const auto phonetic = SearchMatchScoring::phoneticMatch(preparedQuery, *entry.application, *entry.title,
                                                                entry.applicationAlias, entry.titleAlias, &memo);
        if (!direct && !phonetic) continue;
        // A direct acronym match (8 + 1 = 9) beats a phonetic acronym match (8) but loses to a
        // phonetic prefix match (10).
        auto key = [](const FieldMatch& match) { return tier(match.kind) + (match.isPhonetic ? 0 : 1); };
        const bool takePhonetic =
            !direct || (phonetic && (key(*phonetic) > key(*direct) ||
                                     (key(*phonetic) == key(*direct) && phonetic->score > direct->score)));
        // At least one match exists after the check above, and takePhonetic is true whenever the
        // direct one is absent, so the dereferenced side is present.
        const FieldMatch& chosen = takePhonetic ? *phonetic : *direct;

        const double boost = memory.boostForNormalizedQuery(memoryQuery, item, entry.windowsOfApplication);
        // The factor scales the focus bonus from at most 260 to at most 30, so with a typed query
        // it no longer swamps the match score. Regrouping the sum could change its last bits and
        // so the order of near-equal results.
        const double score = ((displayBonus + (chosen.score + (state + seen))) + boost) + focused * (3.0 / 26.0);
        // A learned choice gets the rank of a direct word-level match whatever its kind, so even a
        // subsequence match then competes with exact ones on score, which already includes the
        // boost.
        const std::int64_t rank = boost > 0 ? 11 : key(chosen);
        ranked.push_back({SearchResult{item, score, chosen.field, chosen.kind, chosen.text,
                                       highlights(chosen, folded, item, phoneticIndex, entry, memo)},
                          rank});
    }

    // Positions are sorted rather than the results themselves, so each result (a whole window and its marks)
    // moves once, straight to its place; a stable sort of positions keeps the same order.
    std::vector<std::size_t> order(ranked.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rankedBefore(ranked[a], ranked[b]); });
    std::vector<SearchResult> results;
    results.reserve(ranked.size());
    // Each position occurs once in the order, so no result is read after it has been moved from.
    for (const std::size_t index : order) results.push_back(std::move(ranked[index].result));
    return results;
}

}  // namespace vindrel
