#include <gtest/gtest.h>

#include "VindrelCore/Support/Text.hpp"

using namespace vindrel;

TEST(TextTests, CountsGraphemesAndUtf16Units) {
    const std::string flag = "\U0001F1EB\U0001F1F7";  // a regional-indicator pair: one flag
    EXPECT_EQ(text::graphemeCount(flag), 1u);
    EXPECT_EQ(text::utf16Length(flag), 4u);
    EXPECT_EQ(text::graphemeClusters("a" + flag + "e\u0301"), (std::vector<std::string>{"a", flag, "e\u0301"}));
    EXPECT_EQ(text::graphemeCount(""), 0u);
    EXPECT_EQ(text::utf16OffsetOfByte("a" + flag + "b", 1 + flag.size()), 5u);
}

TEST(TextTests, CanonicalEquivalenceHoldsForComposedAndDecomposedForms) {
    EXPECT_TRUE(text::canonicallyEqual("e\u0301", "\u00e9"));
    EXPECT_EQ(text::nfc("e\u0301"), "\u00e9");
    EXPECT_EQ(text::nfd("\u00e9"), "e\u0301");
    EXPECT_FALSE(text::canonicallyEqual("e", "\u00e9"));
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
    EXPECT_EQ(text::sanitizedUtf8(hostile), "ab\uFFFD(\uFFFD");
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
    EXPECT_EQ(text::canonicalHash(composed), text::canonicalHash(decomposed));
    EXPECT_FALSE(text::canonicallyEqual("cafe", "Cafe"));
    EXPECT_EQ(text::canonicalHash("cafe"), text::canonicalHash(std::string("cafe")));
}
