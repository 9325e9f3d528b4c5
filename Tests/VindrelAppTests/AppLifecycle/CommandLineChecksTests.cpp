#include <gtest/gtest.h>

#include "VindrelApp/AppLifecycle/CommandLineChecks.hpp"
#include "VindrelCore/Domain/Models/MainBundle.hpp"

using namespace vindrel;

TEST(CommandLineChecksTests, VersionQueryPrintsTechnicalNameAndVersionText) {
    MainBundle::setOverride(BundleInfo{"app.vindrel.Vindrel",
                                       Json{{"CFBundleShortVersionString", "2.0"}, {"CFBundleVersion", "7"}}});
    auto result = runCommandLineChecks({"/usr/bin/vindrel", "--version"});
    MainBundle::setOverride(std::nullopt);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->output, "vindrel 2.0 (7)\n");
    EXPECT_EQ(result->exitCode, 0);

    EXPECT_FALSE(runCommandLineChecks({"/usr/bin/vindrel"}).has_value());
    EXPECT_FALSE(runCommandLineChecks({"--version"}).has_value());  // the executable path is not an option
    EXPECT_FALSE(runCommandLineChecks({"vindrel", "--version=1"}).has_value());
}
