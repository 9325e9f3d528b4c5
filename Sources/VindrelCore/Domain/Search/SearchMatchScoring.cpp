#include "VindrelCore/Domain/Search/SearchMatchScoring.hpp"

#include <algorithm>
#include <cstdint>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"
#include "VindrelCore/Domain/Search/SearchTextEditDistance.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"
#include "VindrelCore/Domain/Search/SearchWordPrefixMatcher.hpp"

namespace vindrel {
namespace chars = search_characters;

namespace {

using Words = SearchMatchScoring::Words;
using FieldMatch = SearchMatchScoring::FieldMatch;
using M = SearchWordPrefixMatcher;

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
    for (FieldMatch& match : matches)
        if (!best || match.score > best->score) best = std::move(match);
    return best;
}

}  // namespace

std::optional<SearchMatchScoring::TextMatch> SearchMatchScoring::scoreText(std::string_view query,
                                                                           std::string_view text) {
    const std::string folded = SearchTokenization::normalized(text);
    if (query.empty() || folded.empty()) return std::nullopt;
    if (folded == query) return TextMatch{SearchMatchKind::exact, 130};
    if (chars::hasPrefix(folded, query)) return TextMatch{SearchMatchKind::prefix, 110};

    const Words words = SearchTokenization::normalizedTokens(text);
    const Words queryWords = SearchTokenization::normalizedTokens(query);
    if (queryWords.size() >= 2)
        if (auto score = scoreOrderedWordPrefixes(queryWords, words)) return TextMatch{SearchMatchKind::orderedWordPrefix, *score};
    if (M::wordPrefixMatch(query, words, 0)) return TextMatch{SearchMatchKind::wordPrefix, 94};
    if (chars::hasPrefix(initials(words), query)) return TextMatch{SearchMatchKind::acronym, 90};
    if (auto score = M::compactPrefixScore(query, words)) return TextMatch{SearchMatchKind::orderedWordPrefix, *score};

    const std::size_t queryLength = chars::count(query);
    if (queryLength < 2) return std::nullopt;
    if (auto found = chars::find(folded, query)) {
        const auto offset = static_cast<double>(chars::count(std::string_view(folded).substr(0, *found)));
        return TextMatch{SearchMatchKind::contains, 74 - 0.5 * std::min(30.0, offset)};
    }
    if (queryLength >= 4)
        if (auto score = scoreFuzzyWord(query, words)) return TextMatch{SearchMatchKind::fuzzy, *score};
    if (auto score = scoreSubsequence(query, folded)) return TextMatch{SearchMatchKind::subsequence, *score};
    return std::nullopt;
}

std::optional<double> SearchMatchScoring::scoreOrderedWordPrefixes(const Words& queryWords, const Words& words) {
    if (queryWords.empty() || words.empty()) return std::nullopt;
    std::int64_t position = 0;
    std::int64_t gaps = 0;
    for (const std::string& word : queryWords) {
        if (word.empty() || position >= static_cast<std::int64_t>(words.size())) return std::nullopt;
        const auto match = M::match(word, words, position);
        if (!match) return std::nullopt;
        gaps += match->firstWordIndex - position;
        position = match->endWordIndex;
    }
    return 100 - std::min(18.0, 3 * static_cast<double>(gaps));
}

std::optional<double> SearchMatchScoring::scoreFuzzyWord(std::string_view query, const Words& words) {
    std::optional<double> best;
    const auto queryLength = static_cast<std::int64_t>(chars::count(query));
    for (const std::string& word : words) {
        if (!SearchTextEditDistance::isAtMostOne(query, word)) continue;
        const auto difference = static_cast<double>(std::abs(static_cast<std::int64_t>(chars::count(word)) - queryLength));
        const double score = 70 - 4 * difference - 0.25 * std::min(difference, 8.0);
        if (!best || score > *best) best = score;
    }
    return best;
}

std::optional<double> SearchMatchScoring::scoreSubsequence(std::string_view query, std::string_view foldedText) {
    const std::vector<std::string_view> wanted = chars::split(query);
    const std::vector<std::string_view> text = chars::split(foldedText);
    double score = 38;
    std::size_t next = 0;
    std::optional<std::size_t> previous;
    std::int64_t run = 0;
    for (std::size_t j = 0; j < text.size() && next < wanted.size(); ++j) {
        if (text[j] != wanted[next]) continue;
        const std::size_t skip = previous ? j - *previous - 1 : j;
        double bonus = 3;
        if (previous && j == *previous + 1) {
            ++run;
            bonus = 7 + static_cast<double>(run);
        } else {
            run = 1;
        }
        score += bonus;
        score -= 0.35 * static_cast<double>(skip);
        previous = j;
        ++next;
    }
    if (wanted.empty() || next < wanted.size()) return std::nullopt;
    return std::max(1.0, score);
}

