/*
 * Checks dates stored as seconds since 1970: their ISO 8601 text, their two JSON encodings and
 * their ordering. Numbers keep the exact value, while ISO text keeps whole seconds only, so the
 * encoding chosen decides whether fractions survive.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Json.hpp"

using namespace vindrel;

// Fractions are floored, not cut off towards zero: -0.5 belongs to the last second of 1969,
// whereas truncation would give 1970-01-01T00:00:00Z.
TEST(DateTests, IsoTextFloorsFractionsAndReadsOnlyItsOwnShape) {
    EXPECT_EQ(Date{1700000030.999}.iso8601(), "2023-11-14T22:13:50Z");
    EXPECT_EQ(Date{0}.iso8601(), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Date{-0.5}.iso8601(), "1969-12-31T23:59:59Z");

    EXPECT_EQ(Date::parseIso8601("2023-11-14T22:13:50Z"), Date{1700000030});
    // Some of these are valid ISO 8601, such as the fraction or the +00:00 offset, but differ from
    // the one shape that is written. Others name days that do not exist, like 29 February 2023.
    for (const char* rejected : {"2023-11-14T22:13:50.5Z", "2023-11-14T22:13:50+00:00", "2023-11-14T22:13:50z",
                                 "2023-02-29T00:00:00Z", "2023-11-14 22:13:50Z", "", "2023-13-01T00:00:00Z"}) {
        EXPECT_FALSE(Date::parseIso8601(rejected).has_value()) << rejected;
    }
    EXPECT_EQ(Date::parseIso8601("2024-02-29T00:00:00Z")->iso8601(), "2024-02-29T00:00:00Z");
}

TEST(DateTests, NumberCodingRoundTripsBitForBit) {
    for (double seconds : {0.1, 1700000000.123456789, -1.0e-300, 1.0 / 3.0, 5e15 + 0.5}) {
        const Date date{seconds};
        const std::string text = dumpJson(encodeJson(date));
        const Date read = decodeJson<Date>(parseJson(text));
        // Compares bytes because == would also accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&read.secondsSince1970, &date.secondsSince1970, sizeof(double)), 0) << text;
    }
}

// Reading must use the encoding that was used for writing; a number under ISO coding and a text
// under the default both throw.
TEST(DateTests, IsoCodingFollowsTheDocumentEncoding) {
    const JsonCoding iso{JsonDateEncoding::iso8601};
    EXPECT_EQ(encodeJson(Date{30.999}, iso), Json("1970-01-01T00:00:30Z"));
    EXPECT_EQ(decodeJson<Date>(Json("1970-01-01T00:00:30Z"), iso), Date{30});
    EXPECT_THROW(decodeJson<Date>(Json(30), iso), JsonDecodeError);
    EXPECT_THROW(decodeJson<Date>(Json("1970-01-01T00:00:30Z")), JsonDecodeError);
}

// NaN sorts after ordinary dates and is not less than itself. The built-in < is false whenever NaN
// is involved, which would break the ordering that sorting relies on.
TEST(DateTests, OrderingIsTotalWithNaN) {
    const Date nan{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_TRUE(Date{1} < nan);
    EXPECT_FALSE(nan < Date{1});
    EXPECT_FALSE(nan < nan);
    EXPECT_TRUE(Date::distantPast() < Date{0});
}
