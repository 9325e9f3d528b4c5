/*
 * Checks how the settings file is read, upgraded, saved and copied for recovery. A load judges the
 * format version first, then runs the migrator's steps, then decodes strictly; a separate tolerant
 * reading takes what it can from a file the strict one refuses. The kinds of failure are told
 * apart by exception: JsonDecodeError for content, AppSettingsSchemaError for a version or
 * upgrade, SettingsStoreError for a missing version or a folder that cannot be made, and
 * FileSystemError for access to the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <stdexcept>

#include "Support/FileInspection.hpp"
#include "Support/ScopedFileSizeLimit.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelCore/Persistence/SettingsStore.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"

using namespace vindrel;

namespace {

using test_support::contentOf;
using test_support::modeOf;
using test_support::writeText;

// Starts from the complete default document and replaces or adds a single key. The strict reading
// fails on a missing key, so the others must be there for a case to test only its own change.
std::string documentWith(const std::string& key, const Json& value) {
    Json document = AppSettings::defaults().toJson();
    document[key] = value;
    return document.dump();
}

struct SettingsStoreTests : ::testing::Test {
    test_support::TemporaryDirectory folder;
    SettingsStore store{ApplicationPaths(folder / "support")};
    std::filesystem::path config() const { return store.paths.configFile(); }
};

}  // namespace

TEST_F(SettingsStoreTests, WithoutAFileLoadGivesTheDefaultsAndCreatesNothing) {
    EXPECT_EQ(store.load(), AppSettings::defaults());
    EXPECT_FALSE(std::filesystem::exists(store.paths.baseDirectory));
    try {
        // Unlike load, neither the tolerant reading nor the backup falls back to the defaults:
        // without a file there is nothing to read or copy, and the caller is told so by a
        // not-found error.
        store.loadKnownPreferencesFromNewerSchema();
        ADD_FAILURE();
    } catch (const FileSystemError& error) {
        EXPECT_TRUE(error.isFileNotFound());
    }
    try {
        store.backupForRecovery();
        ADD_FAILURE();
    } catch (const FileSystemError& error) {
        EXPECT_TRUE(error.isFileNotFound());
    }
    EXPECT_FALSE(std::filesystem::exists(store.paths.baseDirectory));
}

TEST_F(SettingsStoreTests, LoadChecksTheFormatVersionBeforeAnythingElse) {
    enum class Outcome { decodingError, missingVersion, newer2, unsupported0, unsupportedMinus1, loads };
    struct Case {
        std::string bytes;
        Outcome outcome;
    };
    // An edge of 17 under version 2 still ends as a newer version, because the version is judged
    // before the fields. With its array left open the same text cannot be parsed, so the version
    // is never reached. A missing or null version has an error of its own, while a version given
    // as a string is a decoding error. The unknown key theme is ignored.
    const std::vector<Case> cases = {
        {"", Outcome::decodingError},
        {"not json", Outcome::decodingError},
        {"[1]", Outcome::decodingError},
        {"{}", Outcome::missingVersion},
        {R"({"schemaVersion": null, "onboardingCompleted": true})", Outcome::missingVersion},
        {documentWith("schemaVersion", nullptr), Outcome::missingVersion},
        {documentWith("schemaVersion", "1"), Outcome::decodingError},
        {R"({"schemaVersion": 2, "sidebarScreenEdge": 17, "garbage": [)", Outcome::decodingError},
        {R"({"schemaVersion": 2, "sidebarScreenEdge": 17})", Outcome::newer2},
        {documentWith("schemaVersion", 0), Outcome::unsupported0},
        {documentWith("schemaVersion", -1), Outcome::unsupportedMinus1},
        {documentWith("launchAtLoginEnabled", nullptr), Outcome::decodingError},
        {documentWith("theme", "dark"), Outcome::loads},
    };
    for (const auto& c : cases) {
        writeText(config(), c.bytes);
        SCOPED_TRACE(c.bytes);
        // Every way out of load is compared with the expected outcome, so a case fails when the
        // wrong type is thrown and also when nothing is thrown.
        try {
            const AppSettings loaded = store.load();
            EXPECT_EQ(c.outcome, Outcome::loads);
            EXPECT_EQ(loaded, AppSettings::defaults());
        } catch (const JsonDecodeError&) {
            EXPECT_EQ(c.outcome, Outcome::decodingError);
        } catch (const SettingsStoreError& error) {
            EXPECT_EQ(c.outcome, Outcome::missingVersion);
            EXPECT_EQ(error, SettingsStoreError::missingSchemaVersion());
            EXPECT_EQ(error.description(), "The settings file has no recognized format version.");
        } catch (const AppSettingsSchemaError& error) {
            // The error carries the version found in the file, so 0 and -1 are told apart although
            // both are unsupported.
            const AppSettingsSchemaError expected =
                c.outcome == Outcome::newer2         ? AppSettingsSchemaError::newerVersion(2)
                : c.outcome == Outcome::unsupported0 ? AppSettingsSchemaError::unsupportedVersion(0)
                                                     : AppSettingsSchemaError::unsupportedVersion(-1);
            EXPECT_EQ(error, expected) << error.description();
        }
    }
}

TEST_F(SettingsStoreTests, ANewerFileIsReadTolerantlyOnRequest) {
    writeText(config(), R"({"schemaVersion": 7, "sidebarScreenEdge": "left", "keyboardShortcutsEnabled": "no"})");
    EXPECT_THROW(store.load(), AppSettingsSchemaError);
    const AppSettings known = store.loadKnownPreferencesFromNewerSchema();
    // The edge is readable and is kept. The shortcut setting holds text where a boolean belongs,
    // and the onboarding key is not in the file; both still come back as true instead of failing
    // the reading.
    EXPECT_EQ(known.sidebarScreenEdge, SidebarScreenEdge::left);
    EXPECT_TRUE(known.keyboardShortcutsEnabled);
    EXPECT_TRUE(known.onboardingCompleted);
    // A version-1 file with a missing key fails the strict reading but not the tolerant one.
    Json missing = AppSettings::defaults().toJson();
    missing.erase("developerModeEnabled");
    writeText(config(), missing.dump());
    EXPECT_THROW(store.load(), JsonDecodeError);
    EXPECT_EQ(store.loadKnownPreferencesFromNewerSchema().developerModeEnabled, false);
}

TEST_F(SettingsStoreTests, AnUnreadablePathIsAReadErrorNeverACrash) {
    std::filesystem::create_directories(config());  // a folder named config.json
    EXPECT_THROW(store.load(), FileSystemError);
    EXPECT_THROW(store.loadKnownPreferencesFromNewerSchema(), FileSystemError);
    // The folder has to go before a file can be written under the same name.
    std::filesystem::remove(config());

    // One byte over the maximum is enough to be refused. The error type matters: blanks that
    // reached the parser would give a JsonDecodeError instead.
    writeText(config(), std::string(SettingsStore::maximumFileBytes + 1, ' '));
    EXPECT_THROW(store.load(), FileSystemError);
}

TEST_F(SettingsStoreTests, SaveWritesThePrivateSortedDocumentThatLoadsBack) {
    AppSettings settings = AppSettings::defaults();
    settings.ignoredBundleIdentifiers = {"org.example.Ignored"};
    settings.sidebarScreenEdge = SidebarScreenEdge::left;
    // The old file holds an unknown key, so that its absence after the save shows the document is
    // written anew and not merged with what was there.
    writeText(config(), documentWith("theme", "dark"));
    std::filesystem::permissions(store.paths.baseDirectory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    store.save(settings);
    EXPECT_EQ(store.load(), settings);
    EXPECT_EQ(modeOf(config()), 0600u);

    const std::string text = contentOf(config());
    EXPECT_EQ(text.find("theme"), std::string::npos);
    EXPECT_NE(text.find('\n'), std::string::npos);
    const Json document = parseJson(text);
    EXPECT_EQ(document.size(), 14u);
    std::vector<std::size_t> positions;
    // Each parsed key is looked up in the raw text. Growing positions mean that the text has its
    // keys in the same order as the parsed document.
    for (const auto& item : document.items()) positions.push_back(text.find("\"" + item.key() + "\""));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST_F(SettingsStoreTests, SaveCreatesAPrivateFolderOrFailsNamingIt) {
    // Neither a nor b exists yet, so the save has to create both levels, and both must be private,
    // not just the innermost one.
    SettingsStore nested{ApplicationPaths(folder / "a" / "b")};
    nested.save(AppSettings::defaults());
    EXPECT_EQ(modeOf(folder / "a"), 0700u);
    EXPECT_EQ(modeOf(folder / "a" / "b"), 0700u);

    // A folder left open to others is made private before the first write.
    ::chmod((folder / "a" / "b").c_str(), 0755);
    nested.save(AppSettings::defaults());
    EXPECT_EQ(modeOf(folder / "a" / "b"), 0700u);

    writeText(folder / "plain", "x");
    // The parent of the wanted folder is a plain file, so creating the folder fails. The error
    // names the folder that was wanted, not the file in its way, and that file keeps its content.
    SettingsStore blocked{ApplicationPaths(folder / "plain" / "support")};
    try {
        blocked.save(AppSettings::defaults());
        ADD_FAILURE();
    } catch (const SettingsStoreError& error) {
        const std::string path = (folder / "plain" / "support").string();
        EXPECT_EQ(error, SettingsStoreError::failedToCreateDirectory(path));
        EXPECT_EQ(error.description(), "Could not create the settings directory: " + path);
    }
    EXPECT_EQ(contentOf(folder / "plain"), "x");
}

TEST_F(SettingsStoreTests, AFailedWriteLeavesTheOldContentAndNoTemporaryFile) {
    writeText(config(), "old bytes");
    {
        // Sixteen bytes are too few for the default document, so the write fails on its size while
        // the folder itself is in order.
        test_support::ScopedFileSizeLimit limit(16);
        EXPECT_THROW(store.save(AppSettings::defaults()), FileSystemError);
    }
    EXPECT_EQ(contentOf(config()), "old bytes");
    // Only config.json may be left in the folder; a count of 2 would mean that the failed write
    // left a partial file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.paths.baseDirectory), {}), 1);
}

TEST_F(SettingsStoreTests, RecoveryCopiesArePrivateUniquelyNamedAndExact) {
    writeText(config(), "damaged {");
    ::chmod(config().c_str(), 0644);
    // The source is readable by others at this point, so mode 0600 on the copies shows that they
    // do not take over its mode. Two backups of the same bytes give two files, because each gets a
    // fresh name.
    const auto first = store.backupForRecovery();
    const auto second = store.backupForRecovery();
    const std::regex name("settings-recovery-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json");
    for (const auto& copy : {first, second}) {
        EXPECT_TRUE(std::regex_match(copy.filename().string(), name)) << copy;
        EXPECT_EQ(copy.parent_path(), store.paths.baseDirectory);
        EXPECT_EQ(contentOf(copy), "damaged {");
        EXPECT_EQ(modeOf(copy), 0600u);
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(contentOf(config()), "damaged {");
}

TEST(AppSettingsMigratorTests, StepsRunInOrderAndAGapIsAMissingMigration) {
    std::vector<std::int64_t> ran;
    // The target is version 3, and steps are keyed by the version they start from: step 1 leads
    // from 1 to 2 and step 2 from 2 to 3. With no steps yet, the upgrade has gaps to run into.
    AppSettingsMigrator migrator{1, 3, {}};
    migrator.steps[1] = [&](Json& document) {
        ran.push_back(1);
        document["stepOne"] = true;
    };
    try {
        migrator.migrate(R"({"schemaVersion": 1})", 1);
        ADD_FAILURE();
    } catch (const AppSettingsSchemaError& error) {
        EXPECT_EQ(error, AppSettingsSchemaError::missingMigration(2));
        EXPECT_EQ(error.description(), "The settings file format 2 has no upgrade path.");
    }
    // Step 1 has already run when the gap at 2 is met: the path is walked one step at a time, not
    // checked as a whole beforehand.
    EXPECT_EQ(ran, (std::vector<std::int64_t>{1}));

    migrator.steps[2] = [&](Json& document) {
        ran.push_back(2);
        // The migrator itself raises the version between steps. Step 1 never set it, yet step 2
        // already finds 2 here.
        EXPECT_EQ(document["schemaVersion"], 2);
    };
    const Json upgraded = parseJson(migrator.migrate(R"({"schemaVersion": 1})", 1));
    EXPECT_EQ(upgraded, Json::parse(R"({"schemaVersion": 3, "stepOne": true})"));

    EXPECT_THROW(migrator.migrate("[1]", 1), AppSettingsSchemaError);
    // At or above the target version the text is handed back without being parsed, so even bytes
    // that are not JSON come through unchanged.
    EXPECT_EQ(migrator.migrate("[1] not even json", 3), "[1] not even json");
    EXPECT_EQ(migrator.migrate("x", 4), "x");
    EXPECT_THROW(migrator.migrate("{}", 0), AppSettingsSchemaError);
    EXPECT_THROW(migrator.migrate("{", 1), JsonDecodeError);

    // An exception from a step reaches the caller with its own type, not wrapped in a schema
    // error.
    migrator.steps[1] = [](Json&) { throw std::runtime_error("step failed"); };
    EXPECT_THROW(migrator.migrate("{}", 1), std::runtime_error);
    // A step that turns the document into an array is refused with the same error type as a
    // document that was an array from the start.
    migrator.steps[1] = [](Json& document) { document = Json::array(); };
    EXPECT_THROW(migrator.migrate("{}", 1), AppSettingsSchemaError);
}

TEST_F(SettingsStoreTests, LoadRunsTheMigratorsStepsBeforeDecoding) {
    store.migrator = AppSettingsMigrator{1, 3, {}};
    store.migrator.steps[1] = [](Json& document) { document["sidebarScreenEdge"] = "left"; };
    writeText(config(), documentWith("schemaVersion", 1));
    try {
        store.load();
        ADD_FAILURE();
    } catch (const AppSettingsSchemaError& error) {
        EXPECT_EQ(error, AppSettingsSchemaError::missingMigration(2));
    }
    // A document upgraded past the settings' own version is refused by the strict reading.
    store.migrator.steps[2] = [](Json&) {};
    // The lambda turns the thrown error into a value that can be compared. If load did not throw,
    // it would return version 0, which differs from the expected 3, so the test fails in that case
    // too.
    EXPECT_EQ(AppSettingsSchemaError::unsupportedVersion(3), [&] {
        try {
            store.load();
        } catch (const AppSettingsSchemaError& error) {
            return error;
        }
        return AppSettingsSchemaError::unsupportedVersion(0);
    }());
    // The upgrade lives only in memory until the next save.
    EXPECT_EQ(parseJson(contentOf(config()))["schemaVersion"], 1);
}
