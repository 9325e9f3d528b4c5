/*
 * Checks that string settings are kept in a file that only its owner can read, and that a file
 * which cannot be parsed is preserved before it is replaced.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Support/FileInspection.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelPlatform/Xdg/JsonFileUserDefaults.hpp"

using namespace vindrel;
using test_support::contentOf;
using test_support::modeOf;
using test_support::TemporaryDirectory;
using test_support::writeText;

namespace {

TEST(JsonFileUserDefaultsTests, KeepsStringsInAPrivateFile) {
    TemporaryDirectory folder;
    const ApplicationPaths paths(folder / "support");
    JsonFileUserDefaults defaults(paths);
    EXPECT_EQ(defaults.string("VDUpdateChannel"), std::nullopt);
    defaults.removeObject("VDUpdateChannel");
    // Neither reading nor removing a missing key may create the file.
    EXPECT_FALSE(std::filesystem::exists(paths.userDefaultsFile()));

    defaults.setString("VDUpdateChannel", "canary");
    defaults.setString("other", "x");
    // A second object has nothing in memory, so it finds the value only if the setter already
    // wrote it to disk.
    EXPECT_EQ(JsonFileUserDefaults(paths).string("VDUpdateChannel"), "canary");
    EXPECT_EQ(modeOf(paths.userDefaultsFile()), 0600u);
    EXPECT_EQ(modeOf(paths.baseDirectory), 0700u);
    defaults.removeObject("VDUpdateChannel");
    EXPECT_EQ(defaults.string("VDUpdateChannel"), std::nullopt);
    EXPECT_EQ(defaults.string("other"), "x");
}

TEST(JsonFileUserDefaultsTests, AnUnreadableFileIsCopiedAsideBeforeTheFirstWrite) {
    TemporaryDirectory folder;
    const ApplicationPaths paths(folder.path());
    // The array is never closed, so this is not valid JSON at all, besides not being an object.
    writeText(paths.userDefaultsFile(), "[\"not an object\"");
    JsonFileUserDefaults defaults(paths);
    EXPECT_EQ(defaults.string("VDUpdateChannel"), std::nullopt);
    defaults.setString("VDUpdateChannel", "canary");
    EXPECT_EQ(defaults.string("VDUpdateChannel"), "canary");
    int copies = 0;
    // The rest of a copy's name is not fixed here, so copies are found by their prefix.
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
        if (file.path().filename().string().rfind("user-defaults-recovery-", 0) == 0) {
            ++copies;
            EXPECT_EQ(contentOf(file.path()), "[\"not an object\"");
        }
    }
    EXPECT_EQ(copies, 1);
}

}  // namespace
