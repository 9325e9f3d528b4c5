/*
 * Checks the text helpers on input where bytes, code points, UTF-16 units and visible characters
 * differ. The cases cover counting and splitting, Unicode normalization, comparison, folding,
 * trimming and the repair of invalid UTF-8. They are independent of each other, except that the
 * Turkic case changes the process-wide ICU locale and has to put it back.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "VindrelCore/Support/Text.hpp"

using namespace vindrel;

TEST(TextTests, CountsGraphemesAndUtf16Units) {
    const std::string flag = "\U0001F1EB\U0001F1F7";  // a regional-indicator pair: one flag
    EXPECT_EQ(text::graphemeCount(flag), 1u);
    // Both indicators lie above U+FFFF and take a surrogate pair each, so 2 + 2 = 4 units.
    EXPECT_EQ(text::utf16Length(flag), 4u);
    EXPECT_EQ(text::graphemeClusters("a" + flag + "e\u0301"), (std::vector<std::string>{"a", flag, "e\u0301"}));
    EXPECT_EQ(text::graphemeCount(""), 0u);
    const std::string mixed = "a" + flag + "e\u0301\r\n\xff";
    // CR LF counts as one cluster, and the invalid byte comes back as itself, not as a replacement
    // character.
    EXPECT_EQ(text::graphemeClusterViews(mixed),
              (std::vector<std::string_view>{"a", flag, "e\u0301", "\r\n", "\xff"}));
    EXPECT_TRUE(text::graphemeClusterViews("").empty());
    // The flag is 8 bytes, so byte 9 is where b starts: 1 unit for a and 4 for the flag make 5.
    EXPECT_EQ(text::utf16OffsetOfByte("a" + flag + "b", 1 + flag.size()), 5u);
}

TEST(TextTests, CanonicalEquivalenceHoldsForComposedAndDecomposedForms) {
    EXPECT_TRUE(text::canonicallyEqual("e\u0301", "\u00e9"));
    EXPECT_EQ(text::nfc("e\u0301"), "\u00e9");
    EXPECT_EQ(text::nfd("\u00e9"), "e\u0301");
    EXPECT_FALSE(text::canonicallyEqual("e", "\u00e9"));
}

TEST(TextTests, CaseInsensitiveEqualityFoldsCaseButKeepsAccents) {
    EXPECT_TRUE(text::caseInsensitivelyEqual("ORG.Example.App", "org.example.app"));
    EXPECT_FALSE(text::caseInsensitivelyEqual("org.example.app", "org.example.ap"));
    // Full case folding turns the sharp s into ss, so strings of different length can be equal.
    EXPECT_TRUE(text::caseInsensitivelyEqual("STRASSE", "stra\u00dfe"));
    // The two sides differ in case and in composition, so folding alone would not match them.
    EXPECT_TRUE(text::caseInsensitivelyEqual("\u00c9cole", "e\u0301cole"));
    EXPECT_FALSE(text::caseInsensitivelyEqual("ecole", "\u00e9cole"));
}

TEST(TextTests, TrimsUnicodeWhitespaceAndNewlines) {
    EXPECT_EQ(text::trimmedWhitespaceAndNewlines(" \t\n\u00a0Mail \u2028"), "Mail");
    EXPECT_EQ(text::trimmedWhitespaceAndNewlines("  a b  "), "a b");
    EXPECT_TRUE(text::isBlank(" \n\u3000"));
    EXPECT_FALSE(text::isBlank(" x "));
}

TEST(TextTests, InvalidUtf8IsReplacedNeverThrown) {
    const std::string hostile = "ab\xC3(\xFF";
    EXPECT_FALSE(text::isValidUtf8(hostile));
    // C3 opens a two-byte sequence but the parenthesis cannot continue it, so only C3 is replaced
    // and the parenthesis survives.
    EXPECT_EQ(text::sanitizedUtf8(hostile), "ab\uFFFD(\uFFFD");
    // Each invalid byte counts as one cluster: a, b, C3, the parenthesis and FF.
    EXPECT_EQ(text::graphemeCount(hostile), 5u);
    EXPECT_EQ(text::fromUtf16(text::toUtf16(hostile)), "ab\uFFFD(\uFFFD");
}

TEST(TextTests, TransliteratesHanToLatinAndComparesCaseInsensitively) {
    EXPECT_EQ(text::transliterateHanToLatin("北京"), "běi jīng");
    EXPECT_EQ(text::localizedCaseInsensitiveCompare("safari", "Safari"), 0);
    EXPECT_LT(text::localizedCaseInsensitiveCompare("alpha", "Zeta"), 0);
    EXPECT_EQ(text::lowercased("ÉCOLE"), "école");
}

TEST(TextTests, CanonicalHashAgreesWithCanonicalEquality) {
    const std::string composed = "caf\xC3\xA9";     // é as one code point
    const std::string decomposed = "cafe\xCC\x81";  // e + combining acute
    EXPECT_TRUE(text::canonicallyEqual(composed, decomposed));
    // Strings that compare equal must hash alike, or a hash table using this equality would miss
    // entries.
    EXPECT_EQ(text::canonicalHash(composed), text::canonicalHash(decomposed));
    EXPECT_FALSE(text::canonicallyEqual("cafe", "Cafe"));
    EXPECT_EQ(text::canonicalHash("cafe"), text::canonicalHash(std::string("cafe")));
}

TEST(TextTests, FoldsCaseDiacriticsAndWidthTogether) {
    struct Case {
        std::string input, expected;
    };
    const std::vector<Case> cases = {
        {"Caf\u00e9 Menu", "cafe menu"},
        {"CAF\u00c9", "cafe"},
        {"Cafe\u0301", "cafe"},                         // decomposed accent
        {"\uff21\uff22\uff23 \uff11", "abc 1"},          // full-width letters and digit
        {"\u00dcber Notes", "uber notes"},
        {"Stra\u00dfe", "strasse"},                      // full case folding
        {"\uff76\uff9e", "\u30ab"},                      // half-width katakana with its voicing mark
        {"\ud55c\uad6d\uc5b4", "\ud55c\uad6d\uc5b4"},    // Hangul syllables survive decomposition
        {"\U0001F1EB\U0001F1F7 Files", "\U0001F1EB\U0001F1F7 files"},
        {"  Mixed\tCASE  ", "  mixed\tcase  "},          // nothing is trimmed
        {"", ""},
    };
    for (const auto& c : cases) {
        // Names the input in a failure message, since all cases share one assertion.
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text::folded(c.input), c.expected);
    }
}

TEST(TextTests, FoldingFollowsTheTurkicDottedAndDotlessI) {
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(text::folded("ISTANBUL"), "\u0131stanbul");
    EXPECT_EQ(text::folded("\u0130stanbul"), "istanbul");
    icu::Locale::setDefault(previous, status);
    // The same input now folds differently, so folding follows the current default locale instead
    // of remembering an earlier one.
    EXPECT_EQ(text::folded("ISTANBUL"), "istanbul");
}

TEST(TextTests, PrintableAsciiKeepsOnlyWhatALogLineCanCarry) {
    EXPECT_EQ(text::printableAscii("org.example.App-2 ~x"), "org.example.App-2 ~x");
    // The literal is split because d is a hex digit and would otherwise join the \x7f escape.
    EXPECT_EQ(text::printableAscii("a\nb\tc\x7f" "d"), "a?b?c?d");
    // The accented letter is two bytes in UTF-8 and each byte becomes a question mark.
    EXPECT_EQ(text::printableAscii("caf\u00e9"), "caf??");
    // The explicit length keeps the embedded NUL, where a plain C string would end after a.
    EXPECT_EQ(text::printableAscii(std::string("a\0b", 3)), "a?b");
}
