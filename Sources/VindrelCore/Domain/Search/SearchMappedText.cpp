/*
 * Finds which parts of a source text to mark for a match made on its folded form. Construction
 * folds the source character by character and records, for each folded character, the UTF-16 range
 * it came from. A lookup then locates the query again in the folded text according to the kind of
 * match, collects character positions, and turns them back into source ranges that are sorted and
 * merged. This relies on the folded text and the recorded ranges staying the same length, counted
 * in characters.
 */
#include "VindrelCore/Domain/Search/SearchMappedText.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"
#include "VindrelCore/Domain/Search/SearchTextEditDistance.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"
#include "VindrelCore/Domain/Search/SearchWordPrefixMatcher.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace chars = search_characters;

namespace {

using Positions = std::vector<std::int64_t>;

// The token is a view, so the string it was searched with must outlive this.
struct LocatedToken {
    std::string_view token;
    std::int64_t offset = 0;  // characters of the mapped text before the token
    std::int64_t length = 0;  // characters of the token
};

// The mapped text's characters, addressed by position.
class CharacterTable {
public:
    explicit CharacterTable(std::string_view text) : text_(text), offsets_(chars::boundaries(text)) {}

    // The boundaries include the end of the text, so there is one more offset than characters.
    std::int64_t count() const { return static_cast<std::int64_t>(offsets_.size()) - 1; }
    std::string_view at(std::int64_t position) const {
        const auto index = static_cast<std::size_t>(position);
        return text_.substr(offsets_[index], offsets_[index + 1] - offsets_[index]);
    }
    std::int64_t positionOfByte(std::size_t byte) const {
        // For a two-byte character followed by "a" the offsets are 0, 2, 3, and byte 2 gives
        // position 1. A byte inside a character gives the position of the next one.
        return static_cast<std::int64_t>(std::lower_bound(offsets_.begin(), offsets_.end(), byte) - offsets_.begin());
    }
    // A position equal to count() is allowed and gives the end of the text, which the token search
    // needs after a final token.
    std::size_t byteOfPosition(std::int64_t position) const { return offsets_[static_cast<std::size_t>(position)]; }

