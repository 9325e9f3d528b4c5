/*
 * Tries to read one query word as a short form of words in a list, by five rules that run from a
 * plain word prefix to bare initials. match returns the first hit as a half-open range of word
 * indexes, and compactPrefixScore turns three of the rules into a score. The segmented rule is a
 * recursive search whose memo lives for one top-level call; the compound acronym rule uses it,
 * with the prefix and joined-word rules, on what follows the initials. Lengths count characters
 * while slices use byte offsets, so the two must not be mixed.
 */
#include "VindrelCore/Domain/Search/SearchWordPrefixMatcher.hpp"

#include <algorithm>
#include <unordered_map>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"

namespace vindrel {
namespace chars = search_characters;

namespace {

using Words = SearchWordPrefixMatcher::Words;

// Grows with each step on this thread and is never reset, so one search is measured by the
// difference of two readings.
thread_local std::uint64_t segmentedSteps = 0;

// A negative start means the first word; a start past the end is left to the callers' bounds
// checks.
std::size_t firstIndex(std::int64_t start) { return start < 0 ? 0 : static_cast<std::size_t>(start); }

std::optional<SearchWordPrefixMatch> makeMatch(std::size_t first, std::size_t end) {
    return SearchWordPrefixMatch{static_cast<std::int64_t>(first), static_cast<std::int64_t>(end)};
}

// Characters of `text` appended to a run that already holds `before` characters.
std::size_t countAfterAppending(const std::string& joined, std::size_t before, std::string_view text) {
    // A word that starts with an ASCII character cannot merge with the character before it (tokens hold no CR).
    if (!text.empty() && static_cast<unsigned char>(text.front()) < 0x80) return before + chars::count(text);
    // Otherwise the added text may begin with a mark that merges into the last character, so the
    // sum could be too high and the whole run is recounted. `joined` must already contain `text`.
    return chars::count(joined);
}

// The segmented rule over one query word. Its recursion revisits the same (rest of query, word) states many
// times on titles made of repeated prefixes, so each top-level call keeps what it learned about each state;
// the answers are those of the plain recursion.
class SegmentedCompactSearch {
public:
    // Keeps a view and a reference, so the query text and the word list must outlive the search.
    // offsets_ holds the byte offsets of the character boundaries with both ends included, hence
    // one entry more than there are characters.
    SegmentedCompactSearch(std::string_view query, const Words& words)
        : query_(query), words_(words), offsets_(chars::boundaries(query)) {}

    std::size_t characterCount() const { return offsets_.size() - 1; }

    // `queryStart` counts characters of the query word already consumed by earlier pieces.
    std::optional<std::int64_t> endIndex(std::size_t queryStart, std::size_t wordIndex, bool usedAny) {
        // A first piece may not take the whole rest, so its answer can differ from the one for a
        // later piece at the same position. The key does not record usedAny, so this case stays
        // out of the memo.
        if (!usedAny) return evaluate(queryStart, wordIndex, false);
        // The recursion passes word indexes up to words_.size(), so rows of size + 1 keep the keys
        // distinct: with 3 words, query position 2 and word 1 give 2 * 4 + 1 = 9.
        const std::uint64_t key = static_cast<std::uint64_t>(queryStart) * (words_.size() + 1) + wordIndex;
        if (const auto found = memo_.find(key); found != memo_.end()) return found->second;
        const std::optional<std::int64_t> result = evaluate(queryStart, wordIndex, true);
        // Failures are stored too, which spares the search from exploring the same dead end again.
        memo_.emplace(key, result);
        return result;
    }

private:
    // Gives the index after the last word used. 'visstco' on 'visual', 'studio', 'code': 'vis' is
    // taken from word 0, 'st' from word 1, and the rest 'co' prefixes word 2, so the result is 3.
    std::optional<std::int64_t> evaluate(std::size_t queryStart, std::size_t wordIndex, bool usedAny) {
        ++segmentedSteps;
        if (wordIndex >= words_.size() || queryStart > characterCount()) return std::nullopt;
        const std::size_t restCount = characterCount() - queryStart;
        if (restCount < 2) return std::nullopt;
        const std::string_view rest = query_.substr(offsets_[queryStart]);
        const std::string& word = words_[wordIndex];
        // Requires an earlier piece, so a match found by this rule spans at least two words.
        if (usedAny && chars::hasPrefix(word, rest)) return static_cast<std::int64_t>(wordIndex + 1);
        const std::size_t longest = std::min(restCount, chars::count(word));
        if (longest < 2) return std::nullopt;
        // The longest piece of the rest that prefixes the word; every shorter piece prefixes it too.
        std::size_t shared = 0;
        while (shared < longest &&
               chars::hasPrefix(word, query_.substr(offsets_[queryStart],
                                                    offsets_[queryStart + shared + 1] - offsets_[queryStart])))
            ++shared;
        // Longest piece first, then shorter ones, because a greedy cut can spoil the rest: for
        // 'comman' on 'common', 'manager', 'comm' leaves 'an' and fails, while 'com' leaves 'man'
        // and matches. A cut that leaves fewer than two characters is skipped, as no further piece
        // could use them.
        for (std::size_t length = shared; length >= 2; --length) {
            if (restCount < length + 2) continue;
            if (auto end = endIndex(queryStart + length, wordIndex + 1, true)) return end;
        }
        return std::nullopt;
    }

