/*
 * Tests the repository that keeps the live settings on top of a config file, using a temporary
 * folder and a private notification center. Tests go through launching, saving, reloading and
 * resetting, and check three things side by side: the live settings, what is on disk, and how many
 * notifications were posted. A file that cannot be read as current settings puts the repository
 * into a recovery state, in which saves are refused until a reload succeeds or backupAndReset()
 * has replaced the file.
 */
#include <gtest/gtest.h>

#include <regex>

#include "Support/FileInspection.hpp"
#include "Support/ScopedFileSizeLimit.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"

using namespace vindrel;
using test_support::contentOf;
using test_support::writeText;

namespace {

// An exception_ptr can be looked into only by throwing it again. No error and an error of another
// type both give nullopt, so a test that must tell them apart needs a further check.
template <class E>
std::optional<E> errorAs(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so the case without an error has to leave first.
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& typed) {
        return typed;
    } catch (...) {
        return std::nullopt;
    }
}

struct AppSettingsRepositoryTests : ::testing::Test {
    test_support::TemporaryDirectory folder;
    // Built from folder, which must therefore be declared above it.
    SettingsStore store{ApplicationPaths(folder / "support")};
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::unique_ptr<AppSettingsRepository> repository;
    NotificationObserverToken observer;
    int posts = 0;

    // A test calls this after it has put its file in place, because the repository reads the file
    // while it is constructed. The observer is added afterwards, so posts starts counting from the
    // finished launch.
    void launch() {
        repository = std::make_unique<AppSettingsRepository>(store, center);
        observer = center->addObserver(std::string(NotificationName::vindrelSettingsDidChange), repository.get(),
                                       [this](const Notification&) { ++posts; });
    }
    std::filesystem::path config() const { return store.paths.configFile(); }
    // Finds the copies by name prefix, in no particular order. The iterator throws when the base
    // directory does not exist, so call this only once a file has been written there.
    std::vector<std::filesystem::path> recoveryCopies() const {
        std::vector<std::filesystem::path> copies;
        for (const auto& entry : std::filesystem::directory_iterator(store.paths.baseDirectory))
            if (entry.path().filename().string().starts_with("settings-recovery-")) copies.push_back(entry.path());
        return copies;
    }
    static AppSettings leftEdge() {
        AppSettings settings = AppSettings::defaults();
        settings.sidebarScreenEdge = SidebarScreenEdge::left;
        return settings;
    }
};

}  // namespace

TEST_F(AppSettingsRepositoryTests, WithoutAFileTheDefaultsAreLiveAndSavesNotifyOnlyWhenAsked) {
    launch();
    EXPECT_EQ(repository->current(), AppSettings::defaults());
    EXPECT_FALSE(repository->isRecoveryRequired());
    // Launching just reads: it must not leave an empty support folder behind.
    EXPECT_FALSE(std::filesystem::exists(store.paths.baseDirectory));

    repository->save(leftEdge(), false);
    EXPECT_TRUE(std::filesystem::exists(config()));
    EXPECT_EQ(repository->current(), leftEdge());
    EXPECT_EQ(posts, 0);
    repository->save(leftEdge(), true);  // posts even though nothing changed
    EXPECT_EQ(posts, 1);
    // Loads from disk again, which shows that the save reached the file and not just the live
    // copy.
    EXPECT_EQ(store.load(), leftEdge());
}