bool SearchMatchScoring::queryWordMatchesApplicationName(std::string_view queryWord, std::string_view applicationName) {
    const Words words = SearchTokenization::normalizedTokens(applicationName);
    if (queryWord.empty() || words.empty()) return false;
    if (M::wordPrefixMatch(queryWord, words, 0) || M::fullCompactPrefixMatch(queryWord, words, 0) ||
        M::segmentedCompactPrefixMatch(queryWord, words, 0) || M::compoundAcronymPrefixMatch(queryWord, words, 0) ||
        M::acronymMatch(queryWord, words, 0))
        return true;
    return chars::hasPrefix(initials(words), queryWord);
}

bool SearchMatchScoring::shouldSearchApplicationAndTitle(const Words& queryWords, std::string_view applicationName,
                                                         std::string_view title) {
    if (applicationName.empty() || title.empty() || queryWords.empty()) return false;
    if (queryWords.size() >= 2) return queryWordMatchesApplicationName(queryWords.front(), applicationName);
    return compactQueryCrossesApplicationAndTitle(queryWords.front(), applicationName, title) ||
           compactQueryUsesApplicationAcronymAndTitle(queryWords.front(), applicationName, title);
}

bool SearchMatchScoring::shouldSearchTitleAndApplication(const Words& queryWords, std::string_view applicationName,
                                                         std::string_view title) {
    return queryWords.size() >= 2 && !applicationName.empty() && !title.empty() &&
           queryWordMatchesApplicationName(queryWords.back(), applicationName);
}

bool SearchMatchScoring::compactQueryCrossesApplicationAndTitle(std::string_view queryWord,
                                                                std::string_view applicationName,
                                                                std::string_view title) {
    if (chars::count(queryWord) <= 3) return false;
    const Words applicationWords = SearchTokenization::normalizedTokens(applicationName);
    const Words titleWords = SearchTokenization::normalizedTokens(title);
    if (applicationWords.empty() || titleWords.empty()) return false;
    Words words = applicationWords;
    words.insert(words.end(), titleWords.begin(), titleWords.end());
    const auto match = compactMatch(queryWord, words);
    if (!match) return false;
    const auto boundary = static_cast<std::int64_t>(applicationWords.size());
    return match->firstWordIndex < boundary && boundary < match->endWordIndex;
}

bool SearchMatchScoring::compactQueryUsesApplicationAcronymAndTitle(std::string_view queryWord,
                                                                    std::string_view applicationName,
                                                                    std::string_view title) {
    const Words applicationWords = SearchTokenization::normalizedTokens(applicationName);
    if (applicationWords.size() < 2) return false;
    const std::string acronym = initials(applicationWords);
    if (chars::count(acronym) < 2 || !chars::hasPrefix(queryWord, acronym)) return false;
    const std::string_view rest = queryWord.substr(acronym.size());
    if (chars::count(rest) < 2) return false;
    return compactMatch(rest, SearchTokenization::normalizedTokens(title)).has_value();
}

std::optional<double> SearchMatchScoring::scoreCompactTitleAndApplication(std::string_view queryWord,
                                                                          std::string_view applicationName,
                                                                          std::string_view title) {
    const std::vector<std::size_t> offsets = chars::boundaries(queryWord);
    const std::size_t length = offsets.size() - 1;
    if (length < 4 || applicationName.empty() || title.empty()) return std::nullopt;
    const Words titleWords = SearchTokenization::normalizedTokens(title);
    if (titleWords.empty()) return std::nullopt;
    std::optional<double> best;
    for (std::size_t split = 2; split + 2 <= length; ++split) {
        const std::string_view titlePiece = queryWord.substr(0, offsets[split]);
        const std::string_view applicationPiece = queryWord.substr(offsets[split]);
        if (!queryWordMatchesApplicationName(applicationPiece, applicationName)) continue;
        if (auto score = scoreTitleQuery(titlePiece, titleWords); score && (!best || *score > *best)) best = score;
    }
    return best;
}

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
        const Words matched(titleWords.begin() + static_cast<std::ptrdiff_t>(first),
                            titleWords.begin() + static_cast<std::ptrdiff_t>(end));
        base = M::compactPrefixScore(piece, matched).value_or(82);
    }
    return base - std::min(18.0, 3 * static_cast<double>(match->firstWordIndex));
}

