/*
 * Pins down how a process instance identity is built, compared, hashed and stored as JSON, along
 * with the window key built on it and a UUID-based node identifier. Construction and decoding
 * follow different rules: the constructor settles on a launch date or an epoch and mints an epoch
 * when given neither, while decoding takes the stored fields as they are. Equality and hash are
 * checked together because window keys go into an unordered_set.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"

using namespace vindrel;

namespace {
// A quarter second has an exact binary form, so the JSON number can be compared with it without a
// tolerance.
const Date launch{1'700'000'000.25};
const Uuid epoch = Uuid::fromInteger(42);
}  // namespace

TEST(ProcessInstanceIDTests, ConstructorKeepsExactlyOneOfLaunchDateAndEpoch) {
    // With a launch date given, the epoch passed beside it is dropped; if it survived, one process
    // seen with and without an epoch would compare as two instances.
    const ProcessInstanceID withBoth("com.example.App", 7, launch, epoch);
    EXPECT_EQ(withBoth.observationEpoch, std::nullopt);
    EXPECT_EQ(withBoth, ProcessInstanceID("com.example.App", 7, launch));
    EXPECT_EQ(std::hash<ProcessInstanceID>{}(withBoth), std::hash<ProcessInstanceID>{}(ProcessInstanceID("com.example.App", 7, launch)));
    EXPECT_TRUE(withBoth.isPersistable());

    // Equal arguments give different values here, so code that must recognise the same dateless
    // process has to keep the first value or pass the epoch in.
    const ProcessInstanceID first("com.example.App", 7, std::nullopt);
    const ProcessInstanceID second("com.example.App", 7, std::nullopt);
    EXPECT_TRUE(first.observationEpoch.has_value());
    EXPECT_NE(first, second);  // minted epochs keep two observations of a dateless process apart
    EXPECT_FALSE(first.isPersistable());
    EXPECT_EQ(ProcessInstanceID("com.example.App", 7, std::nullopt, epoch),
              ProcessInstanceID("com.example.App", 7, std::nullopt, epoch));

    // A reused pid is a new instance, however close the launch dates.
    EXPECT_NE(ProcessInstanceID("com.example.App", 7, launch),
              ProcessInstanceID("com.example.App", 7, launch.addingTimeInterval(1e-6)));
}

TEST(ProcessInstanceIDTests, EqualityAndHashingAgreeAcrossFields) {
    const ProcessInstanceID base("caf\xC3\xA9", 7, launch);
    // The first variant spells the last letter as e plus a combining accent (65 CC 81) where base
    // has the single scalar C3 A9, so equality has to follow canonical equivalence, not bytes. The
    // expected results below are read by the same index, so a new variant needs an entry there
    // too.
    const std::vector<std::pair<std::string, ProcessInstanceID>> variants{
        {"decomposed bundle identifier", ProcessInstanceID("cafe\xCC\x81", 7, launch)},
        {"other pid", ProcessInstanceID("caf\xC3\xA9", 8, launch)},
        {"other bundle", ProcessInstanceID("cafe", 7, launch)},
        {"epoch instead of date", ProcessInstanceID("caf\xC3\xA9", 7, std::nullopt, epoch)},
    };
    const std::vector<bool> expectedEqual{true, false, false, false};
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const auto& [name, other] = variants[i];
        EXPECT_EQ(base == other, expectedEqual[i]) << name;
        if (expectedEqual[i]) {
            EXPECT_EQ(std::hash<ProcessInstanceID>{}(base), std::hash<ProcessInstanceID>{}(other)) << name;
        }
    }

    // Keys with the same window number under two instances are two windows.
    const NativeWindowKey a{base, 12};
    const NativeWindowKey b{ProcessInstanceID("caf\xC3\xA9", 7, launch.addingTimeInterval(1)), 12};
    const NativeWindowKey sameAsA{ProcessInstanceID("cafe\xCC\x81", 7, launch), 12};
    EXPECT_NE(a, b);
    // The keys a and sameAsA collapse into one entry only if both hash and equality agree, which
    // leaves 2 of the 3.
    std::unordered_set<NativeWindowKey> keys{a, b, sameAsA};
    EXPECT_EQ(keys.size(), 2u);
}

TEST(ProcessInstanceIDTests, JsonOmitsAbsentFieldsAndReadsFieldsAsStored) {
    const ProcessInstanceID dated("com.example.App", 7, launch);
    const Json datedJson = encodeJson(dated);
    EXPECT_EQ(datedJson, (Json{{"bundleIdentifier", "com.example.App"}, {"processIdentifier", 7}, {"launchedAt", 1'700'000'000.25}}));
    EXPECT_EQ(decodeJson<ProcessInstanceID>(datedJson), dated);

    const ProcessInstanceID undated("com.example.App", 7, std::nullopt, Uuid::fromInteger(0xABC));
    const Json undatedJson = encodeJson(undated);
    EXPECT_FALSE(undatedJson.contains("launchedAt"));
    EXPECT_EQ(undatedJson["observationEpoch"], "00000000-0000-0000-0000-000000000ABC");
    // Identifiers are written in upper case but read in either case, so a document edited to lower
    // case still gives an equal value.
    Json lowerCase = undatedJson;
    lowerCase["observationEpoch"] = "00000000-0000-0000-0000-000000000abc";
    EXPECT_EQ(decodeJson<ProcessInstanceID>(lowerCase), undated);

    // Neither field: nothing is minted, and two such reads are equal.
    const Json bare{{"bundleIdentifier", "b"}, {"processIdentifier", 1}, {"launchedAt", nullptr}};
    const auto read = decodeJson<ProcessInstanceID>(bare);
    EXPECT_EQ(read.launchedAt, std::nullopt);
    EXPECT_EQ(read.observationEpoch, std::nullopt);
    EXPECT_FALSE(read.isPersistable());
    EXPECT_EQ(read, decodeJson<ProcessInstanceID>(bare));

    // Both fields stored: both kept.
    Json both = datedJson;
    both["observationEpoch"] = epoch.uuidString();
    EXPECT_EQ(decodeJson<ProcessInstanceID>(both).observationEpoch, epoch);

    // The window number is signed, and a negative one must survive the round trip.
    const NativeWindowKey key{dated, -5};
    EXPECT_EQ(decodeJson<NativeWindowKey>(encodeJson(key)), key);
    const WindowNodeID node{Uuid::fromInteger(9)};
    EXPECT_EQ(encodeJson(node), (Json{{"rawValue", "00000000-0000-0000-0000-000000000009"}}));
    EXPECT_EQ(decodeJson<WindowNodeID>(encodeJson(node)), node);
}
