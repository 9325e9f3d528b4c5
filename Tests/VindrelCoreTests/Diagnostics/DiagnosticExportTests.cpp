/*
 * Fixes the exported files byte for byte, along with the rules that clean up environment details.
 * A hand-built snapshot of one interaction and a constant environment go through
 * DiagnosticExport::files, which returns texts keyed by file name. The expected strings are exact,
 * so a change of key order, number format or schema version has to be made here as well. Further
 * tests cover an empty recording, a number JSON cannot hold, version texts and kernel releases.
 */
#include <gtest/gtest.h>

#include <limits>

#include "VindrelCore/Diagnostics/DiagnosticExport.hpp"

using namespace vindrel;
using Architecture = DiagnosticEnvironment::Architecture;

namespace {

// Parsed from lower case, while the expected files show the ID in upper case, so the letter case
// of written IDs is covered too.
const Uuid session = *Uuid::parse("0a1b2c3d-0000-4000-8000-000000000001");
const Uuid interaction = *Uuid::parse("00000000-0000-4000-8000-0000000000AA");

// Fields not set here keep their defaults, which the manifest then shows: no dropped events and
// limits of 60 seconds, 10000 events and 4194304 bytes.
DiagnosticRecordingSnapshot fixedSnapshot() {
    DiagnosticRecordingSnapshot snapshot;
    snapshot.sessionID = session;
    // The fraction is cut off in the manifest, not rounded: 30.75 seconds past the minute is
    // written as 08:15:30.
    snapshot.startedAt = Date{1740816930.75};
    snapshot.durationMs = 12500;
    snapshot.stopReason = DiagnosticStopReason::userStopped;
    snapshot.rejectedEvents = 1;
    const auto recent = DiagnosticInteractionKind::recent;
    // The input happened 12 ms before the start at 0 and the table draws at 30, so the summary has
    // to report 12 + 30 = 42 ms. The finish at 42.5 plays no part in that.
    snapshot.events = {
        {0, 0, DiagnosticEventName::interactionStarted, interaction, recent, std::nullopt,
         {{DiagnosticMetric::eventAgeMs, 12}}},
        {1, 30, DiagnosticEventName::tableWillDraw, interaction, recent, std::nullopt,
         {{DiagnosticMetric::rowCount, 5}, {DiagnosticMetric::configuredRowCount, 2}}},
        {2, 42.5, DiagnosticEventName::interactionFinished, interaction, recent, DiagnosticOutcome::completed, {}},
    };
    return snapshot;
}

const DiagnosticEnvironment environment("1.4.2", false, Architecture::x86_64, {14, 5, 0});

}  // namespace

TEST(DiagnosticExportTests, GoldenBytesOfTheThreeFiles) {
    const auto files = DiagnosticExport::files(fixedSnapshot(), environment);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("manifest.json"),
              R"({"droppedEvents":0,"durationMs":12500.0,"environment":{"appVersion":"1.4.2","architecture":"x86_64",)"
              R"("developmentBuild":false,"osMajor":14,"osMinor":5,"osPatch":0},"eventCount":3,)"
              R"("limits":{"durationSeconds":60.0,"maximumEventBytes":4194304,"maximumEvents":10000},)"
              R"("presentationEndpoint":"Qt table view paintEvent; not screen presentation","rejectedEvents":1,)"
              R"("schemaVersion":4,"sessionID":"0A1B2C3D-0000-4000-8000-000000000001",)"
              R"("startedAt":"2025-03-01T08:15:30Z","stopReason":"userStopped"})");

    const std::string& events = files.at("events.jsonl");
    const std::string secondLine =
        R"({"elapsedMs":30.0,"interactionID":"00000000-0000-4000-8000-0000000000AA","kind":"recent",)"
        R"("metrics":{"configuredRowCount":2.0,"rowCount":5.0},"name":"tableWillDraw","sequence":1})";
    // The newlines on both sides prove that the event fills a whole line and is not the first one.
    EXPECT_NE(events.find("\n" + secondLine + "\n"), std::string::npos);
    // Three events give three newlines, so the last line is terminated as well.
    EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), 3);
    EXPECT_EQ(events.back(), '\n');

    EXPECT_EQ(files.at("summary.json"),
              R"({"incompleteCount":0,"interactions":[{"inputToTableWillDrawMs":42.0,)"
              R"("interactionID":"00000000-0000-4000-8000-0000000000AA","kind":"recent","outcome":"completed",)"
              R"("rowCount":5.0}],"medianInputToTableWillDrawMs":42.0,"presentationSampleCount":1,"schemaVersion":4,)"
              R"("sessionID":"0A1B2C3D-0000-4000-8000-000000000001"})");

    // Deterministic: a second export is byte for byte the same.
    EXPECT_EQ(DiagnosticExport::files(fixedSnapshot(), environment), files);
}

