/*
 * Converts text between UTF-8, UTF-16 and code points, and splits, measures, compares, trims and
 * folds it, mostly through ICU. Simple scans walk the UTF-8 bytes directly; the rest converts to
 * an ICU string, works there and converts back. Malformed input is not an error: it becomes U+FFFD
 * on the way through, except where views of the caller's bytes are returned. Break iterators,
 * collators and transliterators carry state, so there is one per thread, while normalizers are
 * shared. A missing iterator, normalizer or collator throws, but a missing transliterator leaves
 * the text untransliterated.
 */
#include "VindrelCore/Support/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <functional>
#include <algorithm>
#include <memory>

namespace vindrel::text {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Walks UTF-8, handing each code point (U+FFFD for an invalid sequence) and its byte range to the visitor.
template <class Visitor>
void forEachCodePoint(std::string_view text, Visitor&& visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 codePoint = 0;
        // Moves offset past what it read, so the loop advances even on bad input, and gives a
        // negative code point for an ill-formed sequence. The bytes 61 FF 62 are visited as 'a' at
        // 0-1, U+FFFD at 1-2 and 'b' at 2-3: the range is that of the source bytes, not of the
        // replacement.
        U8_NEXT(bytes, offset, length, codePoint);
        visit(codePoint < 0 ? replacementCharacter : static_cast<char32_t>(codePoint), static_cast<std::size_t>(start),
              static_cast<std::size_t>(offset));
    }
}

// Expects a valid code point: surrogates and values above U+10FFFF are not checked here, so
// callers replace them first. The lead byte holds the top bits and each further byte six more:
// U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The root locale keeps cluster boundaries independent of the user's language. All callers on a
// thread share this iterator and its position, so each sets its own text first and must finish its
// loop before another use begins.
icu::BreakIterator& characterBreaks() {
    // One iterator per thread: ICU break iterators are not safe to share.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // Throwing leaves the thread's iterator uninitialised, so the next call tries to create it
        // again.
        if (U_FAILURE(status) || !created) throw std::runtime_error("ICU character break iterator unavailable");
        return created;
    }();
    return *iterator;
}

// ICU owns these instances, so callers must not delete them; they are immutable and can serve all
// threads.
const icu::Normalizer2& normalizer(bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance =
        composed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !instance) throw std::runtime_error("ICU normalizer unavailable");
    return *instance;
}

// Removes U+0345, alone or inside a precomposed Greek letter (which is decomposed to let it go).
void dropIotaSubscripts(icu::UnicodeString& text) {
    constexpr UChar iotaSubscript = 0x0345;
    // It only ever stands alone or inside the Greek Extended block.
    bool present = false;
    // Looking at single UTF-16 units is enough, since these characters all lie below U+10000. Text
    // without a candidate is left untouched.
    for (std::int32_t i = 0; i < text.length() && !present; ++i)
        present = text[i] == iotaSubscript || (text[i] >= 0x1F80 && text[i] <= 0x1FFC);
    if (!present) return;
    const icu::UnicodeString source = text;
    text.remove();
    for (std::int32_t i = 0; i < source.length();) {
        const UChar32 codePoint = source.char32At(i);
        i += U16_LENGTH(codePoint);
        if (codePoint == iotaSubscript) continue;
        icu::UnicodeString mapping;
        // U+1FB3 decomposes to U+03B1 U+0345 and leaves U+03B1. Other marks of such a letter stay
        // behind in decomposed form, while letters without an iota subscript are appended as they
        // were.
        if (normalizer(false).getDecomposition(codePoint, mapping) && mapping.indexOf(iotaSubscript) >= 0) {
            mapping.findAndReplace(icu::UnicodeString(iotaSubscript), icu::UnicodeString());
            text += mapping;
        } else {
            text.append(codePoint);
        }
    }
}

std::string normalized(std::string_view text, bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = normalizer(composed).normalize(toUnicode(text), status);
    // A failed normalization gives back the text with only its malformed sequences replaced, so
    // the result is valid UTF-8 but perhaps not normalized.
    if (U_FAILURE(status)) return sanitizedUtf8(text);
    return toUtf8(result);
}

}  // namespace

std::string sanitizedUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    // A replacement takes three bytes and may stand for a single bad one, so the output can
    // outgrow the input; the extra room covers a few of these before the string reallocates.
    out.reserve(text.size() + 8);
    forEachCodePoint(text, [&](char32_t codePoint, std::size_t, std::size_t) { appendUtf8(out, codePoint); });
    return out;
}