    // The characters of the first plain occurrence of `needle` at or after byte `from`.
    std::optional<LocatedToken> find(std::string_view needle, std::size_t from) const {
        const auto found = chars::find(text_, needle, from);
        if (!found) return std::nullopt;
        const std::int64_t start = positionOfByte(*found);
        return LocatedToken{needle, start, positionOfByte(*found + needle.size()) - start};
    }

private:
    std::string_view text_;
    std::vector<std::size_t> offsets_;
};

void appendRun(Positions& positions, std::int64_t start, std::int64_t length) {
    for (std::int64_t i = 0; i < length; ++i) positions.push_back(start + i);
}

// Each query character (white space left out) at the first candidate after the previous one; nothing unless
// every query character is placed.
Positions subsequencePositions(std::string_view query, const Positions& candidates, const CharacterTable& table) {
    std::vector<std::string_view> wanted;
    for (std::string_view character : chars::split(query))
        if (!chars::isWhitespace(character)) wanted.push_back(character);
    if (wanted.empty()) return {};
    Positions taken;
    std::size_t next = 0;
    for (std::int64_t candidate : candidates) {
        // Stops before the next comparison would read past the last wanted character. Looking for
        // "ml" in "email" takes positions 1 and 4.
        if (next == wanted.size()) break;
        if (candidate >= 0 && candidate < table.count() && table.at(candidate) == wanted[next]) {
            taken.push_back(candidate);
            ++next;
        }
    }
    return next == wanted.size() ? taken : Positions{};
}

Positions allPositions(std::int64_t count) {
    Positions positions;
    appendRun(positions, 0, count);
    return positions;
}

// Marks each query word on the words it matched, moving only forward through the text. A word that
// finds no match is skipped and leaves the starting point where it was.
Positions orderedWordPositions(std::string_view query, const std::vector<std::string>& tokens,
                               const std::vector<LocatedToken>& located, const CharacterTable& table) {
    Positions positions;
    std::int64_t wordStart = 0;
    for (const std::string& word : SearchTokenization::normalizedTokens(query)) {
        const auto match = SearchWordPrefixMatcher::match(word, tokens, wordStart);
        // If a token could not be located, the located list is shorter and its indices no longer
        // line up with the tokens, so they must not be used.
        if (!match || located.size() < tokens.size()) continue;
        const auto first = static_cast<std::size_t>(match->firstWordIndex);
        const auto end = static_cast<std::size_t>(match->endWordIndex);
        const LocatedToken& token = located[first];
        if (end == first + 1 && chars::hasPrefix(token.token, word)) {
            appendRun(positions, token.offset, static_cast<std::int64_t>(chars::count(word)));
        } else if (end == first + 1 && SearchWordPrefixMatcher::matchedPrefixLength(word, token.token)) {
            appendRun(positions, token.offset, static_cast<std::int64_t>(chars::count(word)) - 1);
        } else {
            // For a query word spread over several words, initials are tried first: "vsc" on
            // "visual studio code" takes 0, 7 and 14. If they do not suffice, all characters of
            // those words are candidates, so "vstu" on "visual studio" takes 0, 2, 8 and 9.
            Positions starts;
            for (std::size_t i = first; i < end; ++i) starts.push_back(located[i].offset);
            Positions found = subsequencePositions(word, starts, table);
            if (found.empty()) {
                Positions every;
                for (std::size_t i = first; i < end; ++i) appendRun(every, located[i].offset, located[i].length);
                found = subsequencePositions(word, every, table);
            }
            positions.insert(positions.end(), found.begin(), found.end());
        }
        wordStart = match->endWordIndex;
    }
    // With no word marked at all, the whole query is tried as a subsequence of the whole text.
    if (positions.empty()) return subsequencePositions(query, allPositions(table.count()), table);
    return positions;
}

}  // namespace

SearchMappedText::SearchMappedText(std::string_view source) {
    // Offsets are counted in the sanitized text, so the ranges refer to that form of the source.
    const std::string clean = text::sanitizedUtf8(source);
    std::int64_t offset = 0;
    for (std::string_view character : chars::split(clean)) {
        const auto units = static_cast<std::int64_t>(text::utf16Length(character));
        append(SearchTokenization::normalized(character), TextRange{offset, units});
        // The offset advances even when a character folds to nothing, or all later ranges would
        // shift left.
        offset += units;
    }
}

void SearchMappedText::append(std::string_view piece, TextRange source) {
    if (piece.empty()) return;
    // The first piece is handled apart because the fusing check below needs a last character to
    // look at.
    if (text.empty()) {
        text = piece;
        sources.assign(chars::count(piece), source);
        return;
    }
    // Characters are counted in the joined text: a piece can fuse with the character before it (two
    // conjoining jamo from half-width Hangul letters make one syllable), and then that character
    // stands for both sources.
    const std::size_t lastStart = text.size() - chars::last(text).size();
    text += piece;
    const std::size_t added = chars::count(std::string_view(text).substr(lastStart)) - 1;
    // If one character with source {0, 1} fuses with a piece from {1, 1}, the tail still counts
    // one character: nothing is added and the existing source grows to {0, 2}. This keeps one
    // source per folded character.
    if (added < chars::count(piece)) {
        TextRange& joined = sources.back();
        const std::int64_t end = std::max(joined.location + joined.length, source.location + source.length);
        joined.location = std::min(joined.location, source.location);
        joined.length = end - joined.location;
    }
    sources.insert(sources.end(), added, source);
}

