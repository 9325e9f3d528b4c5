/*
 * Keeps a list of past query-to-window choices and turns them into a score bonus for ranking.
 * Recording folds the query, merges the entries for the same choice into one, then sorts and cuts
 * the list. Scoring only reads the list: entries with the same query and application are tried
 * first, then entries with a related query at a reduced value, and both groups pass through the
 * same tiers, from window number down to application alone. Query comparisons rely on both sides
 * being normalized beforehand.
 */
#include "VindrelCore/Domain/Search/SearchMemory.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"
#include "VindrelCore/Domain/Search/SearchWordPrefixMatcher.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

using Candidates = std::vector<const SearchMemoryEntry*>;

// The title under which a window is recorded and looked up, so both sides must use it. The result
// refers into `item` and lives no longer than it does.
const std::string& currentTitle(const WindowItem& item) {
    return item.title.empty() ? item.identity.fallbackTitle : item.title;
}

bool isAsciiByte(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Canonical equality without normalizing on every comparison: at the first difference, an ASCII character on
// both sides (or an ASCII character against the end) settles it, since no mark composes onto or away from one.
bool sameText(std::string_view a, std::string_view b) {
    const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (left == a.end() && right == b.end()) return true;
    // For 'cafe' plus a combining acute against a precomposed 'café', the first difference is 'e'
    // against a non-ASCII byte, so neither test settles it and the full canonical comparison runs.
    const bool leftSettles = left == a.end() || isAsciiByte(*left);
    const bool rightSettles = right == b.end() || isAsciiByte(*right);
    if (leftSettles && rightSettles) return false;
    return text::canonicallyEqual(a, b);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of `b` alone tells
    // which end was passed.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                         : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// The entry stands for this window: by window number when the entry has one, else by title.
bool entryMatchesItem(const SearchMemoryEntry& entry, const WindowItem& item, const std::string& title) {
    // A numbered entry does not fall back to its title, and an unnumbered one matches only a
    // window that also lacks a number. Two windows with equal titles but different numbers
    // therefore keep separate entries.
    if (entry.windowNumber) return item.identity.windowNumber && *item.identity.windowNumber == *entry.windowNumber;
    return !item.identity.windowNumber && sameText(entry.fallbackTitle, title);
}

// Most recently used first; among equal dates the more used first.
bool usedBefore(const SearchMemoryEntry& a, const SearchMemoryEntry& b) {
    if (b.lastUsedAt < a.lastUsedAt) return true;
    if (a.lastUsedAt < b.lastUsedAt) return false;
    return a.useCount > b.useCount;
}

// The most used entry wins, the later date breaks a tie, and a full tie keeps the one listed
// first. An empty list gives null, so callers that dereference the result must pass at least one
// candidate.
const SearchMemoryEntry* strongestEntry(const Candidates& candidates) {
    const SearchMemoryEntry* strongest = nullptr;
    for (const SearchMemoryEntry* entry : candidates) {
        if (!strongest || entry->useCount > strongest->useCount ||
            (entry->useCount == strongest->useCount && strongest->lastUsedAt < entry->lastUsedAt))
            strongest = entry;
    }
    return strongest;
}

// 6 per use beyond the first, at most 24.
double useCountExtra(std::int64_t useCount) {
    // Also covers zero or negative counts, which a stored list may hold. Three uses give 12; five
    // or more give 24.
    if (useCount <= 1) return 0;
    return useCount - 1 >= 4 ? 24.0 : 6.0 * static_cast<double>(useCount - 1);
}

// The first tier with a candidate decides, and its strongest entry adds the use-count extra: a
// window-number match used three times gives 260 + 12 = 272. No value means that no tier applied,
// which the caller treats differently from a bonus of zero.
std::optional<double> tierBoost(const Candidates& candidates, const WindowItem& item, std::int64_t windowCount) {
    if (candidates.empty()) return std::nullopt;
    auto valueOf = [](double base, const Candidates& chosen) { return base + useCountExtra(strongestEntry(chosen)->useCount); };
    auto filtered = [&](auto&& keep) {
        Candidates kept;
        for (const SearchMemoryEntry* entry : candidates)
            if (keep(*entry)) kept.push_back(entry);
        return kept;
    };

    if (item.identity.windowNumber) {
        const Candidates sameWindow = filtered([&](const SearchMemoryEntry& entry) {
            return entry.windowNumber && *entry.windowNumber == *item.identity.windowNumber;
        });
        if (!sameWindow.empty()) return valueOf(260, sameWindow);
    }
    const std::string& title = currentTitle(item);
    // Without this check an untitled window would match every candidate stored with an empty
    // title.
    if (!title.empty()) {
        const Candidates sameTitle =
            filtered([&](const SearchMemoryEntry& entry) { return sameText(entry.fallbackTitle, title); });
        if (!sameTitle.empty()) return valueOf(230, sameTitle);
    }
    // With several windows open, a candidate that matched neither number nor title cannot tell
    // which of them was meant. With exactly one, the application alone is enough.
    if (windowCount != 1) return std::nullopt;
    const Candidates sameName =
        filtered([&](const SearchMemoryEntry& entry) { return sameText(entry.applicationName, item.applicationName); });
    if (!sameName.empty()) return valueOf(120, sameName);
    return valueOf(80, candidates);
}

// Every typed word, in order, matches the stored words from where the previous one ended.
bool matchesWordByWord(std::string_view typed, std::string_view stored) {
    const std::vector<std::string> typedWords = SearchTokenization::normalizedTokens(typed);
    const std::vector<std::string> storedWords = SearchTokenization::normalizedTokens(stored);
    if (typedWords.empty()) return false;
    // One word shorter than two characters rejects the whole query, not just that word.
    for (const std::string& word : typedWords)
        if (search_characters::count(word) < 2) return false;
    std::int64_t position = 0;
    for (const std::string& word : typedWords) {
        if (position >= static_cast<std::int64_t>(storedWords.size())) return false;
        const auto match = SearchWordPrefixMatcher::match(word, storedWords, position);
        if (!match) return false;
        position = match->endWordIndex;
    }
    return true;
}

}  // namespace

void SearchMemory::record(std::string_view query, const WindowItem& item, Date date) {
    const std::string normalized = SearchMemoryEntry::normalizedQuery(query);
    // Scoring returns 0 for an empty query or bundle identifier, so such an entry could never be
    // used.
    if (normalized.empty() || item.identity.bundleIdentifier.empty()) return;
    const std::string& title = currentTitle(item);

    // Indices are gathered in ascending order; the merge below relies on that to keep the first
    // and erase the rest from the back.
    std::vector<std::size_t> matching;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SearchMemoryEntry& entry = entries[i];
        if (sameText(entry.query, normalized) && sameText(entry.bundleIdentifier, item.identity.bundleIdentifier) &&
            entryMatchesItem(entry, item, title))
            matching.push_back(i);
    }

    if (matching.empty()) {
        entries.emplace_back(normalized, item.identity.bundleIdentifier, item.identity.windowNumber, title,
                             item.applicationName, date, 1);
    } else {
        // Starts at one for the present use, so merging counts 2 and 3 gives 6. Saturation keeps
        // huge stored counts from overflowing.
        std::int64_t total = 1;
        for (std::size_t index : matching) total = saturatingAdd(total, entries[index].useCount);
        SearchMemoryEntry& kept = entries[matching.front()];
        // The stored query may equal the new one canonically yet differ in bytes; the newest form
        // replaces it, as do the title and name.
        kept.query = normalized;
        kept.windowNumber = item.identity.windowNumber;
        kept.fallbackTitle = title;
        kept.applicationName = item.applicationName;
        kept.lastUsedAt = date;
        kept.useCount = total;
        // Erasing from the back keeps the remaining indices valid, and stopping before `rend() -
        // 1` spares the kept entry: for matches 1, 4 and 7, entry 7 goes, then 4.
        for (auto index = matching.rbegin(); index != matching.rend() - 1; ++index)
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*index));
    }

    // Sorting must come before the cut, so that what falls off the end is the least recently used.
    std::stable_sort(entries.begin(), entries.end(), usedBefore);
    if (entries.size() > limit) entries.resize(limit);
}

