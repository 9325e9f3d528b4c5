/*
 * Holds the character helpers to one shared idea of where characters begin and end, also in text
 * that is not valid UTF-8. Each offset of each sample is checked against the boundary list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"

using namespace vindrel;
namespace chars = vindrel::search_characters;

TEST(SearchCharactersTests, StrayBytesAreCharactersOfTheirOwnToEveryHelper) {
    const std::vector<std::string> texts = {
        "\xC0\x80", "x\x80y", "a\xE2\x82", "\xE2\x82\xAC", "ab\xFF\xFEz", "\xF0\x9F\x98", "\xED\xA0\x80x",
        "e\xCC\x81\x80", "caf\xC3\xA9", "\x80\x80\x80\x80",
    };
    for (const std::string& text : texts) {
        const std::vector<std::size_t> boundaries = chars::boundaries(text);
        for (std::size_t offset = 0; offset <= text.size(); ++offset) {
            const bool listed = std::find(boundaries.begin(), boundaries.end(), offset) != boundaries.end();
            EXPECT_EQ(chars::isBoundary(text, offset), listed) << testing::PrintToString(text) << " at " << offset;
        }
        // The list includes both ends of the text, so there is one boundary more than there are
        // characters: "x\x80y" has 0, 1, 2, 3 and counts 3, the euro sign has 0, 3 and counts 1.
        EXPECT_EQ(chars::count(text), boundaries.size() - 1) << testing::PrintToString(text);
    }
    EXPECT_TRUE(chars::hasPrefix("x\x80y", "x"));
    EXPECT_TRUE(chars::hasSuffix("x\x80y", "y"));
    EXPECT_EQ(chars::find("x\x80y", "\x80"), std::optional<std::size_t>(1));
    // Inside a well-formed scalar there is still no boundary.
    EXPECT_FALSE(chars::hasPrefix("\xE2\x82\xAC", "\xE2\x82"));
}