// Stops at the first ill-formed sequence, which includes overlong forms, encoded surrogates and a
// character cut off at the end. Empty text is valid.
bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 codePoint = 0;
        U8_NEXT(bytes, offset, length, codePoint);
        if (codePoint < 0) return false;
    }
    return true;
}

std::u16string toUtf16(std::string_view text) {
    const icu::UnicodeString unicode = toUnicode(text);
    // The buffer need not end in a null, so the length is passed; embedded nulls survive too.
    return std::u16string(unicode.getBuffer(), static_cast<std::size_t>(unicode.length()));
}

// An unpaired surrogate has no UTF-8 form and comes out as U+FFFD.
std::string fromUtf16(std::u16string_view text) {
    return toUtf8(icu::UnicodeString(text.data(), static_cast<std::int32_t>(text.size())));
}

std::u32string toCodePoints(std::string_view text) {
    std::u32string out;
    // A code point takes at least one byte, so this is enough room for the whole result.
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t codePoint, std::size_t, std::size_t) { out.push_back(codePoint); });
    return out;
}

std::string fromCodePoints(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t codePoint : text) {
        // Surrogates and values above U+10FFFF cannot be encoded in UTF-8, so they are replaced
        // before appendUtf8 sees them.
        const bool valid = codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
        appendUtf8(out, valid ? codePoint : replacementCharacter);
    }
    return out;
}

std::vector<std::string> graphemeClusters(std::string_view text) {
    std::vector<std::string> clusters;
    if (text.empty()) return clusters;
    const icu::UnicodeString unicode = toUnicode(text);
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(unicode);
    std::int32_t start = breaks.first();
    for (std::int32_t end = breaks.next(); end != icu::BreakIterator::DONE; start = end, end = breaks.next()) {
        // The boundaries are UTF-16 offsets into the converted string. The temporary substring
        // only aliases it, and toUtf8 makes the copy that outlives this call. An 'e' followed by
        // U+0301 is one cluster.
        clusters.push_back(toUtf8(unicode.tempSubStringBetween(start, end)));
    }
    return clusters;
}

// The views point into the caller's bytes, which must outlive them. Joined in order they give back
// the exact input, malformed sequences included, unlike graphemeClusters, which replaces those.
std::vector<std::string_view> graphemeClusterViews(std::string_view text) {
    std::vector<std::string_view> clusters;
    if (text.empty()) return clusters;
    // ICU counts offsets in 32 bits; text beyond that stays one piece rather than being misread.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return {text};
    // Breaking the UTF-8 text in place: the boundaries are byte offsets, nothing is converted or copied.
    UErrorCode status = U_ZERO_ERROR;
    UText* utf8 = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    icu::BreakIterator& breaks = characterBreaks();
    if (U_SUCCESS(status)) breaks.setText(utf8, status);
    // Covers a failure to open the text as well as one to attach it; either way the whole text
    // comes back as one piece, so no bytes are lost.
    if (U_FAILURE(status)) {
        utext_close(utf8);
        return {text};
    }
    std::int32_t start = breaks.first();
    for (std::int32_t end = breaks.next(); end != icu::BreakIterator::DONE; start = end, end = breaks.next())
        clusters.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    // The iterator must not keep pointing at text it does not own.
    breaks.setText(icu::UnicodeString());
    // Closed only after the iterator has been moved to an empty string and no longer refers to it.
    utext_close(utf8);
    return clusters;
}

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    const icu::UnicodeString unicode = toUnicode(text);
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(unicode);
    std::size_t count = 0;
    // Steps to the boundary at 0, which ends no cluster, so the loop counts the rest: 'e', U+0301,
    // 'x' has boundaries 0, 2 and 3 and gives 2.
    breaks.first();
    while (breaks.next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0;
    // Code points above U+FFFF need a surrogate pair, so 'a' followed by U+1F600 gives 1 + 2 = 3.
    // A malformed sequence counts as the one unit of its replacement.
    forEachCodePoint(text, [&](char32_t codePoint, std::size_t, std::size_t) { length += codePoint > 0xFFFF ? 2 : 1; });
    return length;
}

