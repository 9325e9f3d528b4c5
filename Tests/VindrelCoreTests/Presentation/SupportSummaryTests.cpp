/*
 * Checks the plain text report that users can copy for support, line by line. A fixed host, fixed
 * paths and a small helper supply the parts that do not vary, so each test states only the
 * settings it is about. Two tests compare the complete text with developer mode off and on, which
 * pins the order of the lines. The others search for single lines: the login status, the sidebar
 * mode and the name used for window access.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/SupportSummary.hpp"

using namespace vindrel;

namespace {

// The first text is used as a label in the report and inside the login sentences, and the second
// is its value. The third does not appear in the expected reports.
const HostPlatformDescription host{"Debian GNU/Linux", "12 (bookworm)", "X11/EWMH"};
const ApplicationPaths paths(std::filesystem::path("/home/ada/.local/share/vindrel"));

// Access is passed as false and the version is fixed, so tests that need other values call the
// text function directly.
std::string summary(const AppSettings& settings, std::optional<LaunchAtLoginSystemStatus> status = std::nullopt) {
    return SupportSummary::text(settings, paths, false, status, host, "1.4 (52)");
}

}  // namespace

TEST(SupportSummaryTests, DefaultSettingsWithDeveloperModeOff) {
    // The whole string is compared, including the lack of a newline at the end. With developer
    // mode off and no system status there is no login status line, no developer line and no path.
    EXPECT_EQ(summary(AppSettings::defaults()),
              "Vindrel Support Summary\n"
              "Version: 1.4 (52)\n"
              "Debian GNU/Linux: 12 (bookworm)\n"
              "Accessibility: not enabled\n"
              "Global keyboard shortcuts: enabled\n"
              "Recent Windows shortcut: Command-Tab\n"
              "Current App Windows shortcut: Command-Backtick\n"
              "Launch at Login: disabled\n"
              "Window scope: all windows\n"
              "Switcher Desktops: currentDesktop\n"
              "Ignored apps: 0\n"
              "Ignored window titles: 0\n"
              "Sidebar display: current display only\n"
              "Sidebar: Reveal at screen edge\n"
              "Sidebar screen edge: right\n"
              "Sidebar edge reveal: enabled");
}

TEST(SupportSummaryTests, DeveloperModeAddsItsLineAndThePathsLast) {
    AppSettings settings;
    settings.developerModeEnabled = true;
    settings.keyboardShortcutsEnabled = false;
    settings.launchAtLoginEnabled = true;
    // This does not parse as a shortcut, so the report repeats it unchanged with its outer spaces,
    // which explains the double space in the expected line.
    settings.switcherHotkeyDescription = " cmd+nonsense ";
    // The report gives only the number of entries, 2 here and 1 for the titles. The identifiers
    // and patterns themselves stay out of the text.
    settings.ignoredBundleIdentifiers = {"com.a", "com.b"};
    settings.ignoredWindowTitlePatterns = {"Secret*"};
    settings.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
    // Edge reveal is not set in this test and is reported as enabled next to the icon strip; the
    // two lines are written independently.
    settings.sidebarInactiveMode = SidebarInactiveMode::icons;
    settings.sidebarScreenEdge = SidebarScreenEdge::left;
    settings.switcherDesktopScope = SwitcherDesktopScope::allDesktops;
    // The saved setting is on while the system reports the login item as not registered, which
    // produces both an enabled line and a status line that disagrees with it.
    const auto text = SupportSummary::text(settings, paths, true, LaunchAtLoginSystemStatus::notRegistered, host, "2.0");
    EXPECT_EQ(text,
              "Vindrel Support Summary\n"
              "Version: 2.0\n"
              "Debian GNU/Linux: 12 (bookworm)\n"
              "Accessibility: enabled\n"
              "Global keyboard shortcuts: disabled\n"
              "Recent Windows shortcut:  cmd+nonsense \n"
              "Current App Windows shortcut: Command-Backtick\n"
              "Launch at Login: enabled\n"
              // Saved on, while the system reports it off: the check box would show off.
              "Launch at Login Debian GNU/Linux status: Off in Debian GNU/Linux Login Items. The preference will be "
              "saved automatically to keep Vindrel's setting in sync.\n"
              "Developer mode: enabled\n"
              "Window scope: all windows\n"
              "Switcher Desktops: allDesktops\n"
              "Ignored apps: 2\n"
              "Ignored window titles: 1\n"
              "Sidebar display: all displays\n"
              "Sidebar: Show icon strip\n"
              "Sidebar screen edge: left\n"
              "Sidebar edge reveal: enabled\n"
              "Support folder: /home/ada/.local/share/vindrel\n"
              "Settings file: /home/ada/.local/share/vindrel/config.json\n"
              "Search memory file: /home/ada/.local/share/vindrel/search-memory.json\n"
              "Window activity file: /home/ada/.local/share/vindrel/window-activity.json");
}

TEST(SupportSummaryTests, LaunchAtLoginStatusLinePerSystemStatus) {
    struct Case {
        LaunchAtLoginSystemStatus status;
        bool saved;
        std::string expected;
    };
    // The sentence about saving the preference appears when the system and the saved value
    // disagree, as with enabled and false. Needing approval, or being unavailable, with a saved
    // value of true does not add it.
    const std::vector<Case> cases{
        {LaunchAtLoginSystemStatus::enabled, true, "Enabled in Debian GNU/Linux Login Items."},
        {LaunchAtLoginSystemStatus::enabled, false,
         "Enabled in Debian GNU/Linux Login Items. The preference will be saved automatically to keep Vindrel's "
         "setting in sync."},
        {LaunchAtLoginSystemStatus::requiresApproval, true,
         "Needs approval in System Settings before it can launch at login."},
        {LaunchAtLoginSystemStatus::notRegistered, false, "Launch at Login is off."},
        {LaunchAtLoginSystemStatus::unavailable, true,
         "Move Vindrel to Applications before Debian GNU/Linux can register it."},
        {LaunchAtLoginSystemStatus::unknown, false, "Launch at Login status is unknown."},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        settings.launchAtLoginEnabled = c.saved;
        const auto text = summary(settings, c.status);
        // The newlines on both sides make this match a whole line. An extra sentence after the
        // expected one would therefore fail, which a plain search for the words would not notice.
        EXPECT_NE(text.find("\nLaunch at Login Debian GNU/Linux status: " + c.expected + "\n"), std::string::npos)
            << c.expected;
    }
    // No status was passed, so the line has to be left out rather than shown as unknown.
    EXPECT_EQ(summary(AppSettings::defaults()).find("status:"), std::string::npos);
}

TEST(SupportSummaryTests, SidebarLineAndFixedTexts) {
    AppSettings off;
    off.sidebarInactiveMode = SidebarInactiveMode::hidden;
    // Both values are needed: hidden with edge reveal on reads as revealing at the screen edge,
    // not as off.
    off.sidebarEdgeRevealEnabled = false;
    EXPECT_NE(summary(off).find("\nSidebar: Off\n"), std::string::npos);

    // These titles are C strings, so their characters are compared, not their addresses.
    EXPECT_STREQ(SupportSummary::copyActionTitle, "Copy Support Summary");
    EXPECT_STREQ(SupportSummary::copiedTitle, "Support Summary Copied");
    EXPECT_EQ(SupportSummary::copiedDetail(),
              "Paste it into an email to Vindrel support so we can see what went wrong.");
    EXPECT_STREQ(SupportSummary::copyFailedTitle, "Couldn't Copy Support Summary");
    // The address is taken from the product definition, so the test follows it when it changes.
    EXPECT_EQ(SupportSummary::copyFailedDetail(), "Try again, or email " + VindrelProduct::supportEmailAddress() + ".");
    EXPECT_STREQ(SupportSummary::emailSupportActionTitle, "Email Support");
}

TEST(SupportSummaryTests, ADesktopsOwnAccessTermsNameTheAccessLine) {
    HostPlatformDescription x11 = host;
    // The terms are the name of the check, the words for granted and not granted, the title of the
    // request and whether a settings page exists. Access is passed as true below, so the report
    // uses the word found.
    x11.windowAccess = {"Window Manager", "found", "not found", "Check for Window Manager Again", false};
    const std::string text = SupportSummary::text(AppSettings::defaults(), paths, true, std::nullopt, x11, "1.4 (52)");
    EXPECT_NE(text.find("\nWindow Manager: found\n"), std::string::npos) << text;
    // The default name must be replaced, not joined by a second line, so it may not occur anywhere
    // in the text.
    EXPECT_EQ(text.find("Accessibility"), std::string::npos) << text;
}
