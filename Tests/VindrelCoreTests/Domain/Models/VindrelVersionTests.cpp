/*
 * Checks the version text and the bundle identifier that the product reports, with and without
 * bundle information. The formatter is tested on JSON passed in directly, while the runtime values
 * are read through a static override that is set first and cleared at the end.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Models/MainBundle.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Models/VindrelVersion.hpp"

using namespace vindrel;

TEST(VindrelVersionTests, FormatsTheShortVersionAndBuild) {
    struct Case {
        std::optional<Json> info;
        std::string expected;
    };
    // The build is appended only when it is a non-empty string that differs from the short
    // version: "2.1" with "45" gives "2.1 (45)", but the number 45 counts as absent. An unusable
    // short version gives the development text, whatever the build, and spaces are kept untrimmed.
    const std::vector<Case> cases{
        {std::nullopt, "1.0.2-dev"},
        {Json::object(), "1.0.2-dev"},
        {Json{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "2.1"}}, "2.1"},
        {Json{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", ""}}, "2.1"},
        {Json{{"CFBundleShortVersionString", "2.1"}}, "2.1"},
        {Json{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "45"}}, "2.1 (45)"},
        {Json{{"CFBundleShortVersionString", ""}, {"CFBundleVersion", "45"}}, "1.0.2-dev"},
        {Json{{"CFBundleShortVersionString", 2.1}, {"CFBundleVersion", "45"}}, "1.0.2-dev"},
        {Json{{"CFBundleShortVersionString", " 2.1 "}, {"CFBundleVersion", 45}}, " 2.1 "},
    };
    for (const auto& c : cases) EXPECT_EQ(VindrelVersion::formatted(c.info), c.expected) << (c.info ? c.info->dump() : "absent");
}

TEST(VindrelVersionTests, BundleIdentifierFallsBackToTheDevelopmentIdentifier) {
    EXPECT_EQ(VindrelProduct::developmentBundleIdentifier(), VindrelProduct::productionBundleIdentifier() + ".dev");
    EXPECT_FALSE(VindrelProduct::runtimeBundleIdentifier().empty());
    MainBundle::setOverride(BundleInfo{std::nullopt, std::nullopt});
    EXPECT_EQ(VindrelProduct::runtimeBundleIdentifier(), VindrelProduct::developmentBundleIdentifier());
    EXPECT_EQ(VindrelProduct::loggingSubsystem(), VindrelProduct::developmentBundleIdentifier());
    EXPECT_EQ(VindrelVersion::current(), "1.0.2-dev");
    // The override is static state, so it must be cleared or later tests in the same process would
    // see it.
    MainBundle::setOverride(std::nullopt);
}