void SearchMemory::keepInUse() {
    if (entries.size() <= limit) return;
    std::stable_sort(entries.begin(), entries.end(), usedBefore);
    entries.resize(limit);
}

double SearchMemory::boost(std::string_view query, const WindowItem& item,
                           std::int64_t currentWindowCountForBundle) const {
    return boostForNormalizedQuery(SearchMemoryEntry::normalizedQuery(query), item, currentWindowCountForBundle);
}

double SearchMemory::boostForNormalizedQuery(std::string_view normalized, const WindowItem& item,
                                             std::int64_t currentWindowCountForBundle) const {
    const std::string& bundle = item.identity.bundleIdentifier;
    if (normalized.empty() || bundle.empty()) return 0;

    // Holds pointers into `entries`, valid only while the list is unchanged.
    Candidates exact;
    for (const SearchMemoryEntry& entry : entries)
        if (sameText(entry.query, normalized) && sameText(entry.bundleIdentifier, bundle)) exact.push_back(&entry);
    // Exact entries that reach no tier do not end the search; related queries still get their
    // turn.
    if (auto value = tierBoost(exact, item, currentWindowCountForBundle)) return *value;

    if (search_characters::count(normalized) < 2) return 0;
    Candidates related;
    for (const SearchMemoryEntry& entry : entries) {
        // Entries with the same query were already tried at full value above.
        if (!sameText(entry.bundleIdentifier, bundle) || sameText(entry.query, normalized)) continue;
        // Typing 'ht' takes in a stored 'html parser' by prefix; the word-by-word test admits
        // queries that are not a plain prefix.
        if (search_characters::hasPrefix(entry.query, normalized) || matchesWordByWord(normalized, entry.query))
            related.push_back(&entry);
    }
    // A related window-number match used once gives 260 × 0.7 = 182. The ceiling is 284 × 0.7 =
    // 198.8, below the 230 of an exact query's title match.
    if (auto value = tierBoost(related, item, currentWindowCountForBundle)) return *value * 0.7;
    return 0;
}

Json SearchMemory::toJson(const JsonCoding& coding) const { return JsonEncoder(coding).set("entries", entries).take(); }

SearchMemory SearchMemory::fromJson(const JsonDecoder& decoder) {
    return SearchMemory{decoder.required<std::vector<SearchMemoryEntry>>("entries")};
}

}  // namespace vindrel