TEST_F(AppSettingsRepositoryTests, ANewerFileShowsItsPreferencesAndRefusesSaves) {
    // A higher format number together with a key this version does not know; the edge is a key it
    // does know and can still show.
    const std::string newer = R"({"schemaVersion": 2, "sidebarScreenEdge": "left", "futureOption": 1})";
    writeText(config(), newer);
    launch();
    AppSettings expected = leftEdge();
    // The file says nothing of onboarding, and the live settings must still report it as
    // completed.
    expected.onboardingCompleted = true;
    EXPECT_EQ(repository->current(), expected);
    EXPECT_EQ(errorAs<AppSettingsSchemaError>(repository->lastLoadError()), AppSettingsSchemaError::newerVersion(2));
    EXPECT_EQ(repository->lastLoadErrorDescription(),
              "The settings file was created by a newer Vindrel version (format 2).");

    // Caught by hand because both the value and the text of the error are checked. If the save
    // returned, ADD_FAILURE would fail the test.
    try {
        repository->save(AppSettings::defaults(), true);
        ADD_FAILURE();
    } catch (const SettingsRecoveryError& error) {
        EXPECT_EQ(error, SettingsRecoveryError::recoveryRequired());
        EXPECT_EQ(error.description(),
                  "Settings could not be read. Open Settings and choose Recover Settings before saving.");
    }
    // Compared as raw text, so that even the unknown key is shown to have survived the refused
    // save.
    EXPECT_EQ(contentOf(config()), newer);
    EXPECT_EQ(repository->current(), expected);
    EXPECT_EQ(posts, 0);

    // Reloading the same file changes nothing and posts nothing.
    EXPECT_THROW(repository->reload(), AppSettingsSchemaError);
    EXPECT_EQ(posts, 0);
    // A newer file that now says something else is shown, with one notification.
    writeText(config(), R"({"schemaVersion": 3, "sidebarScreenEdge": "right"})");
    // Throws even though the new preferences are taken over, so a caller must not read the
    // exception as "nothing changed".
    EXPECT_THROW(repository->reload(), AppSettingsSchemaError);
    EXPECT_EQ(repository->current().sidebarScreenEdge, SidebarScreenEdge::right);
    EXPECT_EQ(errorAs<AppSettingsSchemaError>(repository->lastLoadError()), AppSettingsSchemaError::newerVersion(3));
    EXPECT_EQ(posts, 1);
}

TEST_F(AppSettingsRepositoryTests, ADamagedFileIsBackedUpAndResetWithOneNotification) {
    writeText(config(), "{\"schemaVersion\": 1, \"broken\": ");
    launch();
    EXPECT_EQ(repository->current(), AppSettings::defaults());
    EXPECT_TRUE(errorAs<JsonDecodeError>(repository->lastLoadError()).has_value());

    const std::filesystem::path copy = repository->backupAndReset();
    // Comparing the whole list proves that the reset made exactly one copy and returned that
    // copy's path.
    EXPECT_EQ(recoveryCopies(), std::vector<std::filesystem::path>{copy});
    // The name ends in 36 characters, upper-case hex digits and dashes, which is the length of a
    // UUID written as text.
    EXPECT_TRUE(std::regex_match(copy.filename().string(), std::regex("settings-recovery-[0-9A-F-]{36}\\.json")));
    EXPECT_EQ(contentOf(copy), "{\"schemaVersion\": 1, \"broken\": ");

    AppSettings reset = AppSettings::defaults();
    // The file after a reset is not quite the plain defaults: onboarding stays completed, so a
    // reset does not bring it up again.
    reset.onboardingCompleted = true;
    EXPECT_EQ(store.load(), reset);
    EXPECT_EQ(repository->current(), reset);
    EXPECT_FALSE(repository->isRecoveryRequired());
    EXPECT_EQ(posts, 1);
}

TEST_F(AppSettingsRepositoryTests, AFileOfAnySizeIsKeptWholeByTheReset) {
    // Far beyond what is read as settings; sparse, so the test stays cheap.
    writeText(config(), "{\"schemaVersion\": 1, ");
    // Growing the file fills it with zero bytes up to 17,825,795. The extra 3 keep the size off
    // any block boundary, so a copy that lost its last partial block would show.
    std::filesystem::resize_file(config(), 17 * 1024 * 1024 + 3);
    launch();
    // A FileSystemError and not a JsonDecodeError: the file is turned down while being read,
    // before its text is parsed.
    EXPECT_TRUE(errorAs<FileSystemError>(repository->lastLoadError()).has_value());

    const std::filesystem::path copy = repository->backupAndReset();
    EXPECT_EQ(std::filesystem::file_size(copy), 17u * 1024 * 1024 + 3);
    const auto same = haveSameContent(copy, folder / "support" / "config.json");
    // The comparison itself can fail, so its result is dereferenced only after this check.
    ASSERT_TRUE(same.hasValue());
    EXPECT_FALSE(*same);  // config.json holds the reset now
    EXPECT_TRUE(contentOf(copy).starts_with("{\"schemaVersion\": 1, "));
    EXPECT_FALSE(repository->isRecoveryRequired());
}

