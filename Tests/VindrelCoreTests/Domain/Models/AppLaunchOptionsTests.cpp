/*
 * Tests how a launch is interpreted and how the application identifies itself and others. Command
 * line arguments are turned into a surface to show plus a flag that skips the welcome, from which
 * the welcome and activation policy answers follow. The remaining tests pick the current
 * application while leaving out this process, derive the runtime identifier from the bundle, and
 * map surfaces to names and back.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Models/AppLaunchOptions.hpp"
#include "VindrelCore/Domain/Models/FrontmostApplicationResolver.hpp"
#include "VindrelCore/Domain/Models/MainBundle.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

using namespace vindrel;

TEST(AppLaunchOptionsTests, SurfaceFollowsTheFixedOptionOrder) {
    using S = AppLaunchSurface;
    struct Case {
        std::vector<std::string> arguments;  // after the executable path
        S surface;
        bool skipsWelcome;
    };
    // Precedence is fixed, not positional: sidebar wins over sidebarIcons and recent over
    // recentHold although each comes second on the command line. Matching is exact, so the last
    // row, with an added value, capitals, a trailing blank or a single dash, falls back to a
    // normal launch without the skip flag. Unknown arguments such as x are ignored.
    const std::vector<Case> cases{
        {{}, S::normal, false},
        {{"--skip-welcome"}, S::normal, true},
        {{"--show-settings"}, S::settings, false},
        {{"--show-about"}, S::about, false},
        {{"--show-search"}, S::search, false},
        {{"--show-sidebar"}, S::sidebar, false},
        {{"--show-sidebar-icons"}, S::sidebarIcons, false},
        {{"--show-recent"}, S::recent, false},
        {{"--show-recent-hold"}, S::recentHold, false},
        {{"--show-current-app"}, S::currentApplication, false},
        {{"--show-sidebar-icons", "--show-sidebar"}, S::sidebar, false},
        {{"--show-recent-hold", "--show-recent"}, S::recent, false},
        {{"--show-recent-hold", "x", "--show-about", "--skip-welcome", "--show-about"}, S::about, true},
        {{"--show-settings=1", "--SHOW-ABOUT", "--show-search ", "-show-sidebar", "--skip-welcome=yes"}, S::normal, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"/usr/bin/vindrel"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto options = AppLaunchOptions::fromArguments(arguments);
        EXPECT_EQ(options, (AppLaunchOptions{c.surface, c.skipsWelcome})) << testing::PrintToString(c.arguments);
        // Only a normal launch without the skip flag shows the welcome.
        EXPECT_EQ(options.shouldShowWelcome(), c.surface == S::normal && !c.skipsWelcome);
        EXPECT_EQ(options.prefersRegularActivationPolicy(), c.surface != S::normal);
        // The free functions see the surface alone, so normal answers true here even when the skip
        // flag is set.
        EXPECT_EQ(shouldShowWelcome(c.surface), c.surface == S::normal);
        EXPECT_EQ(prefersRegularActivationPolicy(c.surface), c.surface != S::normal);
    }
    // The executable path itself is an ordinary element; an empty list is a plain launch.
    EXPECT_EQ(AppLaunchOptions::fromArguments({}), AppLaunchOptions{});
}

// The first candidate wins unless it is absent or belongs to this process; then the second is held
// to the same test. If both fail, there is no result.
TEST(AppLaunchOptionsTests, CurrentApplicationSkipsThisProcess) {
    const std::int32_t own = 100;
    const FrontmostApplicationInfo self{own, "Vindrel"};
    const FrontmostApplicationInfo editor{200, ""};
    const FrontmostApplicationInfo mail{300, "Mail"};
    using FrontmostApplicationResolver::currentApplication;
    EXPECT_EQ(currentApplication(editor, mail, own), editor);  // an empty name is still a candidate
    EXPECT_EQ(currentApplication(self, mail, own), mail);
    EXPECT_EQ(currentApplication(std::nullopt, mail, own), mail);
    EXPECT_EQ(currentApplication(self, self, own), std::nullopt);
    EXPECT_EQ(currentApplication(std::nullopt, std::nullopt, own), std::nullopt);
    EXPECT_EQ(currentApplication(self, std::nullopt, own), std::nullopt);

    // A name that is empty after trimming becomes a generic label. Trimming covers whitespace
    // outside ASCII as well, and the blank inside "Text Edit" is kept.
    EXPECT_EQ((FrontmostApplicationInfo{1, " \n\t\xE2\x80\xA8 "}.displayName()), "Current App");
    EXPECT_EQ((FrontmostApplicationInfo{1, ""}.displayName()), "Current App");
    EXPECT_EQ((FrontmostApplicationInfo{1, "\n  Text Edit \xC2\xA0"}.displayName()), "Text Edit");
}

TEST(AppLaunchOptionsTests, RuntimeIdentifierFollowsTheBundle) {
    MainBundle::setOverride(BundleInfo{std::string("org.example.Injected"), std::nullopt});
    EXPECT_EQ(VindrelProduct::runtimeBundleIdentifier(), "org.example.Injected");
    EXPECT_EQ(VindrelProduct::loggingSubsystem(), "org.example.Injected");
    // A bundle without an identifier, even with an info object present, yields the development
    // identifier.
    MainBundle::setOverride(BundleInfo{std::nullopt, Json::object()});
    EXPECT_EQ(VindrelProduct::runtimeBundleIdentifier(), VindrelProduct::developmentBundleIdentifier());
    // Clear the override, or the replaced bundle would still be in force for tests that run later
    // in the same process.
    MainBundle::setOverride(std::nullopt);
    EXPECT_EQ(std::string(VindrelProduct::displayName), "Vindrel");
    EXPECT_EQ(std::string(VindrelProduct::technicalName), "vindrel");
    EXPECT_EQ(std::string(VindrelProduct::updateChannelDefaultsKey), "VDUpdateChannel");
    EXPECT_EQ(std::string(VindrelProduct::canaryUpdateChannel), "canary");
}

TEST(AppLaunchOptionsTests, SurfaceNamesRoundTripAndOnlyExactNamesParse) {
    using S = AppLaunchSurface;
    for (auto surface : {S::normal, S::settings, S::about, S::search, S::sidebar, S::sidebarIcons, S::recent,
                         S::recentHold, S::currentApplication})
        EXPECT_EQ(appLaunchSurfaceNamed(appLaunchSurfaceName(surface)), surface);
    EXPECT_EQ(appLaunchSurfaceName(S::recentHold), "recentHold");
    // These names are not the command line options, and no trimming or case folding is applied.
    for (const char* name : {"", "About", "about ", "--show-about", "recent-hold"})
        EXPECT_FALSE(appLaunchSurfaceNamed(name).has_value()) << name;
}