std::vector<TextRange> SearchMappedText::ranges(std::string_view query, SearchMatchKind kind,
                                                std::string_view tokenText) const {
    if (kind == SearchMatchKind::emptyQuery) return {};
    const std::string q = SearchTokenization::normalized(query);
    const CharacterTable table(text);
    const std::vector<std::string> tokens = SearchTokenization::normalizedTokens(tokenText);

    std::vector<LocatedToken> located;
    std::size_t searchFrom = 0;
    for (const std::string& token : tokens) {
        // Each search starts after the previous token, so the second word of "new new" is found at
        // 4, not at 0 again. A token that is not found is left out and does not move the start.
        if (auto found = table.find(token, searchFrom)) {
            located.push_back(*found);
            searchFrom = table.byteOfPosition(found->offset + found->length);
        }
    }

    Positions positions;
    switch (kind) {
        case SearchMatchKind::emptyQuery:
            break;
        case SearchMatchKind::exact:
        case SearchMatchKind::prefix:
        case SearchMatchKind::contains:
            if (!q.empty())
                if (auto found = table.find(q, 0)) appendRun(positions, found->offset, found->length);
            break;
        case SearchMatchKind::wordPrefix:
            if (auto match = SearchWordPrefixMatcher::wordPrefixMatch(q, tokens, 0);
                match && static_cast<std::size_t>(match->firstWordIndex) < located.size()) {
                const LocatedToken& token = located[static_cast<std::size_t>(match->firstWordIndex)];
                appendRun(positions, token.offset, SearchWordPrefixMatcher::matchedPrefixLength(q, token.token).value_or(0));
            }
            break;
        case SearchMatchKind::orderedWordPrefix:
            positions = orderedWordPositions(q, tokens, located, table);
            break;
        case SearchMatchKind::acronym:
            if (!q.empty()) {
                // Marks the first character of as many words as the query has characters: "vs" on
                // "visual studio code" gives 0 and 7.
                const std::size_t initials = std::min(chars::count(q), located.size());
                for (std::size_t i = 0; i < initials; ++i) positions.push_back(located[i].offset);
            }
            break;
        case SearchMatchKind::fuzzy: {
            const LocatedToken* best = nullptr;
            double bestScore = 0;
            const auto queryLength = static_cast<std::int64_t>(chars::count(q));
            for (const LocatedToken& token : located) {
                if (!SearchTextEditDistance::isAtMostOne(q, token.token)) continue;
                const auto difference = static_cast<double>(std::abs(token.length - queryLength));
                // Closer lengths win: for "mall", "mail" scores 70 and "mal" scores 70 - 4 - 0.25
                // = 65.75. The strict comparison below keeps the earlier word on a tie, and the
                // whole word is marked.
                const double score = 70 - 4 * difference - 0.25 * std::min(8.0, difference);
                if (!best || score > bestScore) {
                    best = &token;
                    bestScore = score;
                }
            }
            if (best) appendRun(positions, best->offset, best->length);
            break;
        }
        case SearchMatchKind::subsequence:
            positions = subsequencePositions(q, allPositions(table.count()), table);
            break;
    }

    // Positions count folded characters and index their sources directly. Several may share one
    // source range; merging removes the repeats.
    std::vector<TextRange> result;
    for (std::int64_t position : positions)
        if (position >= 0 && position < static_cast<std::int64_t>(sources.size()))
            result.push_back(sources[static_cast<std::size_t>(position)]);
    return merged(std::move(result));
}

std::vector<TextRange> SearchMappedText::merged(std::vector<TextRange> ranges) {
    // Sorting must come first, because each range is compared only with the last one kept.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
    std::vector<TextRange> result;
    for (const TextRange& range : ranges) {
        if (range.length <= 0) continue;
        // Touching ranges join as well as overlapping ones: {0, 1}, {1, 1} and {4, 2} become {0,
        // 2} and {4, 2}.
        if (!result.empty() && result.back().end() >= range.location) {
            TextRange& last = result.back();
            const std::int64_t end = std::max(last.end(), range.end());
            last.location = std::min(last.location, range.location);
            last.length = end - last.location;
        } else {
            result.push_back(range);
        }
    }
    return result;
}

}  // namespace vindrel