std::size_t utf16OffsetOfByte(std::string_view text, std::size_t byteOffset) {
    std::size_t length = 0;
    forEachCodePoint(text, [&](char32_t codePoint, std::size_t start, std::size_t) {
        // Counts the characters that start before the offset, so an offset inside a character
        // includes all of it. In "aéb", where 'é' is bytes 1 and 2, offsets 2 and 3 both give 2.
        // An offset past the end gives the full length.
        if (start < byteOffset) length += codePoint > 0xFFFF ? 2 : 1;
    });
    return length;
}

std::string nfc(std::string_view text) { return normalized(text, true); }
std::string nfd(std::string_view text) { return normalized(text, false); }

namespace {
// ASCII text is its own NFC form, so it needs no trip through ICU.
bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
}  // namespace

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Both must be ASCII for this shortcut: a non-ASCII text can equal an ASCII one, as the Kelvin
    // sign U+212A does with 'K'.
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

// Texts that canonicallyEqual accepts must hash alike. The two branches agree because the standard
// gives a string and a view of the same characters the same hash: U+212A normalizes to "K" and
// hashes as plain "K" does.
std::size_t canonicalHash(std::string_view text) {
    if (isAscii(text)) return std::hash<std::string_view>{}(text);
    return std::hash<std::string>{}(nfc(text));
}

bool isWhitespaceOrNewline(char32_t codePoint) {
    // Follows the Unicode White_Space property, so the no-break space U+00A0 counts but the
    // zero-width space U+200B does not.
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE) != 0;
}

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    std::size_t first = std::string_view::npos;
    std::size_t last = 0;
    forEachCodePoint(text, [&](char32_t codePoint, std::size_t start, std::size_t end) {
        if (isWhitespaceOrNewline(codePoint)) return;
        if (first == std::string_view::npos) first = start;
        // Moves on with each character that is not white space, so inner spaces stay. For "  a b "
        // first is 2 and last ends at 5, giving "a b".
        last = end;
    });
    if (first == std::string_view::npos) return {};
    // The range was measured in source bytes, so malformed sequences inside it are replaced only
    // now.
    return sanitizedUtf8(text.substr(first, last - first));
}

// Empty text counts as blank as well.
bool isBlank(std::string_view text) { return trimmedWhitespaceAndNewlines(text).empty(); }

bool caseInsensitivelyEqual(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        // ASCII case pairs are one byte each, so different lengths settle the answer. This does
        // not hold for the path below, where folding can lengthen text.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    }
    icu::UnicodeString left = toUnicode(nfc(a));
    icu::UnicodeString right = toUnicode(nfc(b));
    // Full folding turns 'ß' into "ss", so "Straße" equals "STRASSE". Accents still count: 'e' and
    // 'é' differ.
    left.foldCase(U_FOLD_CASE_DEFAULT);
    right.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can leave text that is no longer normalized, so both sides are composed again before
    // their bytes are compared.
    return nfc(toUtf8(left)) == nfc(toUtf8(right));
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    // One collator per thread: collators are not safe to share for comparing.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale's collation orders by code point; users there still expect dictionary order.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()).starts_with("en_US_POSIX") || std::string_view(locale.getLanguage()).empty())
            locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> created(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !created) throw std::runtime_error("ICU collator unavailable");
        // Accents decide the order but case does not, so "a" and "A" compare as 0; a result of 0
        // does not mean identical text. The collator is kept for the life of the thread, so a
        // later change of the default locale does not reach it.
        created->setStrength(icu::Collator::SECONDARY);
        return created;
    }();
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
    // Falls back to byte order, which is case-sensitive but still consistent.
    if (U_FAILURE(status)) return a < b ? -1 : (b < a ? 1 : 0);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = toUnicode(text);
    // Follows the user's locale, so 'I' becomes a dotless i under Turkish.
    unicode.toLower(icu::Locale::getDefault());
    return toUtf8(unicode);
}