TEST(DiagnosticExportTests, AnEmptyRecordingGivesAnEmptyEventFileAndNoMedian) {
    DiagnosticRecordingSnapshot snapshot = fixedSnapshot();
    snapshot.events.clear();
    const auto files = DiagnosticExport::files(snapshot, environment);
    // The file is still present without events, but holds no text at all, not even a newline.
    EXPECT_EQ(files.at("events.jsonl"), "");
    EXPECT_NE(files.at("manifest.json").find(R"("eventCount":0,)"), std::string::npos);
    // Without a sample the median key is left out instead of being written as null or zero.
    EXPECT_EQ(files.at("summary.json"),
              R"({"incompleteCount":0,"interactions":[],"presentationSampleCount":0,"schemaVersion":4,)"
              R"("sessionID":"0A1B2C3D-0000-4000-8000-000000000001"})");
}

TEST(DiagnosticExportTests, ANumberThatIsNotFiniteFailsTheExportInsteadOfWritingNull) {
    DiagnosticRecordingSnapshot snapshot = fixedSnapshot();
    snapshot.durationMs = std::numeric_limits<double>::infinity();
    EXPECT_THROW(DiagnosticExport::files(snapshot, environment), std::exception);
}

TEST(DiagnosticEnvironmentTests, VersionTextSanitiserKeepsOnlyShortAsciiVersionTexts) {
    const std::string sixtyFour(64, '7');
    // One character outside the accepted set, such as a space, bracket, underscore or non-ASCII
    // byte, turns the whole text into "unknown"; nothing is trimmed. The longest accepted text has
    // 64 characters, so 65 fail.
    const std::pair<std::string, std::string> cases[] = {
        {"1.4.2", "1.4.2"},
        {"2.0-rc1", "2.0-rc1"},
        {"1.0+build.7", "1.0+build.7"},
        {sixtyFour, sixtyFour},
        {sixtyFour + "7", "unknown"},
        {"", "unknown"},
        {"1.0 beta", "unknown"},
        {"1.0(3)", "unknown"},
        {"1_0", "unknown"},
        {"1.0-\xC3\xA9", "unknown"},  // "é"
    };
    for (const auto& [given, kept] : cases)
        EXPECT_EQ(DiagnosticEnvironment(given, true, Architecture::arm64, {}).appVersion, kept) << given;

    // Each negative part becomes 0 by itself, and the 5 between them is kept.
    const DiagnosticEnvironment negative("1", false, Architecture::unknown, {-1, 5, -7});
    EXPECT_EQ(negative.osMajor, 0);
    EXPECT_EQ(negative.osMinor, 5);
    EXPECT_EQ(negative.osPatch, 0);
}

TEST(DiagnosticEnvironmentTests, KernelReleaseReadsAsMajorMinorPatch) {
    auto parsed = [](std::string_view release) {
        const auto version = DiagnosticEnvironment::parseKernelRelease(release);
        return std::vector<std::int64_t>{version.majorVersion, version.minorVersion, version.patchVersion};
    };
    // Up to three leading numbers are read: a suffix or a fourth number is ignored, and a missing
    // part becomes 0.
    EXPECT_EQ(parsed("6.1.0-18-amd64"), (std::vector<std::int64_t>{6, 1, 0}));
    EXPECT_EQ(parsed("5.15.153.1-microsoft-standard-WSL2"), (std::vector<std::int64_t>{5, 15, 153}));
    EXPECT_EQ(parsed("6.8"), (std::vector<std::int64_t>{6, 8, 0}));
    EXPECT_EQ(parsed("garbage"), (std::vector<std::int64_t>{0, 0, 0}));
    // A number too large for 64 bits is held at the maximum, and parsing still goes on to the
    // minor part.
    EXPECT_EQ(parsed("99999999999999999999999.1"),
              (std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max(), 1, 0}));

    // These values depend on the machine that runs the test, so only properties that hold
    // everywhere are checked.
    const auto current = DiagnosticEnvironment::current();
    EXPECT_EQ(current.architecture, DiagnosticEnvironment::buildArchitecture());
    EXPECT_NE(current.appVersion, "");
}
