/*
 * Checks the JSON form of the window engine status and of the snapshot that contains it. A status
 * is an object whose one recognised key names the case, and the unavailable case holds its reason
 * under "_0". Reading is strict about that shape and about the snapshot's required keys, yet
 * lenient about absent lists. Failures surface as JsonDecodeError, whose reason and path are
 * compared where the test depends on them.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"

using namespace vindrel;

namespace {
using Reason = WindowEngineUnavailableReason;
}

TEST(WindowIndexSnapshotTests, EngineStatusRoundTripsEveryCaseAndReason) {
    std::vector<WindowEngineStatus> statuses{WindowEngineStatus::starting(), WindowEngineStatus::ready()};
    // Walking the name table means a reason added there is tested without a change here. Each name
    // is also parsed back, so two reasons sharing one name would fail.
    for (const auto& [reason, name] : EnumNames<Reason>::table) {
        statuses.push_back(WindowEngineStatus::unavailable(reason));
        EXPECT_EQ(parseEnum<Reason>(name), reason);
    }
    for (const auto& status : statuses) {
        EXPECT_EQ(decodeJson<WindowEngineStatus>(encodeJson(status)), status);
        EXPECT_EQ(status.isReady(), status == WindowEngineStatus::ready());
    }
    EXPECT_EQ(encodeJson(WindowEngineStatus::starting()), Json::parse(R"({"starting":{}})"));
    EXPECT_EQ(encodeJson(WindowEngineStatus::unavailable(Reason::queryFailed)), Json::parse(R"({"unavailable":{"_0":"queryFailed"}})"));
    EXPECT_NE(WindowEngineStatus::unavailable(Reason::queryFailed), WindowEngineStatus::unavailable(Reason::inventoryFailed));
    // Names are matched with their exact case, so a capital first letter makes the reason unknown
    // instead of being folded.
    EXPECT_EQ(parseEnum<Reason>("QueryFailed"), std::nullopt);
}

TEST(WindowIndexSnapshotTests, EngineStatusReadingRules) {
    struct Case {
        const char* json;
        std::optional<WindowEngineStatus> expected;  // absent: the read fails
        // Null means that the type of the exception is checked but not its text.
        const char* reason = nullptr;
    };
    // The count covers recognised keys only. {"ready":{},"other":1} has one and is read,
    // {"Ready":{}} has none and fails with this text, and so does {"ready":{},"starting":{}} with
    // two.
    const char* const wrongCount = "Invalid number of keys found, expected one.";
    const std::vector<Case> cases{
        {R"({"ready":{},"other":1})", WindowEngineStatus::ready()},
        {R"({"starting":{"anything":[1]}})", WindowEngineStatus::starting()},
        {R"({"unavailable":{"_0":"queryFailed"}})", WindowEngineStatus::unavailable(Reason::queryFailed)},
        {R"({})", std::nullopt, wrongCount},
        {R"({"ready":{},"starting":{}})", std::nullopt, wrongCount},
        {R"({"Ready":{}})", std::nullopt, wrongCount},
        {R"({"starting":true})", std::nullopt},
        {R"({"unavailable":{"_0":"QueryFailed"}})", std::nullopt},
        {R"({"unavailable":{}})", std::nullopt},
        {R"("ready")", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json json = Json::parse(c.json);
        if (c.expected) {
            EXPECT_EQ(decodeJson<WindowEngineStatus>(json), *c.expected) << c.json;
            continue;
        }
        // A plain EXPECT_THROW would lose the exception, and its reason has to be compared; a read
        // that succeeds reaches ADD_FAILURE instead.
        try {
            decodeJson<WindowEngineStatus>(json);
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const JsonDecodeError& error) {
            if (c.reason) {
                EXPECT_EQ(error.reason(), c.reason) << c.json;
            }
        }
    }
    // The failure names where the status sits in the document.
    try {
        decodeJson<WindowIndexSnapshot>(Json::parse(R"({"generatedAt":1,"accessibilityTrusted":true,"windowEngineStatus":{},"windows":[]})"));
        ADD_FAILURE() << "empty status accepted";
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.path(), "windowEngineStatus");
        EXPECT_EQ(error.reason(), wrongCount);
    }
}

TEST(WindowIndexSnapshotTests, SnapshotRoundTripsAndReadsLeniently) {
    WindowItem window;
    window.identity.bundleIdentifier = "com.example.App";
    window.applicationName = "App";
    window.title = "Main";
    // Each list has at least one entry and the unavailable status carries a reason, so a field
    // forgotten by the writer or the reader makes the comparison fail. The two spaces cover a
    // present and an absent desktop number.
    const WindowIndexSnapshot snapshot{Date{1'700'000'000.5},
                                       true,
                                       WindowEngineStatus::unavailable(Reason::eventProbeFailed),
                                       {DisplayInfo{1, WindowFrame{0, 0, 1920, 1080}, true}},
                                       {7, 3},
                                       {SpaceInfo{3, SpaceInfo::Kind::desktop, 1}, SpaceInfo{7, SpaceInfo::Kind::fullScreen, std::nullopt}},
                                       {ApplicationRecord{"com.example.App", 5, "App", false, true, Date{1}}},
                                       {window}};
    const Json json = encodeJson(snapshot);
    // The document passes through text and back, so number formatting and parsing are tested along
    // with the field mapping.
    EXPECT_EQ(decodeJson<WindowIndexSnapshot>(parseJson(dumpJson(json, true))), snapshot);
    // Empty lists are written as empty arrays, so a consumer of the written form finds these keys
    // even in a default snapshot.
    const Json empty = encodeJson(WindowIndexSnapshot{});
    for (const char* key : {"displays", "currentSpaceIDs", "spaces", "applications", "windows"})
        EXPECT_EQ(empty[key], Json::array()) << key;

    // Missing lists and a null one read as empty, and the space identifiers 7, 7, 3 become the set
    // {3, 7}.
    const auto minimal = decodeJson<WindowIndexSnapshot>(
        Json::parse(R"({"generatedAt":5,"accessibilityTrusted":false,"windows":[],"displays":null,"currentSpaceIDs":[7,7,3]})"));
    // A missing status reads as ready, whereas a status that is present but empty is an error, as
    // the previous test shows.
    EXPECT_EQ(minimal.windowEngineStatus, WindowEngineStatus::ready());
    EXPECT_TRUE(minimal.displays.empty());
    EXPECT_TRUE(minimal.spaces.empty());
    EXPECT_TRUE(minimal.applications.empty());
    EXPECT_EQ(minimal.currentSpaceIDs, (std::set<std::uint64_t>{3, 7}));

    // The first three documents each lack one required key: the date, the trust flag or the
    // windows. The others show that leniency ends at absence: an object in place of a list fails,
    // and so does -3 for an unsigned identifier.
    for (const char* bad : {R"({"accessibilityTrusted":false,"windows":[]})", R"({"generatedAt":5,"windows":[]})",
                            R"({"generatedAt":5,"accessibilityTrusted":false})",
                            R"({"generatedAt":5,"accessibilityTrusted":false,"windows":[],"spaces":{}})",
                            R"({"generatedAt":5,"accessibilityTrusted":false,"windows":[],"currentSpaceIDs":[-3]})"})
        EXPECT_THROW(decodeJson<WindowIndexSnapshot>(Json::parse(bad)), JsonDecodeError) << bad;
}