// Removes differences of width, case and non-spacing marks, in that order, then recomposes what is
// left: "É" folds to "é", decomposes to 'e' and U+0301, and ends as "e". The result depends on the
// default locale through the Turkic handling of the letter i, so results made under different
// locales may not match.
std::string folded(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // ASCII has no diacritics or width variants, and its folding is plain lower-casing in every locale
        // but the Turkic ones, whose capital I folds to a dotless i.
        const std::string_view language = icu::Locale::getDefault().getLanguage();
        if (language != "tr" && language != "az") {
            std::string out(text);
            for (char& c : out)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return out;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    // Used to look up single characters, not to normalize the text, which would also split
    // ligatures and other compatibility forms.
    const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status) || !compatibility) throw std::runtime_error("ICU normalizer unavailable");

    // Width: full-width and half-width forms become their ordinary forms, nothing else is decomposed.
    // Every wide or narrow decomposition lies in U+3000 or the half-width and full-width forms block.
    const auto hasWidthForm = [](UChar32 codePoint) { return codePoint == 0x3000 || (codePoint >= 0xFF00 && codePoint <= 0xFFEF); };
    icu::UnicodeString widthFolded = toUnicode(text);
    bool widthVariants = false;
    // Both ranges lie below U+10000 and outside the surrogates, so testing UTF-16 units cannot
    // mistake half of a pair for a width form.
    for (std::int32_t i = 0; i < widthFolded.length() && !widthVariants; ++i) widthVariants = hasWidthForm(widthFolded[i]);
    if (widthVariants) {
        const icu::UnicodeString source = widthFolded;
        widthFolded.remove();
        for (std::int32_t i = 0; i < source.length();) {
            const UChar32 codePoint = source.char32At(i);
            i += U16_LENGTH(codePoint);
            // The type tells width variants from other compatibility characters: U+FF21 is wide
            // and becomes 'A', and U+3000 becomes an ordinary space. A character that fails the
            // test is copied unchanged.
            const auto type = u_getIntPropertyValue(codePoint, UCHAR_DECOMPOSITION_TYPE);
            icu::UnicodeString mapping;
            if (hasWidthForm(codePoint) && (type == U_DT_WIDE || type == U_DT_NARROW) &&
                compatibility->getDecomposition(codePoint, mapping))
                widthFolded += mapping;
            else
                widthFolded.append(codePoint);
        }
    }
    // The iota subscript is a diacritic, but case folding would turn it into a letter ('ᾳ' into "αι"):
    // it goes before the case does.
    dropIotaSubscripts(widthFolded);
    // Case before diacritics, so the Turkic capital dotted I folds to a plain i rather than losing its dot.
    const std::string_view language = icu::Locale::getDefault().getLanguage();
    // The Turkic option folds 'I' to a dotless i and U+0130 to a plain i. The default folds 'I' to
    // 'i' and U+0130 to 'i' plus U+0307, a mark that is stripped below.
    widthFolded.foldCase(language == "tr" || language == "az" ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    // Diacritics: decompose and drop the non-spacing marks.
    const icu::UnicodeString decomposed = normalizer(false).normalize(widthFolded, status);
    // This fallback only lower-cases, so diacritics remain in the result.
    if (U_FAILURE(status)) return lowercased(sanitizedUtf8(text));
    icu::UnicodeString stripped;
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 codePoint = decomposed.char32At(i);
        i += U16_LENGTH(codePoint);
        // Spacing marks and letters are kept. Half-width U+FF76 U+FF9E became U+30AB U+3099 above,
        // and U+30AC decomposes to the same pair, so both end as U+30AB.
        if (u_charType(codePoint) != U_NON_SPACING_MARK) stripped.append(codePoint);
    }
    // Case folding maps Cherokee to its capitals, so lower-casing is still needed after it; the
    // root locale keeps language rules out of this step.
    stripped.toLower(icu::Locale::getRoot());
    // Decomposing also split Hangul syllables into letters, which this joins again.
    const icu::UnicodeString composed = normalizer(true).normalize(stripped, status);
    if (U_FAILURE(status)) return toUtf8(stripped);
    return toUtf8(composed);
}

std::string transliterateHanToLatin(std::string_view text) {
    // One transliterator per thread: a transliterator must not be used from two threads at once.
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(
            icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        // The null pointer is remembered for the life of the thread, so creation is not tried
        // again and each later call returns its text untransliterated.
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    if (!transliterator) return sanitizedUtf8(text);
    icu::UnicodeString unicode = toUnicode(text);
    // Works in place on the whole text. Chinese characters become pinyin with tone marks, as "中"
    // becomes "zhōng".
    transliterator->transliterate(unicode);
    return toUtf8(unicode);
}

std::string printableAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c < 0x20 || c > 0x7e) c = '?';
    return result;
}

}  // namespace vindrel::text
