/*
 * Checks the exact wording and flags that two presentation values produce, one for the
 * accessibility permission and one for developer mode. Each test gets its values from the static
 * current factory and compares them whole with a braced aggregate, so field order matters here and
 * a change to a single text or flag fails the test. The accessibility value is then asked which
 * titles and actions it would show. The developer mode value depends on a pair: the saved setting
 * and the one selected now.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/AccessibilityMenuPresentation.hpp"
#include "VindrelCore/Presentation/DeveloperModePresentation.hpp"

using namespace vindrel;

TEST(AccessibilityAndDeveloperModePresentationTests, AccessibilityTextsByTrust) {
    const auto trusted = AccessibilityMenuPresentation::current(true, "Debian GNU/Linux");
    // The system name passed to current reappears inside the settings and check texts, so those
    // strings must change together with the argument. The last three flags are false, true, false
    // here and the exact opposite in the untrusted value below.
    EXPECT_EQ(trusted, (AccessibilityMenuPresentation{
                           "Accessibility is enabled.", "Accessibility status",
                           "Vindrel can read window titles and switch windows precisely.", "Accessibility Enabled",
                           "Accessibility is already enabled.", "Open Debian GNU/Linux Accessibility settings.",
                           "Check the current Debian GNU/Linux Accessibility permission state.", false, true, false}));
    const auto untrusted = AccessibilityMenuPresentation::current(false, "Debian GNU/Linux");
    EXPECT_EQ(untrusted,
              (AccessibilityMenuPresentation{
                  "Accessibility is not enabled yet.", "Accessibility status",
                  "Enable Accessibility so Vindrel can read window titles and switch windows precisely.",
                  "Request Accessibility Permission",
                  "Ask Debian GNU/Linux for Accessibility permission so Vindrel can read window titles and switch "
                  "windows precisely.",
                  "Open Debian GNU/Linux Accessibility settings so Vindrel can read window titles and switch windows "
                  "precisely.",
                  "Check again after enabling Vindrel in Debian GNU/Linux Accessibility settings.", true, false,
                  true}));

    // The caller's title is used only while permission is lacking. Once trusted, the value answers
    // with its own "Accessibility Enabled" and drops the argument.
    EXPECT_EQ(trusted.permissionActionTitle("Grant Access"), "Accessibility Enabled");
    EXPECT_EQ(untrusted.permissionActionTitle("Grant Access"), "Grant Access");
    // When trusted, the standalone settings action follows the argument. The permission action
    // group shows for an untrusted value even when the argument is false.
    EXPECT_FALSE(trusted.showsStandaloneSettingsAction(false));
    EXPECT_TRUE(trusted.showsStandaloneSettingsAction(true));
    EXPECT_TRUE(trusted.showsSettingsPermissionActionGroup(true));
    EXPECT_TRUE(untrusted.showsSettingsPermissionActionGroup(false));
    EXPECT_FALSE(trusted.showsPermissionRequestAction());
    EXPECT_TRUE(untrusted.showsPermissionRequestAction());
}

TEST(AccessibilityAndDeveloperModePresentationTests, DeveloperModeTextsBySavedAndSelectedValue) {
    struct Case {
        bool saved, selected;
        DeveloperModePresentation expected;
    };
    const std::string label = "Developer mode status";
    // Rows with equal flags describe the present state; rows with different flags describe what
    // saving will change. The closing flag is true when either value is true, so details stay
    // visible while turning off and already appear while turning on; only false with false hides
    // them.
    const std::vector<Case> cases{
        {true, true,
         {"On. Diagnostics and storage paths are available.", label,
          "Developer mode is on. Diagnostics and storage paths are available for troubleshooting.",
          "Turn developer troubleshooting details off.", true}},
        {true, false,
         {"Will turn off after automatic saving. Diagnostics and storage paths stay available until then.", label,
          "Developer mode will turn off after saving. Troubleshooting details stay visible until then.",
          "Turn off developer troubleshooting details after saving.", true}},
        {false, true,
         {"Will turn on after automatic saving. Storage paths are shown here; menu diagnostics appear after saving.",
          label,
          "Developer mode will turn on after saving. Storage paths are visible now, and menu diagnostics appear after "
          "saving.",
          "Turn on developer troubleshooting details after saving.", true}},
        {false, false,
         {"Off. Extra troubleshooting details stay hidden.", label,
          "Developer mode is off. Extra troubleshooting details stay hidden.",
          "Turn developer troubleshooting details on.", false}},
    };
    for (const auto& c : cases) EXPECT_EQ(DeveloperModePresentation::current(c.saved, c.selected), c.expected);
    // With one argument the selected value is taken to equal the saved one, so no pending change
    // is described.
    EXPECT_EQ(DeveloperModePresentation::current(true), DeveloperModePresentation::current(true, true));
    EXPECT_EQ(DeveloperModePresentation::current(false), DeveloperModePresentation::current(false, false));
}
