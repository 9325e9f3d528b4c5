/*
 * Folds search texts and cuts them into word tokens. normalizedTokens cuts the raw text first and
 * folds the pieces afterwards, because the cuts depend on letter case that folding erases.
 * Characters are first reduced to a row of traits, and the cutting loop decides by those. Two
 * process-wide caches with separate locks hold folded strings and token lists; a miss in the token
 * cache also goes through the string cache for its pieces.
 */
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"
#include "VindrelCore/Domain/Search/SearchStringCache.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

// Built on first use, which the language runs once even when several threads arrive together, then
// shared by all callers.
SearchStringCache<std::vector<std::string>>& tokenCache() {
    static SearchStringCache<std::vector<std::string>> cache;
    return cache;
}

SearchStringCache<std::string>& normalizedCache() {
    static SearchStringCache<std::string> cache;
    return cache;
}

// Turkish and Azeri fold the dotted and dotless i apart; every other locale folds alike.
bool currentLocaleFoldsTurkicI() {
    const std::string_view language = icu::Locale::getDefault().getLanguage();
    return language == "tr" || language == "az";
}

// Per-character facts the tokenizer's rules ask about.
struct CharacterTraits {
    bool isWord = false;
    bool isNumber = false;
    bool isLowercase = false;
    bool isUppercase = false;
};

// The braces fill CharacterTraits by position, so reordering its fields would silently swap these
// flags.
CharacterTraits asciiTraits(char byte) {
    const bool lower = byte >= 'a' && byte <= 'z';
    const bool upper = byte >= 'A' && byte <= 'Z';
    const bool digit = byte >= '0' && byte <= '9';
    return {lower || upper || digit, digit, lower, upper};
}

CharacterTraits traitsOf(std::string_view character) {
    if (character.size() == 1) return asciiTraits(character[0]);
    CharacterTraits traits;
    const auto scalar = static_cast<UChar32>(search_characters::firstScalar(character).value_or(U'\uFFFD'));
    traits.isNumber = search_characters::isNumber(character);
    traits.isWord = search_characters::isLetterOrNumber(character);
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(character.data(), static_cast<std::int32_t>(character.size())));
    // A single code point is judged by its Unicode properties. A character made of several, such
    // as a letter with a combining mark, has no properties of its own and is judged below by what
    // case mapping does to it.
    if (unicode.countChar32() == 1) {
        const bool changesWhenLowercased = u_hasBinaryProperty(scalar, UCHAR_CHANGES_WHEN_LOWERCASED);
        const bool changesWhenUppercased = u_hasBinaryProperty(scalar, UCHAR_CHANGES_WHEN_UPPERCASED);
        // A cased letter with no other case ('ℂ', 'ĸ', 'º') counts as lower-case when lower-casing
        // leaves it, and as upper-case when upper-casing leaves it: it can be both.
        const bool cased = u_hasBinaryProperty(scalar, UCHAR_CASED);
        traits.isLowercase = u_hasBinaryProperty(scalar, UCHAR_LOWERCASE) ||
                             (!changesWhenLowercased && (changesWhenUppercased || cased));
        traits.isUppercase = u_hasBinaryProperty(scalar, UCHAR_UPPERCASE) ||
                             (!changesWhenUppercased && (changesWhenLowercased || cased));
        return traits;
    }
    icu::UnicodeString lower = unicode;
    icu::UnicodeString upper = unicode;
    // The root locale keeps the answer independent of the user's language. A character that
    // neither mapping changes ends up neither lower-case nor upper-case.
    lower.toLower(icu::Locale::getRoot());
    upper.toUpper(icu::Locale::getRoot());
    traits.isLowercase = lower == unicode && upper != unicode;
    traits.isUppercase = upper == unicode && lower != unicode;
    return traits;
}

}  // namespace

std::string SearchTokenization::folded(std::string_view text) {
    // In these languages 'I' and 'i' belong to different letters, so the ASCII shortcut below
    // would wrongly merge them.
    if (currentLocaleFoldsTurkicI()) return text::folded(text);
    // Outside Turkic locales an ASCII character folds to its lower-case self and never combines with its
    // neighbours, so only the runs of other characters need the full folding.
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char byte = text[i];
        if (static_cast<unsigned char>(byte) < 0x80) {
            out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte);
            ++i;
            continue;
        }
        // In UTF-8 each byte of a non-ASCII character is 0x80 or above, so the run ends on a
        // character boundary and never cuts one apart.
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
        out += text::folded(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string SearchTokenization::normalized(std::string_view text) {
    return normalizedCache().value(text, [&] { return folded(text); });
}

std::vector<std::string> SearchTokenization::rawTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::vector<std::string_view> characters;
    if (search_characters::isAscii(text)) {
        characters.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) characters.push_back(text.substr(i, 1));
    } else {
        characters = search_characters::split(text);
    }

    std::vector<CharacterTraits> traits;
    traits.reserve(characters.size());
    // One entry per character at the same index, which lets the loop below look one character
    // ahead.
    for (std::string_view character : characters) traits.push_back(traitsOf(character));

    std::string current;
    std::size_t lastIndex = 0;  // index of the current token's last character
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const CharacterTraits& c = traits[i];
        if (!c.isWord) {
            // A moved-from string has an unspecified value, so clear() must follow before it is
            // filled again.
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (!current.empty()) {
            // While a token is open this is the character just before i, since a non-word
            // character would have closed it.
            const CharacterTraits& p = traits[lastIndex];
            const bool nextIsLowercase = i + 1 < characters.size() && traits[i + 1].isLowercase;
            // 'XMLHttp2' gives 'XML', 'Http', '2': 'H' starts a token because it follows a capital
            // and a lower-case 't' comes next, and '2' because number and non-number never share
            // one. Capitals with no lower-case letter after them stay together.
            const bool splits = (p.isNumber != c.isNumber) || (p.isLowercase && c.isUppercase) ||
                                (p.isUppercase && c.isUppercase && nextIsLowercase);
            if (splits) {
                tokens.push_back(std::move(current));
                current.clear();
            }
        }
        current.append(characters[i]);
        lastIndex = i;
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

std::vector<std::string> SearchTokenization::normalizedTokens(std::string_view text) {
    // The cache runs this with its own lock released, so taking the other cache's lock in
    // normalized never nests the two.
    return tokenCache().value(text, [&] {
        std::vector<std::string> tokens;
        for (const std::string& raw : rawTokens(text)) {
            std::string token = normalized(raw);
            // Folding may leave nothing of a token. An empty one must not get through, because the
            // acronym rules of SearchWordPrefixMatcher give up on reaching an empty word.
            if (!token.empty()) tokens.push_back(std::move(token));
        }
        return tokens;
    });
}

}  // namespace vindrel