TEST_F(AppSettingsRepositoryTests, AResetThatCannotCopyOrSaveChangesNothing) {
    launch();
    EXPECT_THROW(repository->backupAndReset(), FileSystemError);  // there is no file to copy
    EXPECT_EQ(repository->current(), AppSettings::defaults());
    EXPECT_EQ(posts, 0);

    writeText(config(), "damaged");
    // The file was written after the launch, so it takes a reload for the repository to notice the
    // damage and ask for recovery.
    EXPECT_THROW(repository->reload(), JsonDecodeError);
    {
        // The 7 characters of "damaged" fit within the limit and the reset settings do not, so the
        // failure falls between copying and saving. The block ends the limit before the checks
        // below.
        test_support::ScopedFileSizeLimit limit(64);
        EXPECT_THROW(repository->backupAndReset(), FileSystemError);
    }
    EXPECT_TRUE(repository->isRecoveryRequired());
    EXPECT_EQ(contentOf(config()), "damaged");
    EXPECT_EQ(recoveryCopies().size(), 1u);  // the copy stays
    EXPECT_EQ(posts, 0);
}

TEST_F(AppSettingsRepositoryTests, AReloadAfterARepairMakesTheFileLiveWithoutNotifying) {
    writeText(config(), "damaged");
    launch();
    ASSERT_TRUE(repository->isRecoveryRequired());
    writeText(config(), leftEdge().toJson().dump());
    // The reload returns the same settings it makes live.
    EXPECT_EQ(repository->reload(), leftEdge());
    EXPECT_EQ(repository->current(), leftEdge());
    EXPECT_FALSE(repository->isRecoveryRequired());
    // The live settings went from the defaults to the left edge without a post. Code that needs
    // others to hear of a successful reload has to tell them itself.
    EXPECT_EQ(posts, 0);

    // A file damaged after launch keeps the live settings but blocks saves.
    writeText(config(), "[]");
    // "[]" is valid JSON but not an object, and it counts as damage just like broken text.
    EXPECT_THROW(repository->reload(), JsonDecodeError);
    EXPECT_EQ(repository->current(), leftEdge());
    // Refused even though these settings equal the live ones: the state of the file decides, not
    // the difference.
    EXPECT_THROW(repository->save(leftEdge(), false), SettingsRecoveryError);
}

TEST_F(AppSettingsRepositoryTests, ASaveWhoseFolderCannotBeCreatedChangesNothing) {
    writeText(folder / "plain", "x");
    // "plain" is an ordinary file, so no folder can be created beneath it. The store has to be
    // replaced before launch(), which hands it to the repository.
    store = SettingsStore{ApplicationPaths(folder / "plain" / "support")};
    launch();
    // The inner block checks which case the error carries and throws it on, so that the macro can
    // check its type as well.
    EXPECT_THROW(
        {
            try {
                repository->save(leftEdge(), true);
            } catch (const SettingsStoreError& error) {
                EXPECT_EQ(error.errorCase(), SettingsStoreError::Case::failedToCreateDirectory);
                throw;
            }
        },
        SettingsStoreError);
    EXPECT_EQ(repository->current(), AppSettings::defaults());
    // A failed save is not a damaged file, so later saves are not blocked by it.
    EXPECT_FALSE(repository->isRecoveryRequired());
    EXPECT_EQ(posts, 0);
}