    std::string_view query_;
    const Words& words_;
    std::vector<std::size_t> offsets_;
    std::unordered_map<std::uint64_t, std::optional<std::int64_t>> memo_;
};

}  // namespace

// The result counts characters of the query word, so under the plural rule the final 's' is left
// out: 'apps' on 'app' gives 3.
std::optional<std::int64_t> SearchWordPrefixMatcher::matchedPrefixLength(std::string_view queryWord,
                                                                         std::string_view word) {
    if (chars::hasPrefix(word, queryWord)) return static_cast<std::int64_t>(chars::count(queryWord));
    const std::size_t queryCount = chars::count(queryWord);
    if (queryCount < 4 || chars::last(queryWord) != "s") return std::nullopt;
    const std::string_view stem = chars::dropLast(queryWord);
    const std::size_t stemCount = queryCount - 1;
    if (stemCount < 3) return std::nullopt;
    // A longer word must have more characters than the query word itself: 'apps' accepts 'apple'
    // (5 against 4) but not a four-letter word that merely starts with 'app'.
    if (word == stem || (chars::count(word) > queryCount && chars::hasPrefix(word, stem)))
        return static_cast<std::int64_t>(stemCount);
    return std::nullopt;
}

std::optional<SearchWordPrefixMatch> SearchWordPrefixMatcher::wordPrefixMatch(std::string_view queryWord,
                                                                              const Words& words,
                                                                              std::int64_t start) {
    if (queryWord.empty()) return std::nullopt;
    for (std::size_t i = firstIndex(start); i < words.size(); ++i)
        if (matchedPrefixLength(queryWord, words[i])) return makeMatch(i, i + 1);
    return std::nullopt;
}

std::optional<SearchWordPrefixMatch> SearchWordPrefixMatcher::fullCompactPrefixMatch(std::string_view queryWord,
                                                                                     const Words& words,
                                                                                     std::int64_t start) {
    const std::size_t queryCount = chars::count(queryWord);
    if (queryCount < 2) return std::nullopt;
    std::string joined;
    for (std::size_t s = firstIndex(start); s < words.size(); ++s) {
        joined.clear();
        std::size_t joinedCount = 0;
        // Stops once the joined text is as long as the query word, since further words cannot
        // change its beginning. 'visualstu' on 'visual', 'studio': 6 characters are too few for 9,
        // the second word makes 12, and the match is [0, 2).
        for (std::size_t k = s; joinedCount < queryCount && k < words.size(); ++k) {
            joined += words[k];
            joinedCount = countAfterAppending(joined, joinedCount, words[k]);
            if (chars::hasPrefix(joined, queryWord)) return makeMatch(s, k + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> SearchWordPrefixMatcher::segmentedCompactEndIndex(std::string_view queryWord,
                                                                              const Words& words,
                                                                              std::int64_t wordIndex,
                                                                              std::int64_t usedWordCount) {
    // A negative index is refused here, not clamped as the start indexes are; one past the end
    // fails inside the search. usedWordCount matters only as zero or positive: positive lets the
    // first word examined take the whole rest.
    if (wordIndex < 0) return std::nullopt;
    SegmentedCompactSearch search(queryWord, words);
    return search.endIndex(0, static_cast<std::size_t>(wordIndex), usedWordCount > 0);
}

std::optional<SearchWordPrefixMatch> SearchWordPrefixMatcher::segmentedCompactPrefixMatch(std::string_view queryWord,
                                                                                          const Words& words,
                                                                                          std::int64_t start) {
    const std::size_t first = firstIndex(start);
    if (first >= words.size()) return std::nullopt;
    // One search serves all starting words, so what one start learned in the memo helps the next.
    SegmentedCompactSearch search(queryWord, words);
    // Two pieces of two characters are the least this rule can match.
    if (search.characterCount() < 4) return std::nullopt;
    for (std::size_t s = first; s < words.size(); ++s)
        if (auto end = search.endIndex(0, s, false)) return makeMatch(s, static_cast<std::size_t>(*end));
    return std::nullopt;
}

std::optional<SearchWordPrefixMatch> SearchWordPrefixMatcher::compoundAcronymPrefixMatch(std::string_view queryWord,
                                                                                         const Words& words,
                                                                                         std::int64_t start) {
    const std::size_t first = firstIndex(start);
    // The size test comes first because size() - 1 would wrap around on an empty list.
    if (words.size() < 2 || first >= words.size() - 1) return std::nullopt;
    SegmentedCompactSearch search(queryWord, words);
    if (search.characterCount() < 4) return std::nullopt;

    // An empty word among those an acronym may take ends the whole search with no match once it is reached.
    const auto firstEmpty = std::find_if(words.begin() + static_cast<std::ptrdiff_t>(first), words.end() - 1,
                                         [](const std::string& word) { return word.empty(); });
    // The last word never supplies an initial, so it is left out. Knowing this beforehand lets the
    // early exit below give the same answer as scanning on to the empty word.
    const bool hasEmptyWord = firstEmpty != words.end() - 1;

    // For one rest of the query, a word scan from `a` that found nothing finds nothing from any later `a`.
    std::unordered_map<std::size_t, std::size_t> restFailsFrom;

    // s is the first initial's word and a the first word after the initials. 'vscode' on 'visual',
    // 'studio', 'code': at a = 1 the acronym 'v' is too short, at a = 2 it is 'vs', the rest
    // 'code' matches word 2, and the result is [0, 3).
    for (std::size_t s = first; s + 1 < words.size(); ++s) {
        std::string acronym;
        std::size_t acronymCount = 0;
        for (std::size_t a = s + 1; a < words.size(); ++a) {
            const std::string& added = words[a - 1];
            if (added.empty()) return std::nullopt;
            acronym += chars::first(added);
            acronymCount = countAfterAppending(acronym, acronymCount, chars::first(added));
            if (!queryWord.starts_with(acronym)) {
                // Longer acronyms only extend this one, so none can prefix the query word either.
                if (hasEmptyWord) return std::nullopt;
                break;
            }
            // starts_with compares bytes, so the acronym could end inside a character of the query
            // word; the rest must begin on a boundary.
            if (acronymCount < 2 || !chars::isBoundary(queryWord, acronym.size())) continue;
            const std::string_view rest = queryWord.substr(acronym.size());
            const std::size_t restCount = search.characterCount() - acronymCount;
            if (restCount < 2) continue;
            if (const auto failed = restFailsFrom.find(acronym.size());
                failed != restFailsFrom.end() && a >= failed->second)
                continue;

            // The rest may match any word from a on, so words can be skipped after the initials.
            // The returned range still runs from s to the matched word and includes the skipped
            // ones.
            for (std::size_t j = a; j < words.size(); ++j)
                if (matchedPrefixLength(rest, words[j])) return makeMatch(s, j + 1);
            if (auto compact = fullCompactPrefixMatch(rest, words, static_cast<std::int64_t>(a)))
                return makeMatch(s, static_cast<std::size_t>(compact->endWordIndex));
            if (restCount >= 4) {
                // Positions count from the start of the whole query word, so the same search and
                // its memo serve every rest. The rest must spread over two words here, hence at
                // least four characters.
                for (std::size_t w = a; w < words.size(); ++w)
                    if (auto end = search.endIndex(acronymCount, w, false)) return makeMatch(s, static_cast<std::size_t>(*end));
            }
            // Reached after all the ways to place the rest have failed. The byte length is enough
            // as a key, because the acronym is a prefix of the query word and its length alone
            // fixes the rest.
            restFailsFrom.emplace(acronym.size(), a);
        }
    }
    return std::nullopt;
}

std::optional<SearchWordPrefixMatch> SearchWordPrefixMatcher::acronymMatch(std::string_view queryWord,
                                                                           const Words& words, std::int64_t start) {
    const std::size_t queryCount = chars::count(queryWord);
    if (queryCount < 2) return std::nullopt;
    std::string collected;
    for (std::size_t s = firstIndex(start); s < words.size(); ++s) {
        collected.clear();
        std::size_t collectedCount = 0;
        std::size_t k = s;
        while (collectedCount < queryCount && k < words.size()) {
            // A word without an initial ends the search for later starting words as well, not just
            // for this one.
            if (words[k].empty()) return std::nullopt;
            const std::string_view initial = chars::first(words[k]);
            collected += initial;
            collectedCount = countAfterAppending(collected, collectedCount, initial);
            ++k;
        }
        // Equality is required, so a run cut short by the end of the list fails here. 'vsc' on
        // 'visual', 'studio', 'code' collects all three initials and gives [0, 3).
        if (collected == queryWord) return makeMatch(s, k);
    }
    return std::nullopt;
}

std::optional<SearchWordPrefixMatch> SearchWordPrefixMatcher::match(std::string_view queryWord, const Words& words,
                                                                    std::int64_t start) {
    // Rule order outranks position: a hit by an earlier rule is returned even when a later rule
    // would match nearer the start.
    if (auto found = wordPrefixMatch(queryWord, words, start)) return found;
    if (auto found = fullCompactPrefixMatch(queryWord, words, start)) return found;
    if (auto found = segmentedCompactPrefixMatch(queryWord, words, start)) return found;
    if (auto found = compoundAcronymPrefixMatch(queryWord, words, start)) return found;
    return acronymMatch(queryWord, words, start);
}

std::optional<double> SearchWordPrefixMatcher::compactPrefixScore(std::string_view query, const Words& words) {
    if (chars::count(query) < 2) return std::nullopt;
    if (auto full = fullCompactPrefixMatch(query, words, 0)) {
        std::string joined;
        for (auto i = full->firstWordIndex; i < full->endWordIndex; ++i) joined += words[static_cast<std::size_t>(i)];
        // A query that equals the matched words in full scores higher than one that stops inside
        // them: on 'visual', 'studio', 'visualstudio' gives 96 and 'visualstu' 86.
        return joined == query ? 96.0 : 86.0;
    }
    // Tried before the segmented rule, the reverse of match, so a query that both accept gets 96
    // and not 82. Bare initials are not consulted, so 'vsc' on 'visual', 'studio', 'code' gets no
    // score.
    if (compoundAcronymPrefixMatch(query, words, 0)) return 96.0;
    if (segmentedCompactPrefixMatch(query, words, 0)) return 82.0;
    return std::nullopt;
}

std::uint64_t SearchWordPrefixMatcher::segmentedCompactStepCount() { return segmentedSteps; }

}  // namespace vindrel
