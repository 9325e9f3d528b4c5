/*
 * Builds a Latin alias for each text containing Han characters and uses it to find which source
 * characters a match covers. An update drops aliases of texts no longer listed and maps the new
 * ones; highlighting then looks texts up by their exact string. Two maps with the same keys are
 * kept in step, one with plain aliases and one with source ranges. Ranges count UTF-16 units of
 * the source text, not of the alias.
 */
#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"

#include <utility>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace chars = search_characters;

namespace {

bool isHanScalar(char32_t scalar) {
    // Extension A through the main unified block, then the supplementary ideographs from extension
    // B through G. Kana lie below the first range, hangul and compatibility ideographs above it.
    return (scalar >= 0x3400 && scalar <= 0x9FFF) || (scalar >= 0x20000 && scalar <= 0x3134F);
}

// Empty parts are dropped, so doubled spaces do not disturb the count that is compared with the
// run length. The views point into `text`, which must outlive them.
std::vector<std::string_view> partsSplitAtSpaces(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        if (end > start) parts.push_back(text.substr(start, end - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return parts;
}

std::string transformed(const SearchPhoneticIndex::Transform& transform, std::string_view text) {
    if (auto result = transform(text)) return std::move(*result);
    return std::string(text);
}

// Returns a copy, which the caller may extend without touching the index.
SearchMappedText combinedPart(const std::unordered_map<std::string, SearchMappedText>& mapped, std::string_view text) {
    if (const auto found = mapped.find(std::string(text)); found != mapped.end()) return found->second;
    return SearchMappedText(text);
}

}  // namespace

SearchPhoneticIndex::SearchPhoneticIndex()
    : SearchPhoneticIndex([](std::string_view text) -> std::optional<std::string> {
          return text::transliterateHanToLatin(text);
      }) {}

SearchPhoneticIndex::SearchPhoneticIndex(Transform transform) : transform_(std::move(transform)) {}

bool SearchPhoneticIndex::containsHan(std::string_view text) {
    for (char32_t scalar : text::toCodePoints(text))
        if (isHanScalar(scalar)) return true;
    return false;
}

void SearchPhoneticIndex::update(const std::unordered_set<std::string>& texts) {
    std::erase_if(aliases_, [&](const auto& entry) { return !texts.contains(entry.first); });
    // Uses the same condition as the line above, so both maps keep identical keys.
    std::erase_if(mappedAliases_, [&](const auto& entry) { return !texts.contains(entry.first); });
    for (const std::string& text : texts) {
        if (aliases_.contains(text) || !containsHan(text)) continue;
        SearchMappedText mapped = map(text, transform_);
        // Copies the alias text before the next line moves `mapped` away; the order matters.
        aliases_.emplace(text, mapped.text);
        mappedAliases_.emplace(text, std::move(mapped));
    }
}

SearchMappedText SearchPhoneticIndex::map(std::string_view source, const Transform& transform) {
    // `characters` holds views into this string, so it must live until the loop ends.
    const std::string clean = text::sanitizedUtf8(source);
    const std::vector<std::string_view> characters = chars::split(clean);
    const std::string space = SearchTokenization::normalized(" ");
    SearchMappedText alias;
    // Position in the source in UTF-16 units. In '微信Chat' the two Han characters sit at 0 and 1,
    // and 'C' at 2.
    std::int64_t offset = 0;
    auto unitsOf = [](std::string_view character) { return static_cast<std::int64_t>(text::utf16Length(character)); };

    std::size_t i = 0;
    while (i < characters.size()) {
        if (!containsHan(characters[i])) {
            const std::int64_t units = unitsOf(characters[i]);
            alias.append(SearchTokenization::normalized(characters[i]), TextRange{offset, units});
            offset += units;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < characters.size() && containsHan(characters[j])) ++j;
        std::string run;
        for (std::size_t k = i; k < j; ++k) run += characters[k];
        // The run is transliterated whole, so the transform sees each character beside its
        // neighbours.
        const std::string runSyllables = transformed(transform, run);
        const std::vector<std::string_view> parts = partsSplitAtSpaces(runSyllables);
        // Syllables are paired with characters by position, which holds only when the counts
        // agree; otherwise each character is transliterated alone.
        const bool partsLineUp = parts.size() == j - i;

        for (std::size_t k = i; k < j; ++k) {
            const std::string syllable =
                partsLineUp ? std::string(parts[k - i]) : transformed(transform, characters[k]);
            // Separates syllables from what precedes them. The inserted space has a zero-length
            // range because no source character stands behind it.
            if (!alias.text.empty() && !chars::isWhitespace(chars::last(alias.text)))
                alias.append(space, TextRange{offset, 0});
            const std::int64_t units = unitsOf(characters[k]);
            alias.append(SearchTokenization::normalized(syllable), TextRange{offset, units});
            offset += units;
        }
        // A letter or number right after the run starts a new word of the alias.
        if (j < characters.size() && chars::isLetterOrNumber(characters[j])) alias.append(space, TextRange{offset, 0});
        i = j;
    }
    return alias;
}

}  // namespace vindrel

namespace vindrel {

std::vector<TextRange> SearchPhoneticIndex::highlights(std::string_view text, std::string_view query,
                                                       SearchMatchKind kind) const {
    const auto found = mappedAliases_.find(std::string(text));
    if (found == mappedAliases_.end()) return {};
    return found->second.ranges(query, kind, found->second.text);
}

std::vector<TextRange> SearchPhoneticIndex::highlights(std::string_view first, std::string_view second,
                                                       std::string_view query, SearchMatchKind kind) const {
    SearchMappedText combined = combinedPart(mappedAliases_, first);
    // Measured on the shown text, not on its alias, because the resulting ranges address the shown
    // text.
    const auto firstUnits = static_cast<std::int64_t>(text::utf16Length(first));
    combined.append(SearchTokenization::normalized(" "), TextRange{firstUnits, 0});
    const SearchMappedText tail = combinedPart(mappedAliases_, second);
    // Text and sources must grow together, or later ranges would point at the wrong characters.
    // Second-part ranges shift past the first text and its separator: after a two-unit first text,
    // they start at 3.
    combined.text += tail.text;
    for (const TextRange& source : tail.sources)
        combined.sources.push_back(TextRange{source.location + firstUnits + 1, source.length});
    return combined.ranges(query, kind, combined.text);
}

}  // namespace vindrel
