#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"

using namespace vindrel;
using DesktopShortcutAdvisor::DesktopShortcutFacts;

namespace {

struct AdviceCase {
    const char* name;
    std::string recent;
    std::string reverseRecent;
    DesktopShortcutFacts facts;
    // field ("recent" or "reverseRecent"), shortcut, and the start of the reason.
    std::vector<std::tuple<std::string, std::string, std::string>> expected;
};

// A refused grab is named with the manager that keeps the key by default and how to free it there; a manager
// that takes the Super key alone is named whether or not the grab succeeded (by its name alone where the display
// could not be asked); otherwise the general advice holds.
TEST(DesktopShortcutAdvisorTests, NamesTheManagerThatKeepsAShortcutAndHowToFreeIt) {
    const std::vector<AdviceCase> cases{
        {"xfwm4 holds Super+Tab", "Command-Tab", "Command-Backtick", {"Xfwm4", true, false, std::nullopt},
         {{"recent", "Command-Tab", "is kept by Xfwm4 for switching windows; free it with: xfconf-query"}}},
        {"xfwm4 freed: nothing to say", "Command-Tab", "Command-Backtick", {"Xfwm4", false, false, std::nullopt}, {}},
        {"metacity holds both", "Command-Tab", "Command-Backtick", {"Metacity 3.46.1", true, true, std::nullopt},
         {{"recent", "Command-Tab", "is kept by Metacity for switching applications; free it with: gsettings set "
                                    "org.gnome.desktop.wm.keybindings switch-applications"},
          {"reverseRecent", "Command-Backtick", "is kept by Metacity for switching an application's windows"}}},
        {"mutter's overlay key even with the grab, the display unasked", "Command-Tab", "Command-Backtick", {"GNOME Shell", false, false, std::nullopt},
         {{"recent", "Command-Tab", "never arrives: GNOME Shell takes the Super key alone for the Activities overview; "
                                    "free it with: gsettings set org.gnome.mutter overlay-key ''"},
          {"reverseRecent", "Command-Backtick", "never arrives: GNOME Shell takes the Super key alone"}}},
        {"icewm's Win95Keys spare Alt", "Option-Tab", "Command-Backtick", {"IceWM 3.3.1 (Linux 6.1.0/x86_64)", false, false, std::nullopt},
         {{"reverseRecent", "Command-Backtick", "never arrives: IceWM takes the Super key alone for its start menu; "
                                                "free it with Win95Keys=0"}}},
        {"mutter with its overlay key freed", "Command-Tab", "Command-Backtick", {"Mutter", false, false, false}, {}},
        {"icewm with Win95Keys=0", "Command-Tab", "Command-Backtick", {"IceWM 3.3.1", false, false, false}, {}},
        {"mutter's overlay key seen on the display", "Option-Tab", "Command-Backtick", {"Mutter", false, false, true},
         {{"reverseRecent", "Command-Backtick", "never arrives: Mutter takes the Super key alone for the Activities "
                                                "overview; free it with: gsettings set org.gnome.mutter overlay-key ''"}}},
        {"another program under a manager that leaves Super alone", "Command-Tab", "Command-Backtick",
         {"Xfwm4", true, false, true},
         {{"recent", "Command-Tab", "never arrives: another program takes the Super key alone"},
          {"reverseRecent", "Command-Backtick", "never arrives: another program takes the Super key alone"}}},
        {"another program under an unknown manager", "Command-Tab", "Option-Backtick", {"Openbox", false, false, true},
         {{"recent", "Command-Tab", "never arrives: another program takes the Super key alone"}}},
        {"another program without a manager", "Command-Tab", "Command-Backtick", {"", false, false, true},
         {{"recent", "Command-Tab", "never arrives: another program takes the Super key alone"},
          {"reverseRecent", "Command-Backtick", "never arrives: another program takes the Super key alone"}}},
        {"fluxbox", "Command-Tab", "Command-Backtick", {"Fluxbox", true, false, std::nullopt},
         {{"recent", "Command-Tab", "is kept by Fluxbox for switching tabs; free it by removing the line"}}},
        {"awesome", "Command-Tab", "Command-Backtick", {"awesome", true, false, std::nullopt},
         {{"recent", "Command-Tab", "is kept by awesome for going back to the previous window"}}},
        {"MATE's manager binds nothing there", "Command-Tab", "Command-Backtick", {"Metacity (Marco)", true, false, std::nullopt},
         {{"recent", "Command-Tab", "is used by another program (the window manager is Marco)"}}},
        {"a manager that binds nothing there", "Command-Tab", "Command-Backtick", {"i3", true, false, std::nullopt},
         {{"recent", "Command-Tab", "is used by another program (the window manager is i3)"}}},
        {"no manager", "Command-Tab", "Command-Backtick", {"", false, true, std::nullopt},
         {{"reverseRecent", "Command-Backtick", "is used by another program"}}},
        {"the manager's own bindings stay", "Command-Space", "Command-Backtick", {"Mutter", false, false, false},
         {{"recent", "Command-Space", "replaces the GNOME shortcut for switching input sources"},
          {"reverseRecent", "Command-Backtick", "replaces the GNOME shortcut for cycling an app's windows"}}},
        {"no GNOME shortcut under another manager", "Command-Space", "Control-Space", {"KWin", false, false, false},
         {{"reverseRecent", "Control-Space", "replaces the input method shortcut"}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto found = DesktopShortcutAdvisor::warnings(true, testCase.recent, testCase.reverseRecent, testCase.facts);
        ASSERT_EQ(found.size(), testCase.expected.size());
        for (std::size_t index = 0; index < found.size(); ++index) {
            const auto& [field, shortcut, reason] = testCase.expected[index];
            EXPECT_EQ(toString(found[index].field), field);
            EXPECT_EQ(found[index].shortcut, shortcut);
            EXPECT_EQ(found[index].reason.substr(0, reason.size()), reason) << found[index].reason;
        }
    }
    EXPECT_TRUE(DesktopShortcutAdvisor::warnings(false, "Command-Tab", "Command-Backtick", {"GNOME Shell", true, true, std::nullopt}).empty());
    EXPECT_EQ(DesktopShortcutAdvisor::desktopName("Xfwm4"), "Xfce");
    EXPECT_EQ(DesktopShortcutAdvisor::desktopName("Metacity (Marco)"), "MATE");
    EXPECT_EQ(DesktopShortcutAdvisor::desktopName("Fluxbox"), std::nullopt);
    EXPECT_EQ(DesktopShortcutAdvisor::desktopName("Blackbox"), std::nullopt);
}

}  // namespace
