/*
 * Checks how runCommandLineChecks turns an argument list into a printed line and an exit status,
 * or into nothing for a normal launch. Fake probes return preset answers and count their calls in
 * a ProbeCalls the test owns, so a test sees both the result and which probe was asked. One test
 * fixes the bundle's version through a process-wide override; the other runs a table of argument
 * lists with a fresh set of counters for each row.
 */
#include <gtest/gtest.h>

#include "VindrelApp/AppLifecycle/CommandLineChecks.hpp"
#include "VindrelCore/Domain/Models/MainBundle.hpp"

using namespace vindrel;

namespace {

struct ProbeCalls {
    int accessibility = 0;
    int keyboard = 0;
};

// The answers are copied into the lambdas but the counters are held by reference, so `calls` must
// outlive the returned probes.
CommandLineProbes fakeProbes(bool trusted, bool capture, ProbeCalls& calls) {
    return {[&calls, trusted] { ++calls.accessibility;
                return trusted; },
            [&calls, capture] { ++calls.keyboard;
                return capture; }};
}

}  // namespace

TEST(CommandLineChecksTests, VersionQueryPrintsTechnicalNameAndVersionText) {
    MainBundle::setOverride(BundleInfo{"app.vindrel.Vindrel",
                                       Json{{"CFBundleShortVersionString", "2.0"}, {"CFBundleVersion", "7"}}});
    auto result = runCommandLineChecks({"/usr/bin/vindrel", "--version"});
    // Cleared before the first ASSERT, which returns from the test on failure and would otherwise
    // leave the override in place for later tests.
    MainBundle::setOverride(std::nullopt);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->output, "vindrel 2.0 (7)\n");
    EXPECT_EQ(result->exitCode, 0);
}

TEST(CommandLineChecksTests, TheFirstCheckInFixedOrderRunsAndOnlyItsProbe) {
    struct Case {
        std::vector<std::string> arguments;  // after the executable path
        bool trusted, capture;
        std::string output;  // "" for a normal launch; "version" for the version line
        int exitCode;
        ProbeCalls calls;
    };
    // The order of the arguments does not decide: with keyboard capture named before
    // accessibility, the accessibility line is still expected and the counters end at {1, 0}. The
    // version goes before both and asks no probe. Near misses, such as another case, "=1", a
    // trailing space or a single dash, count as no option.
    const std::vector<Case> cases{
        {{"--verify-accessibility", "--version"}, false, false, "version", 0, {0, 0}},
        {{"--verify-accessibility"}, true, false, "accessibility=trusted\n", 0, {1, 0}},
        {{"--verify-accessibility"}, false, true, "accessibility=untrusted\n", 1, {1, 0}},
        {{"--verify-keyboard-capture", "--verify-accessibility"}, true, false, "accessibility=trusted\n", 0, {1, 0}},
        {{"--verify-keyboard-capture"}, false, true, "keyboard-capture=available\n", 0, {0, 1}},
        {{"--show-about", "--verify-keyboard-capture"}, true, false, "keyboard-capture=unavailable\n", 1, {0, 1}},
        {{}, true, true, "", 0, {0, 0}},
        {{"--Version", "--version=1", "--verify-accessibility ", "-verify-keyboard-capture"}, true, true, "", 0, {0, 0}},
        {{"--skip-welcome", "--show-settings"}, true, true, "", 0, {0, 0}},
    };
    for (const auto& c : cases) {
        ProbeCalls calls;
        std::vector<std::string> arguments{"/usr/bin/vindrel"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto result = runCommandLineChecks(arguments, fakeProbes(c.trusted, c.capture, calls));
        const auto context = testing::PrintToString(c.arguments);
        if (c.output.empty()) {
            EXPECT_FALSE(result.has_value()) << context;
        } else {
            ASSERT_TRUE(result.has_value()) << context;
            // The version text depends on the bundle, which is not overridden here, so only the
            // start of the line is compared.
            if (c.output == "version")
                EXPECT_TRUE(result->output.starts_with("vindrel ")) << context;
            else
                EXPECT_EQ(result->output, c.output) << context;
            EXPECT_EQ(result->exitCode, c.exitCode) << context;
        }
        EXPECT_EQ(calls.accessibility, c.calls.accessibility) << context;
        EXPECT_EQ(calls.keyboard, c.calls.keyboard) << context;
    }
    // The executable path is never an option.
    ProbeCalls calls;
    EXPECT_FALSE(runCommandLineChecks({"--version"}, fakeProbes(true, true, calls)).has_value());
}
