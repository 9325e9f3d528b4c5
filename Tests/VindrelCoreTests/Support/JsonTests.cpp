/*
 * Checks the mapping between C++ values and JSON. Sample and Outer show the pattern a type
 * follows: toJson chains set calls on a JsonEncoder and ends with take, and fromJson pulls fields
 * from a JsonDecoder that throws JsonDecodeError on a mismatch. Outer nests Samples in an array,
 * so error paths can be checked across an object, an index and a key. The remaining tests cover
 * parse limits, invalid UTF-8 and UUID text.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Support/Json.hpp"

using namespace vindrel;

namespace {

enum class Shade { light, dark };

struct Sample {
    std::int32_t count = 0;
    std::optional<std::uint64_t> serial;
    Shade shade = Shade::light;
    std::vector<std::string> tags;

    Json toJson(const JsonCoding& coding) const {
        // An empty optional adds no key at all, so serial disappears from the output instead of
        // being written as null.
        return JsonEncoder(coding).set("count", count).set("serial", serial).set("shade", shade).set("tags", tags).take();
    }
    static Sample fromJson(const JsonDecoder& decoder) {
        Sample sample;
        sample.count = decoder.required<std::int32_t>("count");
        sample.serial = decoder.optional<std::uint64_t>("serial");
        sample.shade = decoder.required<Shade>("shade");
        sample.tags = decoder.required<std::vector<std::string>>("tags");
        return sample;
    }
    // Memberwise equality lets the round-trip test compare whole values, so a field forgotten in
    // toJson or fromJson shows up once it holds something other than its default.
    bool operator==(const Sample&) const = default;
};

struct Outer {
    std::vector<Sample> items;
    Json toJson(const JsonCoding& coding) const { return JsonEncoder(coding).set("items", items).take(); }
    static Outer fromJson(const JsonDecoder& decoder) { return Outer{decoder.required<std::vector<Sample>>("items")}; }
};

}  // namespace

// Enum values travel as the names in this table, matched exactly: "Dark" with a capital is refused
// further down. A new Shade needs an entry here and a larger array size.
template <>
struct vindrel::EnumNames<Shade> {
    static constexpr std::array<std::pair<Shade, std::string_view>, 2> table{
        {{Shade::light, "light"}, {Shade::dark, "dark"}}};
};

TEST(JsonTests, AbsentValuesAreOmittedAndNullReadsAsAbsent) {
    const Sample sample{3, std::nullopt, Shade::dark, {"a"}};
    const Json json = encodeJson(sample);
    EXPECT_FALSE(json.contains("serial"));
    EXPECT_EQ(decodeJson<Sample>(json), sample);
    Json withNull = json;
    withNull["serial"] = nullptr;
    EXPECT_EQ(decodeJson<Sample>(withNull).serial, std::nullopt);
    // The fraction decides, not the JSON number type: 7.0 is accepted here, while 1.5 is refused
    // in the failure cases below.
    withNull["serial"] = 7.0;  // an integral double reads as an integer
    EXPECT_EQ(decodeJson<Sample>(withNull).serial, 7u);
}

TEST(JsonTests, DecodeFailuresNameTheKeyPath) {
    const Json good = parseJson(R"({"items":[{"count":1,"shade":"light","tags":[]},{"count":2,"shade":"dark","tags":["x"]}]})");
    EXPECT_NO_THROW(decodeJson<Outer>(good));

    struct Case {
        const char* name;
        const char* key;
        std::optional<Json> value;  // absent: the key is removed
        const char* path;
    };
    // Each case damages one field of the second item, so the path must contain index 1. 2147483648
    // is one more than the largest 32-bit signed value.
    const std::vector<Case> cases{
        {"missing key", "count", std::nullopt, "items[1].count"},
        {"null required", "count", Json(nullptr), "items[1].count"},
        {"fraction for an integer", "count", Json(1.5), "items[1].count"},
        {"out of 32-bit range", "count", Json(2147483648LL), "items[1].count"},
        {"Boolean for a number", "count", Json(true), "items[1].count"},
        {"negative unsigned", "serial", Json(-1), "items[1].serial"},
        {"unknown case name", "shade", Json("Dark"), "items[1].shade"},
        {"non-string element", "tags", Json::array({1}), "items[1].tags[0]"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one damaged field from hiding the next.
        Json bad = good;
        if (c.value)
            bad["items"][1][c.key] = *c.value;
        else
            bad["items"][1].erase(c.key);
        try {
            // Only JsonDecodeError is caught; another exception type would escape and fail the
            // test.
            decodeJson<Outer>(bad);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const JsonDecodeError& error) {
            EXPECT_EQ(error.path(), c.path) << c.name;
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << c.name;
        }
    }
}

TEST(JsonTests, HostileDocumentsAreRefusedAndInvalidTextIsReplacedOnWrite) {
    EXPECT_THROW(parseJson(std::string(200, '[') + std::string(200, ']')), JsonDecodeError);
    EXPECT_THROW(parseJson("{\"a\": 1", {}), JsonDecodeError);
    // The text is seven bytes long against a limit of four; its nesting of one is well within ten.
    EXPECT_THROW(parseJson("[1,2,3]", JsonParseLimits{4, 10}), JsonDecodeError);
    // The depth limit is inclusive: three nested arrays pass with a limit of three, and a fourth
    // is refused.
    EXPECT_NO_THROW(parseJson("[[[1]]]", JsonParseLimits{100, 3}));
    EXPECT_THROW(parseJson("[[[[1]]]]", JsonParseLimits{100, 3}), JsonDecodeError);

    const Json hostile = std::string("bad \xff byte");
    // The lone 0xFF byte becomes U+FFFD, which is EF BF BD in UTF-8. The space after each escape
    // matters, since a "b" directly behind it would be read as another hex digit.
    EXPECT_EQ(dumpJson(hostile), "\"bad \xEF\xBF\xBD byte\"");
}

TEST(JsonTests, UuidIsWrittenUpperCaseAndReadInEitherCase) {
    const Uuid uuid = Uuid::fromInteger(0xABCDEF);
    EXPECT_EQ(encodeJson(uuid), Json("00000000-0000-0000-0000-000000ABCDEF"));
    EXPECT_EQ(decodeJson<Uuid>(Json("00000000-0000-0000-0000-000000abcdef")), uuid);
    EXPECT_THROW(decodeJson<Uuid>(Json("not-a-uuid")), JsonDecodeError);
}
