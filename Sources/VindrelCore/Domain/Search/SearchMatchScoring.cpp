/*
 * Scores how well a folded query fits a window by trying it on the title, the application name and
 * the two joined, and keeps the highest total. Each total is a base for the field plus a text
 * score, so a good match on one field can outrank a better kind on another. The public string
 * overloads fold their texts and pass them to the same helpers as the prepared overloads. Phonetic
 * matching repeats the process on romanized aliases at a fixed deduction. An optional memo,
 * holding results for a single query, spares repeated work on texts that share a slot.
 */
#include "VindrelCore/Domain/Search/SearchMatchScoring.hpp"

#include <algorithm>
#include <cstdint>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"
#include "VindrelCore/Domain/Search/SearchMappedText.hpp"
#include "VindrelCore/Domain/Search/SearchTextEditDistance.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"
#include "VindrelCore/Domain/Search/SearchWordPrefixMatcher.hpp"

namespace vindrel {
namespace chars = search_characters;

namespace {

using Words = SearchMatchScoring::Words;
using FieldMatch = SearchMatchScoring::FieldMatch;
using M = SearchWordPrefixMatcher;

// Takes the first character of each word in the half-open range from first to end; end is cut to
// the word count, so the default reaches the last word.
std::string initials(const Words& words, std::size_t first = 0, std::size_t end = SIZE_MAX) {
    std::string result;
    for (std::size_t i = first; i < std::min(end, words.size()); ++i) result += chars::first(words[i]);
    return result;
}

std::string joined(std::string_view first, std::string_view second) {
    std::string text(first);
    text += ' ';
    text += second;
    return text;
}

// The first present of the full compact, segmented compact and compound acronym rules.
std::optional<SearchWordPrefixMatch> compactMatch(std::string_view queryWord, const Words& words) {
    if (auto found = M::fullCompactPrefixMatch(queryWord, words, 0)) return found;
    if (auto found = M::segmentedCompactPrefixMatch(queryWord, words, 0)) return found;
    return M::compoundAcronymPrefixMatch(queryWord, words, 0);
}

// The highest score; the first made among equal ones.
std::optional<FieldMatch> strongest(std::vector<FieldMatch> matches) {
    std::optional<FieldMatch> best;
    // The strict comparison keeps the earlier of two equal scores, so the order in which callers
    // push their candidates decides ties.
    for (FieldMatch& match : matches)
        if (!best || match.score > best->score) best = std::move(match);
    return best;
}

// The query word prefixes the application's words by one of the word rules, or its initials.
bool applicationMatches(std::string_view queryWord, const SearchPreparedText& application) {
    const Words& words = application.words;
    // Without this guard an empty query word would count as a prefix of the initials below and
    // match every application.
    if (queryWord.empty() || words.empty()) return false;
    if (M::wordPrefixMatch(queryWord, words, 0) || M::fullCompactPrefixMatch(queryWord, words, 0) ||
        M::segmentedCompactPrefixMatch(queryWord, words, 0) || M::compoundAcronymPrefixMatch(queryWord, words, 0) ||
        M::acronymMatch(queryWord, words, 0))
        return true;
    return chars::hasPrefix(application.initials, queryWord);
}

bool applicationMatches(std::string_view queryWord, const SearchPreparedText& application,
                        SearchMatchScoring::QueryMemo* memo) {
    // On a miss the memo calls the two-argument overload above, so the answer is the same with or
    // without it.
    return memo ? memo->queryWordMatchesApplicationName(queryWord, application)
                : applicationMatches(queryWord, application);
}

// A compact match over the application's words then the title's that starts in the first and ends in the second.
bool compactCrosses(std::string_view queryWord, const SearchPreparedText& application, const SearchPreparedText& title,
                    const Words* joinedWords) {
    // Besides ruling out queries of up to three characters, this makes the front() call below
    // valid, since the word cannot be empty after it.
    if (chars::count(queryWord) <= 3) return false;
    if (application.words.empty() || title.words.empty()) return false;
    // Each compact rule's match begins with a word whose first byte is the query's, so without such a word
    // among the application's no match can start there.
    if (std::none_of(application.words.begin(), application.words.end(),
                     [&](const std::string& word) { return word.empty() || word.front() == queryWord.front(); }))
        return false;
    // Holds the joined words only when the caller has none ready. It is declared at function level
    // because joinedWords may point to it until the end.
    Words built;
    if (!joinedWords) {
        built = application.words;
        built.insert(built.end(), title.words.begin(), title.words.end());
        joinedWords = &built;
    }
    // Only the first rule that matches is judged; if its match stays on one side of the boundary,
    // the other rules are not asked.
    const auto match = compactMatch(queryWord, *joinedWords);
    if (!match) return false;
    // Words below the boundary index belong to the application. With two application words, a
    // match over [1, 3) crosses because 1 < 2 and 2 < 3, while [0, 2) stops at the boundary and
    // does not.
    const auto boundary = static_cast<std::int64_t>(application.words.size());
    return match->firstWordIndex < boundary && boundary < match->endWordIndex;
}

// The application's initials, then the rest as a compact match over the title's words.
bool compactUsesAcronym(std::string_view queryWord, const SearchPreparedText& application,
                        const SearchPreparedText& title) {
    if (application.words.size() < 2) return false;
    const std::string& acronym = application.initials;
    if (chars::count(acronym) < 2 || !chars::hasPrefix(queryWord, acronym)) return false;
    // The prefix test above must come first, as it makes the acronym's byte length a valid cut.
    // With initials "vs", the query "vsmain" leaves "main" for the title, while "vsm" leaves a
    // single character and is refused.
    const std::string_view rest = queryWord.substr(acronym.size());
    if (chars::count(rest) < 2) return false;
    return compactMatch(rest, title.words).has_value();
}

// A one-word query typed as a title piece followed by an application piece: the best split's title score.
std::optional<double> compactTitleFirst(std::string_view queryWord, const SearchPreparedText& application,
                                        const SearchPreparedText& title, SearchMatchScoring::QueryMemo* memo) {
    // The list holds one more offset than there are characters, so offsets[split] is the byte
    // position after the first split characters and no cut falls inside a character.
    const std::vector<std::size_t> offsets = chars::boundaries(queryWord);
    const std::size_t length = offsets.size() - 1;
    if (length < 4 || application.shown.empty() || title.shown.empty()) return std::nullopt;
    if (title.words.empty()) return std::nullopt;
    std::optional<double> best;
    // Both pieces keep at least two characters: a word of five is cut after the second and after
    // the third, a word of four only in the middle.
    for (std::size_t split = 2; split + 2 <= length; ++split) {
        const std::string_view titlePiece = queryWord.substr(0, offsets[split]);
        const std::string_view applicationPiece = queryWord.substr(offsets[split]);
        // The application piece only decides whether a split counts; its quality does not enter
        // the score, which comes from the title piece alone.
        if (!applicationMatches(applicationPiece, application, memo)) continue;
        const auto score = memo ? memo->scoreTitleQuery(titlePiece, title)
                                : SearchMatchScoring::scoreTitleQuery(titlePiece, title.words);
        if (score && (!best || *score > *best)) best = score;
    }
    return best;
}

}  // namespace

// Only the text is folded here; the query must already be folded, or the comparisons would miss.
std::optional<SearchMatchScoring::TextMatch> SearchMatchScoring::scoreText(std::string_view query,
                                                                           std::string_view text) {
    return scoreText(SearchPreparedText::ofFoldedQuery(query), SearchPreparedText::of(text));
}

// The rules run in a fixed order and the first that succeeds returns, so the result is not the
// maximum over all rules. Empty input gives no match, which means the emptyQuery kind never comes
// from here.
std::optional<SearchMatchScoring::TextMatch> SearchMatchScoring::scoreText(const SearchPreparedText& preparedQuery,
                                                                           const SearchPreparedText& text) {
    const std::string_view query = preparedQuery.folded;
    const std::string& folded = text.folded;
    if (query.empty() || folded.empty()) return std::nullopt;
    if (folded == query) return TextMatch{SearchMatchKind::exact, 130};
    if (chars::hasPrefix(folded, query)) return TextMatch{SearchMatchKind::prefix, 110};

    const Words& words = text.words;
    const Words& queryWords = preparedQuery.words;
    // This runs before the single-word rules, so a query of several words that skips many text
    // words can return as little as 82 without the later 94 or 90 being tried.
    if (queryWords.size() >= 2)
        if (auto score = scoreOrderedWordPrefixes(queryWords, words)) return TextMatch{SearchMatchKind::orderedWordPrefix, *score};
    if (M::wordPrefixMatch(query, words, 0)) return TextMatch{SearchMatchKind::wordPrefix, 94};
    if (chars::hasPrefix(text.initials, query)) return TextMatch{SearchMatchKind::acronym, 90};
    // Shares its kind with the rule for several query words but is tried for one-word queries too,
    // with a score set by the matcher.
    if (auto score = M::compactPrefixScore(query, words)) return TextMatch{SearchMatchKind::orderedWordPrefix, *score};

    // A one-character query ends here, because finding a single letter somewhere inside a text
    // says next to nothing about relevance.
    const std::size_t queryLength = chars::count(query);
    if (queryLength < 2) return std::nullopt;
    if (auto found = chars::find(folded, query)) {
        // The find result is a byte position, so it is turned into a character count before it
        // costs points. A hit after 10 characters scores 74 - 5 = 69; from 30 characters on the
        // score stays at 59.
        const auto offset = static_cast<double>(chars::count(std::string_view(folded).substr(0, *found)));
        return TextMatch{SearchMatchKind::contains, 74 - 0.5 * std::min(30.0, offset)};
    }
    // One edit is a large part of a short word, so words under four characters would match too
    // many unrelated ones.
    if (queryLength >= 4)
        if (auto score = scoreFuzzyWord(query, words)) return TextMatch{SearchMatchKind::fuzzy, *score};
    if (auto score = scoreSubsequence(query, folded)) return TextMatch{SearchMatchKind::subsequence, *score};
    return std::nullopt;
}

// Each query word must match at or after the end of the previous word's match, with no going back
// to try another placement. One word without a match fails the whole query.
std::optional<double> SearchMatchScoring::scoreOrderedWordPrefixes(const Words& queryWords, const Words& words) {
    if (queryWords.empty() || words.empty()) return std::nullopt;
    std::int64_t position = 0;
    std::int64_t gaps = 0;
    for (const std::string& word : queryWords) {
        if (word.empty() || position >= static_cast<std::int64_t>(words.size())) return std::nullopt;
        const auto match = M::match(word, words, position);
        if (!match) return std::nullopt;
        // Counts the text words skipped before this match. If two query words match only word 0
        // and word 2, gaps is 1 and the score 97; six or more skipped words reach the cap and give
        // 82.
        gaps += match->firstWordIndex - position;
        position = match->endWordIndex;
    }
    return 100 - std::min(18.0, 3 * static_cast<double>(gaps));
}

// Compares the whole query with each single word and keeps the best score, so a query that spans
// several words is not matched piece by piece.
std::optional<double> SearchMatchScoring::scoreFuzzyWord(std::string_view query, const Words& words) {
    std::optional<double> best;
    const auto queryLength = static_cast<std::int64_t>(chars::count(query));
    for (const std::string& word : words) {
        if (!SearchTextEditDistance::isAtMostOne(query, word)) continue;
        // Both lengths are made signed before subtracting, so a word shorter than the query gives
        // a negative number for abs instead of wrapping. Equal length scores 70, a difference of
        // one 70 - 4 - 0.25 = 65.75.
        const auto difference = static_cast<double>(std::abs(static_cast<std::int64_t>(chars::count(word)) - queryLength));
        const double score = 70 - 4 * difference - 0.25 * std::min(difference, 8.0);
        if (!best || score > *best) best = score;
    }
    return best;
}

// Walks the text once and gives each query character the earliest place still open, so the score
// belongs to that leftmost placement and not necessarily to the best one. For "abc" in "abxc" it
// adds 3, then 9 for the adjacent b, then 3 less 0.35 for the skipped x: 38 + 14.65 = 52.65.
std::optional<double> SearchMatchScoring::scoreSubsequence(std::string_view query, std::string_view foldedText) {
    const std::vector<std::string_view> wanted = chars::split(query);
    const std::vector<std::string_view> text = chars::split(foldedText);
    double score = 38;
    std::size_t next = 0;
    std::optional<std::size_t> previous;
    std::int64_t run = 0;
    for (std::size_t j = 0; j < text.size() && next < wanted.size(); ++j) {
        if (text[j] != wanted[next]) continue;
        // For the first hit the skip is the number of characters before it, so a late start costs
        // as much as a gap of the same size.
        const std::size_t skip = previous ? j - *previous - 1 : j;
        double bonus = 3;
        if (previous && j == *previous + 1) {
            ++run;
            // The run is raised before it is used, so the second character in a row earns 9, the
            // third 10 and so on; a gap sets the run back to 1.
            bonus = 7 + static_cast<double>(run);
        } else {
            run = 1;
        }
        score += bonus;
        score -= 0.35 * static_cast<double>(skip);
        previous = j;
        ++next;
    }
    // A query character left over means no match at all. The skip cost has no cap, so the floor of
    // 1 keeps long gaps from going negative: two separate hits with 130 skipped characters would
    // give 44 - 45.5.
    if (wanted.empty() || next < wanted.size()) return std::nullopt;
    return std::max(1.0, score);
}

bool SearchMatchScoring::queryWordMatchesApplicationName(std::string_view queryWord, std::string_view applicationName) {
    return applicationMatches(queryWord, SearchPreparedText::of(applicationName));
}

// Several query words are judged by the first one, which must match the application; a single word
// has to contain both parts itself, by crossing the boundary or by starting with the initials.
bool SearchMatchScoring::shouldSearchApplicationAndTitle(const Words& queryWords, std::string_view applicationName,
                                                         std::string_view title) {
    if (applicationName.empty() || title.empty() || queryWords.empty()) return false;
    if (queryWords.size() >= 2) return queryWordMatchesApplicationName(queryWords.front(), applicationName);
    return compactQueryCrossesApplicationAndTitle(queryWords.front(), applicationName, title) ||
           compactQueryUsesApplicationAcronymAndTitle(queryWords.front(), applicationName, title);
}

// The last query word must match the application here. A one-word query gets false, as its
// title-first form is handled by splitting the word in scoreCompactTitleAndApplication.
bool SearchMatchScoring::shouldSearchTitleAndApplication(const Words& queryWords, std::string_view applicationName,
                                                         std::string_view title) {
    return queryWords.size() >= 2 && !applicationName.empty() && !title.empty() &&
           queryWordMatchesApplicationName(queryWords.back(), applicationName);
}

bool SearchMatchScoring::compactQueryCrossesApplicationAndTitle(std::string_view queryWord,
                                                                std::string_view applicationName,
                                                                std::string_view title) {
    return compactCrosses(queryWord, SearchPreparedText::of(applicationName), SearchPreparedText::of(title), nullptr);
}

bool SearchMatchScoring::compactQueryUsesApplicationAcronymAndTitle(std::string_view queryWord,
                                                                    std::string_view applicationName,
                                                                    std::string_view title) {
    return compactUsesAcronym(queryWord, SearchPreparedText::of(applicationName), SearchPreparedText::of(title));
}

// Returns the bare title score of the best split; bestMatch adds the base for joined fields
// itself.
std::optional<double> SearchMatchScoring::scoreCompactTitleAndApplication(std::string_view queryWord,
                                                                          std::string_view applicationName,
                                                                          std::string_view title) {
    return compactTitleFirst(queryWord, SearchPreparedText::of(applicationName), SearchPreparedText::of(title),
                             nullptr);
}

// Finds where the piece matches in the title, then scores by how it matched: 94 as a prefix of one
// word, 90 as the exact initials of the matched words, otherwise the compact score or 82 if there
// is none.
std::optional<double> SearchMatchScoring::scoreTitleQuery(std::string_view piece, const Words& titleWords) {
    if (titleWords.empty()) return std::nullopt;
    const auto match = M::match(piece, titleWords, 0);
    if (!match) return std::nullopt;
    const auto first = static_cast<std::size_t>(match->firstWordIndex);
    const auto end = static_cast<std::size_t>(match->endWordIndex);
    double base = 0;
    if (end == first + 1 && chars::hasPrefix(titleWords[first], piece)) {
        base = 94;
    } else if (initials(titleWords, first, end) == piece) {
        base = 90;
    } else {
        // Only the matched words are passed on; those before them are charged by the deduction at
        // the end.
        const Words matched(titleWords.begin() + static_cast<std::ptrdiff_t>(first),
                            titleWords.begin() + static_cast<std::ptrdiff_t>(end));
        base = M::compactPrefixScore(piece, matched).value_or(82);
    }
    // Each title word before the match costs 3, up to 18: a prefix of the third word scores 94 - 6
    // = 88.
    return base - std::min(18.0, 3 * static_cast<double>(match->firstWordIndex));
}

std::optional<FieldMatch> SearchMatchScoring::bestMatch(std::string_view query, const WindowItem& item) {
    return bestMatch(SearchPreparedText::ofFoldedQuery(query), SearchPreparedText::of(item.applicationName),
                     SearchPreparedText::of(item.title), nullptr, nullptr);
}

std::optional<FieldMatch> SearchMatchScoring::bestMatch(const SearchPreparedText& query,
                                                        const SearchPreparedText& application,
                                                        const SearchPreparedText& title, const Words* joinedWords,
                                                        QueryMemo* memo) {
    const Words& queryWords = query.words;
    const bool bothShown = !application.shown.empty() && !title.shown.empty();

    bool usesAcronym = false;
    std::optional<double> compactTitleFirstScore;
    // These two checks read a single word as both parts run together, so they are left out when
    // the query already separates them.
    if (queryWords.size() == 1) {
        usesAcronym = compactUsesAcronym(queryWords.front(), application, title);
        compactTitleFirstScore = compactTitleFirst(queryWords.front(), application, title, memo);
    }
    // Whether to try the application name and the title joined, either way round.
    bool applicationFirst = false;
    // Both flags can be set for one query, and then both orders are scored. With a one-word query
    // titleFirst stays false, since compactTitleFirstScore covers that case.
    bool titleFirst = false;
    if (bothShown && queryWords.size() >= 2) {
        applicationFirst = applicationMatches(queryWords.front(), application, memo);
        titleFirst = applicationMatches(queryWords.back(), application, memo);
    } else if (bothShown && queryWords.size() == 1) {
        applicationFirst = usesAcronym || compactCrosses(queryWords.front(), application, title, joinedWords);
    }

    std::vector<FieldMatch> matches;
    // The base sets the field's weight: an exact title gives 40 + 130 = 170, just above an
    // application prefix at 58 + 110 = 168. The candidate keeps the shown text, not the folded
    // one.
    auto scoreCandidate = [&](SearchMatchedField field, const SearchPreparedText& text, double base) {
        const auto match = memo ? memo->scoreText(query, text) : scoreText(query, text);
        if (match) matches.push_back({field, match->kind, text.shown, base + match->score, false});
    };
    // The title goes first, so it wins a tie with the application name, and both win ties with the
    // joined texts below.
    scoreCandidate(SearchMatchedField::windowTitle, title, 40);
    scoreCandidate(SearchMatchedField::applicationName, application, 58);
    if (applicationFirst)
        scoreCandidate(SearchMatchedField::applicationAndTitle,
                       SearchPreparedText::of(joined(application.shown, title.shown)), 62);
    if (titleFirst)
        scoreCandidate(SearchMatchedField::applicationAndTitle,
                       SearchPreparedText::of(joined(title.shown, application.shown)), 62);
    // This fixed total stands beside the joined text scored above and does not replace it: an
    // exact joined match at 192 or a prefix at 172 still wins.
    if (usesAcronym)
        matches.push_back({SearchMatchedField::applicationAndTitle, SearchMatchKind::orderedWordPrefix,
                           joined(application.shown, title.shown), 158, false});
    // Only the title piece was scored, so a split whose title piece earns 94 ends at 156.
    if (compactTitleFirstScore)
        matches.push_back({SearchMatchedField::applicationAndTitle, SearchMatchKind::orderedWordPrefix,
                           joined(title.shown, application.shown), *compactTitleFirstScore + 62, false});
    return strongest(std::move(matches));
}

std::optional<FieldMatch> SearchMatchScoring::phoneticMatch(std::string_view query, const WindowItem& item,
                                                            const SearchPhoneticIndex& index) {
    // Aliases are looked up by the text exactly as the window gives it, before any folding; a text
    // without an entry becomes a null pointer below.
    const auto& aliases = index.aliases();
    auto aliasOf = [&](const std::string& text) -> std::optional<SearchPreparedText> {
        const auto found = aliases.find(text);
        if (found == aliases.end()) return std::nullopt;
        return SearchPreparedText::of(found->second);
    };
    // These locals must outlive the call below, which receives pointers into them.
    const auto applicationAlias = aliasOf(item.applicationName);
    const auto titleAlias = aliasOf(item.title);
    return phoneticMatch(SearchPreparedText::ofFoldedQuery(query), SearchPreparedText::of(item.applicationName),
                         SearchPreparedText::of(item.title), applicationAlias ? &*applicationAlias : nullptr,
                         titleAlias ? &*titleAlias : nullptr, nullptr);
}

std::optional<FieldMatch> SearchMatchScoring::phoneticMatch(const SearchPreparedText& query,
                                                            const SearchPreparedText& application,
                                                            const SearchPreparedText& title,
                                                            const SearchPreparedText* applicationAlias,
                                                            const SearchPreparedText* titleAlias, QueryMemo* memo) {
    auto score = [&](const SearchPreparedText& text) { return memo ? memo->scoreText(query, text) : scoreText(query, text); };
    std::vector<FieldMatch> matches;
    // The alias is scored but the shown name is stored, so the result carries what the user sees.
    // An exact alias of the application gives 58 + 130 - 35 = 153, below the 188 of a direct exact
    // match.
    if (applicationAlias)
        if (auto match = score(*applicationAlias))
            matches.push_back({SearchMatchedField::applicationName, match->kind, application.shown, 58 + match->score - 35, true});
    if (titleAlias)
        if (auto match = score(*titleAlias))
            matches.push_back({SearchMatchedField::windowTitle, match->kind, title.shown, 40 + match->score - 35, true});

    const Words& queryWords = query.words;
    // At least one alias is required, because joining two plain texts would only repeat what
    // bestMatch tries.
    if (queryWords.size() >= 2 && (applicationAlias || titleAlias) && !application.shown.empty() && !title.shown.empty()) {
        // A side without an alias stands in with its own text, so a query can mix a romanized name
        // with a plain title.
        const SearchPreparedText& applicationText = applicationAlias ? *applicationAlias : application;
        const SearchPreparedText& titleText = titleAlias ? *titleAlias : title;
        // The joined alias text is built for this call alone, so it is scored directly and not
        // through the memo.
        if (applicationMatches(queryWords.front(), applicationText, memo))
            if (auto match = scoreText(query, SearchPreparedText::of(joined(applicationText.shown, titleText.shown))))
                matches.push_back({SearchMatchedField::applicationAndTitle, match->kind,
                                   joined(application.shown, title.shown), match->score + 62 - 35, true});
        if (applicationMatches(queryWords.back(), applicationText, memo))
            if (auto match = scoreText(query, SearchPreparedText::of(joined(titleText.shown, applicationText.shown))))
                matches.push_back({SearchMatchedField::applicationAndTitle, match->kind,
                                   joined(title.shown, application.shown), match->score + 62 - 35, true});
    }
    return strongest(std::move(matches));
}

// Returns null for a text whose slot lies outside the memo, and callers then compute without
// storing. The vector keeps the size set in the constructor, so the pointer stays valid while the
// memo lives.
SearchMatchScoring::QueryMemo::Slot* SearchMatchScoring::QueryMemo::slot(const SearchPreparedText& text) {
    return text.slot < slots_.size() ? &slots_[text.slot] : nullptr;
}

// The query is not part of the key, so one memo must serve one query only; a second query would
// get the first one's results.
std::optional<SearchMatchScoring::TextMatch> SearchMatchScoring::QueryMemo::scoreText(const SearchPreparedText& query,
                                                                                      const SearchPreparedText& text) {
    Slot* kept = slot(text);
    if (!kept) return SearchMatchScoring::scoreText(query, text);
    // The outer optional says whether the text was scored, the inner one whether it matched, so a
    // failed match is remembered too.
    if (!kept->textMatch) kept->textMatch = SearchMatchScoring::scoreText(query, text);
    return *kept->textMatch;
}

bool SearchMatchScoring::QueryMemo::queryWordMatchesApplicationName(std::string_view queryWord,
                                                                    const SearchPreparedText& application) {
    Slot* kept = slot(application);
    if (!kept) return applicationMatches(queryWord, application);
    // One query can ask about several pieces, such as its first word, its last word and the tails
    // of its splits, so answers are kept per piece and searched in turn.
    for (const auto& [piece, matches] : kept->applicationPieces)
        if (piece == queryWord) return matches;
    const bool matches = applicationMatches(queryWord, application);
    // The piece is copied into a string because the view does not own its characters.
    kept->applicationPieces.emplace_back(std::string(queryWord), matches);
    return matches;
}

std::optional<double> SearchMatchScoring::QueryMemo::scoreTitleQuery(std::string_view piece,
                                                                     const SearchPreparedText& title) {
    Slot* kept = slot(title);
    if (!kept) return SearchMatchScoring::scoreTitleQuery(piece, title.words);
    for (const auto& [known, score] : kept->titlePieces)
        if (known == piece) return score;
    // A piece without a match is stored as an empty score, so it is not tried again on this title.
    const auto score = SearchMatchScoring::scoreTitleQuery(piece, title.words);
    kept->titlePieces.emplace_back(std::string(piece), score);
    return score;
}

// Kept by slot and kind alone, which again relies on the memo belonging to one query.
std::vector<TextRange> SearchMatchScoring::QueryMemo::directRanges(std::string_view query, SearchMatchKind kind,
                                                                   const SearchPreparedText& text) {
    Slot* kept = slot(text);
    if (!kept) return SearchMappedText(text.shown).ranges(query, kind, text.shown);
    for (const auto& [known, ranges] : kept->ranges)
        if (known == kind) return ranges;
    // emplace_back returns the new entry, and its ranges are copied out, so the caller's list is
    // independent of the memo.
    return kept->ranges.emplace_back(kind, SearchMappedText(text.shown).ranges(query, kind, text.shown)).second;
}

}  // namespace vindrel
