/*
 * Pins how ranges of location and length intersect, and that their JSON form is an array of two
 * numbers and nothing else.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Support/TextRange.hpp"

using namespace vindrel;

TEST(TextRangeTests, IntersectsAndRoundTripsAsAPair) {
    const TextRange five{0, 5};
    const TextRange three{0, 3};
    const TextRange two{0, 2};
    EXPECT_EQ(five.intersection({3, 4}), (TextRange{3, 2}));
    // Ranges that only touch share an empty range at the meeting point; a real gap gives nullopt.
    EXPECT_EQ(three.intersection({3, 2}), (TextRange{3, 0}));
    EXPECT_EQ(two.intersection({5, 1}), std::nullopt);

    EXPECT_EQ(dumpJson(encodeJson(TextRange{4, 2})), "[4,2]");
    EXPECT_EQ(decodeJson<TextRange>(parseJson("[4,2]")), (TextRange{4, 2}));
    EXPECT_THROW(decodeJson<TextRange>(parseJson("[4]")), JsonDecodeError);
    EXPECT_THROW(decodeJson<TextRange>(parseJson("{\"location\":4,\"length\":2}")), JsonDecodeError);
    EXPECT_THROW(decodeJson<TextRange>(parseJson("[4,\"2\"]")), JsonDecodeError);
}
