/*
 * Finds character boundaries in UTF-8 text and builds counting, slicing, splitting and searching
 * on them. Cheap paths come first: ASCII checks, then a scan that handles scalars needing no
 * context. Only texts with marks, joiners and the like reach the ICU iterator, which is kept per
 * thread and re-aimed at each text. Results are offsets or views into the caller's bytes, so that
 * text must outlive them.
 */
#include "VindrelCore/Domain/Search/SearchCharacters.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel::search_characters {
namespace {

// Character breaks straight over UTF-8, so that offsets stay byte offsets. One iterator per thread: ICU break
// iterators must not be shared.
class Utf8CharacterBreaks {
public:
    // The root locale keeps the breaks independent of the user's language settings.
    Utf8CharacterBreaks() {
        UErrorCode status = U_ZERO_ERROR;
        iterator_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !iterator_) throw std::runtime_error("ICU character break iterator unavailable");
    }
    // utext_close accepts null, which covers an object whose over() never ran.
    ~Utf8CharacterBreaks() { utext_close(text_); }
    Utf8CharacterBreaks(const Utf8CharacterBreaks&) = delete;
    Utf8CharacterBreaks& operator=(const Utf8CharacterBreaks&) = delete;

    // The iterator reads the text in place and is shared by later calls on this thread. Finish
    // with it before anything else here asks for breaks.
    icu::BreakIterator& over(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        // Passing the previous UText lets ICU reuse it; the first call passes null and gets a new
        // one.
        text_ = utext_openUTF8(text_, text.data(), static_cast<std::int64_t>(text.size()), &status);
        iterator_->setText(text_, status);
        return *iterator_;
    }

private:
    std::unique_ptr<icu::BreakIterator> iterator_;
    UText* text_ = nullptr;
};

icu::BreakIterator& breaksOver(std::string_view text) {
    thread_local Utf8CharacterBreaks breaks;
    return breaks.over(text);
}

// Continuation bytes have the form 10xxxxxx: 0xA9 passes, while the lead byte 0xC3 does not.
bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
bool isAsciiByte(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// The offset must be below the text's size. U8_NEXT yields a negative value for ill-formed bytes,
// which becomes U+FFFD.
char32_t scalarAt(std::string_view text, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto index = static_cast<std::int32_t>(offset);
    UChar32 scalar = 0;
    U8_NEXT(bytes, index, static_cast<std::int32_t>(text.size()), scalar);
    return scalar < 0 ? U'\uFFFD' : static_cast<char32_t>(scalar);
}

// The offset must be at least 1. For the bytes C3 A9 and offset 2, it steps back from A9 to C3 and
// decodes "é". Cutting the text at the offset keeps later bytes out of the decoding.
char32_t scalarBefore(std::string_view text, std::size_t offset) {
    std::size_t start = offset - 1;
    while (start > 0 && offset - start < 4 && isContinuationByte(text[start])) --start;
    return scalarAt(text.substr(0, offset), start);
}

// Whether the offset falls inside one encoded scalar, or inside one ill-formed sequence that reads as a single
// U+FFFD (its longest valid beginning, as decoders and the character breaks take it). Any other stray byte is a
// character of its own, with boundaries on both sides.
bool splitsEncodedScalar(std::string_view text, std::size_t offset) {
    if (!isContinuationByte(text[offset])) return false;
    std::size_t start = offset;
    while (start > 0 && offset - start < 3 && isContinuationByte(text[start])) --start;
    // No lead byte within reach, so this byte is a stray one.
    if (isContinuationByte(text[start])) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto end = static_cast<std::int32_t>(start);
    UChar32 scalar = 0;
    U8_NEXT(bytes, end, static_cast<std::int32_t>(text.size()), scalar);
    // For E2 82 AC and offset 1, decoding from 0 ends at 3, past the offset, so it splits the
    // scalar. For 41 82 and offset 1, decoding ends at 1, so it does not.
    return static_cast<std::size_t>(end) > offset;
}

bool isPlainScalar(char32_t scalar) {
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
}

// Breaks a text made only of plain characters, controls and line ends: every scalar starts a character except a
// line feed after a carriage return, under every version of the segmentation rules. Hands each start to `onStart`
// and returns true; returns false as soon as a scalar needs the full rules (marks, joiners, flags, Hangul jamo).
template <class OnStart>
bool simpleBoundaries(std::string_view text, OnStart&& onStart) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    bool afterCarriageReturn = false;
    while (offset < length) {
        const std::int32_t start = offset;
        if (bytes[offset] < 0x80) {
            const char byte = text[static_cast<std::size_t>(offset)];
            // "a\r\nb" reports the starts 0, 1 and 3, since the line feed belongs to the carriage
            // return before it.
            if (!(afterCarriageReturn && byte == '\n')) onStart(static_cast<std::size_t>(start));
            afterCarriageReturn = byte == '\r';
            ++offset;
            continue;
        }
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) scalar = 0xFFFD;
        const auto kind = u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK);
        // onStart may already have run for earlier scalars, so a caller that gets false must
        // discard what it gathered.
        if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL) return false;
        onStart(static_cast<std::size_t>(start));
        afterCarriageReturn = false;
    }
    return true;
}

}  // namespace

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isAsciiByte);
}