std::optional<FieldMatch> SearchMatchScoring::bestMatch(std::string_view query, const WindowItem& item) {
    const std::string& application = item.applicationName;
    const std::string& title = item.title;
    const Words queryWords = SearchTokenization::normalizedTokens(query);

    struct Candidate {
        SearchMatchedField field;
        std::string text;
        double base;
    };
    std::vector<Candidate> candidates = {{SearchMatchedField::windowTitle, title, 40},
                                         {SearchMatchedField::applicationName, application, 58}};
    bool usesAcronym = false;
    std::optional<double> compactTitleFirst;
    if (queryWords.size() == 1) {
        usesAcronym = compactQueryUsesApplicationAcronymAndTitle(queryWords.front(), application, title);
        compactTitleFirst = scoreCompactTitleAndApplication(queryWords.front(), application, title);
    }
    if (shouldSearchApplicationAndTitle(queryWords, application, title))
        candidates.push_back({SearchMatchedField::applicationAndTitle, joined(application, title), 62});
    if (shouldSearchTitleAndApplication(queryWords, application, title))
        candidates.push_back({SearchMatchedField::applicationAndTitle, joined(title, application), 62});

    std::vector<FieldMatch> matches;
    for (Candidate& candidate : candidates)
        if (auto match = scoreText(query, candidate.text))
            matches.push_back({candidate.field, match->kind, std::move(candidate.text), candidate.base + match->score, false});
    if (usesAcronym)
        matches.push_back({SearchMatchedField::applicationAndTitle, SearchMatchKind::orderedWordPrefix,
                           joined(application, title), 158, false});
    if (compactTitleFirst)
        matches.push_back({SearchMatchedField::applicationAndTitle, SearchMatchKind::orderedWordPrefix,
                           joined(title, application), *compactTitleFirst + 62, false});
    return strongest(std::move(matches));
}

std::optional<FieldMatch> SearchMatchScoring::phoneticMatch(std::string_view query, const WindowItem& item,
                                                            const SearchPhoneticIndex& index) {
    const auto& aliases = index.aliases();
    const std::string& application = item.applicationName;
    const std::string& title = item.title;
    auto aliasOf = [&](const std::string& text) -> const std::string* {
        const auto found = aliases.find(text);
        return found == aliases.end() ? nullptr : &found->second;
    };

    std::vector<FieldMatch> matches;
    if (!aliases.empty()) {
        const std::pair<SearchMatchedField, double> fields[] = {{SearchMatchedField::applicationName, 58},
                                                                {SearchMatchedField::windowTitle, 40}};
        for (const auto& [field, base] : fields) {
            const std::string& text = field == SearchMatchedField::applicationName ? application : title;
            if (const std::string* alias = aliasOf(text))
                if (auto match = scoreText(query, *alias))
                    matches.push_back({field, match->kind, text, base + match->score - 35, true});
        }
    }

    const std::string* applicationAlias = aliasOf(application);
    const std::string* titleAlias = aliasOf(title);
    const Words queryWords = SearchTokenization::normalizedTokens(query);
    if (queryWords.size() >= 2 && (applicationAlias || titleAlias) && !application.empty() && !title.empty()) {
        const std::string& applicationText = applicationAlias ? *applicationAlias : application;
        const std::string& titleText = titleAlias ? *titleAlias : title;
        if (queryWordMatchesApplicationName(queryWords.front(), applicationText))
            if (auto match = scoreText(query, joined(applicationText, titleText)))
                matches.push_back({SearchMatchedField::applicationAndTitle, match->kind, joined(application, title),
                                   match->score + 62 - 35, true});
        if (queryWordMatchesApplicationName(queryWords.back(), applicationText))
            if (auto match = scoreText(query, joined(titleText, applicationText)))
                matches.push_back({SearchMatchedField::applicationAndTitle, match->kind, joined(title, application),
                                   match->score + 62 - 35, true});
    }
    return strongest(std::move(matches));
}

}  // namespace vindrel
