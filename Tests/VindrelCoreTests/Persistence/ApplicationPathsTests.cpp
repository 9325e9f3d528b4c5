/*
 * Pins down how the application's data folder is chosen. An override variable that is not blank
 * names the folder itself; otherwise the user's data directory gets a subfolder whose name depends
 * on the bundle identifier. Lookups take the environment as a map, so cases can be set up without
 * touching the process; the last test instead sets real process variables and removes them at its
 * end.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"

using namespace vindrel;

namespace {
const std::string production = VindrelProduct::productionBundleIdentifier();
}  // namespace

TEST(ApplicationPathsTests, TheOverrideNamesTheFolderItselfWhenNotBlank) {
    struct Case {
        std::string value;
        std::filesystem::path forProduction;
        std::filesystem::path forNoIdentifier;
    };
    const ApplicationPaths::Environment base = {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}};
    // The override is taken as it stands: a trailing blank stays, a relative path stays relative
    // and ~ is not expanded. A value that is empty or all whitespace counts as not set, and then
    // XDG_DATA_HOME gives /data/vindrel for production and /data/vindrel-dev without an
    // identifier.
    const std::vector<Case> cases = {
        {"/srv/vindrel-test", "/srv/vindrel-test", "/srv/vindrel-test"},
        {"/srv/with blank ", "/srv/with blank ", "/srv/with blank "},
        {"relative/dir", "relative/dir", "relative/dir"},
        {"~/x", "~/x", "~/x"},
        {"", "/data/vindrel", "/data/vindrel-dev"},
        {" \n\t", "/data/vindrel", "/data/vindrel-dev"},
    };
    for (const auto& c : cases) {
        auto environment = base;
        environment[ApplicationPaths::supportDirectoryEnvironmentVariable] = c.value;
        EXPECT_EQ(ApplicationPaths::defaultBaseDirectory(production, environment), c.forProduction) << c.value;
        EXPECT_EQ(ApplicationPaths::defaultBaseDirectory(std::nullopt, environment), c.forNoIdentifier) << c.value;
    }
    // This map has neither HOME nor XDG_DATA_HOME, so the override alone must settle the folder.
    const ApplicationPaths paths(ApplicationPaths::defaultBaseDirectory(
        production, {{ApplicationPaths::supportDirectoryEnvironmentVariable, "/srv/v"}}));
    EXPECT_EQ(paths.configFile(), std::filesystem::path("/srv/v/config.json"));
    EXPECT_EQ(paths.searchMemoryFile(), std::filesystem::path("/srv/v/search-memory.json"));
    EXPECT_EQ(paths.windowActivityFile(), std::filesystem::path("/srv/v/window-activity.json"));
    EXPECT_EQ(paths, ApplicationPaths("/srv/v"));
    EXPECT_NE(paths, ApplicationPaths("/srv/w"));
}

TEST(ApplicationPathsTests, TheFolderNameIsVindrelForTheProductionIdentifierOnly) {
    EXPECT_EQ(ApplicationPaths::supportDirectoryName(production), "vindrel");
    EXPECT_EQ(ApplicationPaths::supportDirectoryName(VindrelProduct::developmentBundleIdentifier()), "vindrel-dev");
    EXPECT_EQ(ApplicationPaths::supportDirectoryName(std::string("org.example.Other")), "vindrel-dev");
    EXPECT_EQ(ApplicationPaths::supportDirectoryName(std::nullopt), "vindrel-dev");
    // The identifier is matched case-sensitively, so the same text in capitals gets the
    // development folder.
    std::string upper = production;
    // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ApplicationPaths::supportDirectoryName(upper), "vindrel-dev");
}

TEST(ApplicationPathsTests, TheDataFolderIsAnAbsoluteXdgDataHomeElseTheHomeFolder) {
    EXPECT_EQ(ApplicationPaths::userDataDirectory({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}),
              std::filesystem::path("/x/data"));
    // A relative XDG_DATA_HOME is treated like an empty one: both fall back to .local/share under
    // HOME.
    EXPECT_EQ(ApplicationPaths::userDataDirectory({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}),
              std::filesystem::path("/home/u/.local/share"));
    EXPECT_EQ(ApplicationPaths::userDataDirectory({{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}),
              std::filesystem::path("/home/u/.local/share"));
    // Without HOME the password database names the home folder.
    const auto fromDatabase = ApplicationPaths::userDataDirectory({});
    EXPECT_TRUE(fromDatabase.is_absolute()) << fromDatabase;
    EXPECT_EQ(fromDatabase.filename(), "share");
}

TEST(ApplicationPathsTests, TheStandardPathsReadTheProcessEnvironment) {
    ::setenv("VINDREL_PATHS_TEST", "a=b", 1);
    ::setenv(ApplicationPaths::supportDirectoryEnvironmentVariable, "/srv/from-environment", 1);
    // The value contains an equals sign itself, so each entry has to be split at its first one;
    // splitting at the last would give the key VINDREL_PATHS_TEST=a.
    EXPECT_EQ(ApplicationPaths::processEnvironment().at("VINDREL_PATHS_TEST"), "a=b");
    EXPECT_EQ(ApplicationPaths::standard(), ApplicationPaths("/srv/from-environment"));
    ::unsetenv("VINDREL_PATHS_TEST");
    ::unsetenv(ApplicationPaths::supportDirectoryEnvironmentVariable);
}