std::vector<std::size_t> boundaries(std::string_view text) {
    std::vector<std::size_t> result;
    result.reserve(text.size() + 1);
    if (simpleBoundaries(text, [&](std::size_t offset) { result.push_back(offset); })) {
        result.push_back(text.size());
        return result;
    }
    // Drops the starts gathered before the quick scan gave up.
    result.clear();
    icu::BreakIterator& breaks = breaksOver(text);
    for (std::int32_t offset = breaks.first(); offset != icu::BreakIterator::DONE; offset = breaks.next())
        result.push_back(static_cast<std::size_t>(offset));
    // Callers index the last element and subtract one from the size, so the list must be non-empty
    // and end at text.size().
    if (result.empty() || result.back() != text.size()) result.push_back(text.size());
    return result;
}

std::size_t count(std::string_view text) {
    std::size_t characters = 0;
    if (simpleBoundaries(text, [&](std::size_t) { ++characters; })) return characters;
    icu::BreakIterator& breaks = breaksOver(text);
    // The quick scan may have counted part of the text already.
    characters = 0;
    breaks.first();
    while (breaks.next() != icu::BreakIterator::DONE) ++characters;
    return characters;
}

bool isBoundary(std::string_view text, std::size_t offset) {
    if (offset == 0 || offset == text.size()) return true;
    // The range check comes first, as the code below reads text[offset]. Offsets inside a scalar
    // are refused before any decoding starts there.
    if (offset > text.size() || splitsEncodedScalar(text, offset)) return false;
    const char before = text[offset - 1];
    const char at = text[offset];
    if (isAsciiByte(before) && isAsciiByte(at)) return !(before == '\r' && at == '\n');
    // Two plain characters (letters, ideographs, most symbols) always break between them.
    if (isPlainScalar(scalarBefore(text, offset)) && isPlainScalar(scalarAt(text, offset))) return true;
    return breaksOver(text).isBoundary(static_cast<std::int32_t>(offset)) != 0;
}

// Matching bytes are not enough: "e" plus a combining accent starts with the byte "e" but does not
// have "e" as its first character.
bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix) && isBoundary(text, prefix.size());
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix) && isBoundary(text, text.size() - suffix.size());
}

std::string_view first(std::string_view text) { return prefix(text, 1); }

std::string_view last(std::string_view text) {
    if (text.empty()) return text;
    // The byte before must be ASCII too, because a non-ASCII character can join the one that
    // follows it.
    if (isAsciiByte(text.back()) && (text.size() < 2 || isAsciiByte(text[text.size() - 2]))) {
        if (text.size() >= 2 && text.back() == '\n' && text[text.size() - 2] == '\r') return text.substr(text.size() - 2);
        return text.substr(text.size() - 1);
    }
    // Backwards from the end, so that a long text costs only its last character.
    icu::BreakIterator& breaks = breaksOver(text);
    breaks.last();
    const std::int32_t start = breaks.previous();
    return text.substr(start == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(start));
}

std::string_view prefix(std::string_view text, std::size_t characters) {
    if (characters == 0) return text.substr(0, 0);
    if (isAscii(text)) {
        std::size_t end = 0;
        // Each step takes one character, and a carriage return with its line feed counts as one of
        // two bytes.
        for (std::size_t taken = 0; end < text.size() && taken < characters; ++taken)
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        return text.substr(0, end);
    }
    const std::vector<std::size_t> offsets = boundaries(text);
    // With offsets {0, 1, 3} and 5 characters asked for, the index is capped at 2 and the whole
    // text is returned.
    return text.substr(0, offsets[std::min(characters, offsets.size() - 1)]);
}

// Dropping more characters than there are leaves an empty view.
std::string_view dropFirst(std::string_view text, std::size_t characters) {
    return text.substr(prefix(text, characters).size());
}

std::string_view dropLast(std::string_view text) { return text.substr(0, text.size() - last(text).size()); }

std::vector<std::string_view> split(std::string_view text) {
    const std::vector<std::size_t> offsets = boundaries(text);
    std::vector<std::string_view> characters;
    characters.reserve(offsets.size() - 1);
    // Each neighbouring pair of offsets bounds one character, so {0, 2, 3} gives pieces of two
    // bytes and one.
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i)
        characters.push_back(text.substr(offsets[i], offsets[i + 1] - offsets[i]));
    return characters;
}

std::optional<std::size_t> find(std::string_view text, std::string_view needle, std::size_t from) {
    while (from <= text.size()) {
        const std::size_t found = text.find(needle, from);
        if (found == std::string_view::npos) return std::nullopt;
        if (isBoundary(text, found) && isBoundary(text, found + needle.size())) return found;
        // Resumes one byte on, so overlapping matches are still seen. Seeking "e" in "e", U+0301,
        // "e" rejects offset 0, whose end is no boundary, and returns 3.
        from = found + 1;
    }
    return std::nullopt;
}

// Only the first scalar counts, and an empty view is no number.
bool isNumber(std::string_view character) {
    const auto scalar = firstScalar(character);
    return scalar && u_getIntPropertyValue(static_cast<UChar32>(*scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhitespace(std::string_view character) {
    const auto scalar = firstScalar(character);
    return scalar && text::isWhitespaceOrNewline(*scalar);
}

bool isLetterOrNumber(std::string_view character) {
    const auto scalar = firstScalar(character);
    return scalar && (u_hasBinaryProperty(static_cast<UChar32>(*scalar), UCHAR_ALPHABETIC) || isNumber(character));
}

std::optional<char32_t> firstScalar(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return scalarAt(text, 0);
}

}  // namespace vindrel::search_characters
