#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text helpers backed by ICU. All text is UTF-8; invalid bytes read as U+FFFD.
namespace vindrel::text {

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string sanitizedUtf8(std::string_view text);
bool isValidUtf8(std::string_view text);

std::u16string toUtf16(std::string_view text);
std::string fromUtf16(std::u16string_view text);
std::u32string toCodePoints(std::string_view text);
std::string fromCodePoints(std::u32string_view text);

// User-perceived characters (extended grapheme clusters).
std::vector<std::string> graphemeClusters(std::string_view text);
// The same clusters as views into `text`, without copying (invalid bytes stay as they are).
std::vector<std::string_view> graphemeClusterViews(std::string_view text);
std::size_t graphemeCount(std::string_view text);
std::size_t utf16Length(std::string_view text);
// UTF-16 offset of a byte offset that lies on a code-point boundary.
std::size_t utf16OffsetOfByte(std::string_view text, std::size_t byteOffset);

std::string nfc(std::string_view text);
std::string nfd(std::string_view text);
// Canonical equivalence: "e" + U+0301 equals "é". Every comparison the product makes by
// canonical equivalence goes through this one helper (it compares NFC forms).
bool canonicallyEqual(std::string_view a, std::string_view b);
// A hash that agrees with canonicallyEqual (it hashes the NFC form).
std::size_t canonicalHash(std::string_view text);

// Unicode White_Space plus the line and paragraph separators.
bool isWhitespaceOrNewline(char32_t codePoint);
std::string trimmedWhitespaceAndNewlines(std::string_view text);
bool isBlank(std::string_view text);

// Equal after full Unicode case folding (locale-independent) and canonical composition: "ORG.Example.App"
// equals "org.example.app". Accents still count.
bool caseInsensitivelyEqual(std::string_view a, std::string_view b);

// Case-insensitive comparison under the current locale's collation (negative, zero, positive).
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
// Full Unicode lower-casing under the current locale.
std::string lowercased(std::string_view text);

// Case-, diacritic- and width-insensitive folding under the current locale, then lower-casing: the one
// form in which titles, queries and patterns are compared ("Café" and "ＣＡＦＥ" both give "cafe").
// Nothing is trimmed or removed but diacritical marks; the result is NFC.
std::string folded(std::string_view text);

// For a log field naming something another program stated (such as a bundle identifier): printable
// ASCII is kept, every other byte becomes "?", so the line cannot be split or disguised.
std::string printableAscii(std::string_view text);

// Mandarin readings of Han characters in Latin letters with tone marks ("北京" gives "běi jīng").
std::string transliterateHanToLatin(std::string_view text);

}  // namespace vindrel::text
