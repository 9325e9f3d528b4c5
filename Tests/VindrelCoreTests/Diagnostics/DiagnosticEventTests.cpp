/*
 * Pins the text and JSON forms of the diagnostic enumerations and of a single event. One template
 * takes each enumeration's name table through text and JSON and back, while the event tests look
 * at optional keys, at unusual values that must still decode, and at the reason and path of
 * decoding errors. The failure cases each start from the same valid JSON and alter it in place, so
 * the reported fault comes from that alteration.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>

#include "VindrelCore/Diagnostics/DiagnosticEvent.hpp"
#include "VindrelCore/Diagnostics/DiagnosticInteraction.hpp"
#include "VindrelCore/Diagnostics/DiagnosticStopReason.hpp"

using namespace vindrel;

namespace {

// Only values listed in the table are visited, so expectedCount is what notices an entry added or
// lost; a caller's number has to change together with the table.
template <class E>
void expectRoundTripsAndRejectsWrongCase(std::size_t expectedCount) {
    const auto& table = EnumNames<E>::table;
    // A failed ASSERT returns from this helper alone, so the calling test still goes on to the
    // next enumeration.
    ASSERT_EQ(table.size(), expectedCount);
    for (const auto& [value, name] : table) {
        EXPECT_EQ(toString(value), name);
        EXPECT_EQ(parseEnum<E>(name), value) << name;
        std::string capitalised(name);
        // The check relies on names that start with a lower case letter; one that did not would
        // stay unchanged and parse. The cast is needed because toupper is undefined for negative
        // char values.
        capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
        EXPECT_FALSE(parseEnum<E>(capitalised).has_value()) << capitalised;
        EXPECT_EQ(decodeJson<E>(encodeJson(value)), value);
    }
    EXPECT_THROW(decodeJson<E>(Json("nonsense")), JsonDecodeError);
}

// When decoding succeeds, reason and path are left as the caller set them, so a case that wrongly
// decodes shows up as a mismatch in the comparison.
Json decodeFailure(const Json& json, std::string* reason, std::string* path) {
    try {
        decodeJson<DiagnosticEvent>(json);
    } catch (const JsonDecodeError& error) {
        *reason = error.reason();
        *path = error.path();
    }
    return json;
}

Json validEventJson() {
    return Json{{"sequence", 3}, {"elapsedMs", 12.5}, {"name", "rowsUpdated"},
                {"interactionID", "00000000-0000-0000-0000-000000000007"}, {"kind", "recent"},
                {"metrics", Json{{"rowCount", 4}}}};
}

}  // namespace

TEST(DiagnosticVocabularyTests, EveryEnumerationRoundTripsAndRejectsAWrongCaseName) {
    expectRoundTripsAndRejectsWrongCase<DiagnosticInteractionKind>(7);
    expectRoundTripsAndRejectsWrongCase<DiagnosticEventName>(34);
    expectRoundTripsAndRejectsWrongCase<DiagnosticOutcome>(5);
    expectRoundTripsAndRejectsWrongCase<DiagnosticMetric>(41);
    expectRoundTripsAndRejectsWrongCase<DiagnosticStopReason>(5);
    EXPECT_EQ(allDiagnosticMetrics.front(), DiagnosticMetric::eventAgeMs);
    EXPECT_EQ(allDiagnosticMetrics.back(), DiagnosticMetric::feedbackSurface);
    EXPECT_EQ(toString(DiagnosticEventName::sidebarClick), "sidebarClick");
    // Fixes the number as well as the name, so an enumerator inserted earlier that shifts this one
    // fails here.
    EXPECT_EQ(static_cast<int>(DiagnosticEventName::issueMarked), 20);
}

TEST(DiagnosticVocabularyTests, InteractionsCompareAndHashAllThreeFields) {
    const DiagnosticInteraction a{Uuid::fromInteger(1), Uuid::fromInteger(2), DiagnosticInteractionKind::sidebar};
    DiagnosticInteraction b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DiagnosticInteraction>{}(a), std::hash<DiagnosticInteraction>{}(b));
    // Both IDs still match, so the inequality has to come from the kind alone.
    b.kind = DiagnosticInteractionKind::activation;
    EXPECT_NE(a, b);
}

TEST(DiagnosticEventTests, EncodesOptionalKeysOnlyWhenPresentAndRoundTrips) {
    const DiagnosticEvent issue{5, 250, DiagnosticEventName::issueMarked, std::nullopt, std::nullopt, std::nullopt, {}};
    const Json json = issue.toJson({});
    // Absent optionals leave out their key instead of writing null, whereas metrics is written
    // even when empty. Keys come out in alphabetical order, and a whole elapsed time keeps its
    // ".0".
    EXPECT_EQ(dumpJson(json), R"({"elapsedMs":250.0,"metrics":{},"name":"issueMarked","sequence":5})");

    const DiagnosticEvent finished{7,
                                   1.5,
                                   DiagnosticEventName::interactionFinished,
                                   Uuid::fromInteger(9),
                                   DiagnosticInteractionKind::windowServerQuery,
                                   DiagnosticOutcome::cancelled,
                                   {{DiagnosticMetric::queryKind, 2}, {DiagnosticMetric::durationMs, 0.25}}};
    EXPECT_EQ(decodeJson<DiagnosticEvent>(finished.toJson({})), finished);
    EXPECT_EQ(decodeJson<DiagnosticEvent>(issue.toJson({})), issue);
}

TEST(DiagnosticEventTests, DecodingAcceptsNullsReservedNamesNegativeZeroAndLargeValues) {
    Json json = validEventJson();
    // A null counts as an absent key for the three optional fields.
    json["interactionID"] = nullptr;
    json["kind"] = nullptr;
    json["outcome"] = nullptr;
    // A recording refuses this name in record(), but a stored event may carry it.
    json["name"] = "interactionStarted";
    // Negative zero is not below zero, and 1e20 decodes although a recording refuses metric values
    // above 1e15.
    json["metrics"] = Json{{"rowCount", -0.0}, {"durationMs", 1e20}};
    json["elapsedMs"] = 0;
    const auto event = decodeJson<DiagnosticEvent>(json);
    EXPECT_FALSE(event.interactionID || event.kind || event.outcome);
    EXPECT_EQ(event.name, DiagnosticEventName::interactionStarted);
    EXPECT_EQ(event.metrics.value(DiagnosticMetric::durationMs), 1e20);
}

TEST(DiagnosticEventTests, DecodingFailuresCarryTheirFixedMessagesInOrder) {
    struct Case {
        const char* label;
        std::function<void(Json&)> change;
        std::string reason;
        std::string path;
    };
    // Metrics are judged before sequence and time. A bad sequence shares the message and the path
    // of a bad time, so its path reads elapsedMs too.
    const std::vector<Case> cases = {
        {"negative metric", [](Json& j) { j["metrics"]["rowCount"] = -1; }, "Invalid diagnostic metric", "metrics"},
        {"unknown metric", [](Json& j) { j["metrics"] = Json{{"rowcount", 1}}; }, "Invalid diagnostic metric",
         "metrics"},
        {"negative sequence", [](Json& j) { j["sequence"] = -1; }, "Invalid event timestamp", "elapsedMs"},
        {"negative time", [](Json& j) { j["elapsedMs"] = -0.5; }, "Invalid event timestamp", "elapsedMs"},
        {"both faults report the metric first",
         [](Json& j) {
             j["elapsedMs"] = -0.5;
             j["metrics"]["rowCount"] = -1;
         },
         "Invalid diagnostic metric", "metrics"},
        {"missing metrics", [](Json& j) { j.erase("metrics"); }, "missing required key", "metrics"},
        {"unknown kind", [](Json& j) { j["kind"] = "Recent"; }, "unknown case name \"Recent\"", "kind"},
    };
    for (const auto& testCase : cases) {
        Json json = validEventJson();
        testCase.change(json);
        std::string reason, path;
        decodeFailure(json, &reason, &path);
        EXPECT_EQ(reason, testCase.reason) << testCase.label;
        EXPECT_EQ(path, testCase.path) << testCase.label;
    }
}
