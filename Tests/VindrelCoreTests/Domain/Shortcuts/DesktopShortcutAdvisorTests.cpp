/*
 * Tests the advice shown when a desktop may keep the chosen shortcuts from working.
 * DesktopShortcutAdvisor::warnings takes the two shortcuts and what is known about the desktop,
 * and returns for each troubled field a reason and, where known, the commands that free the key.
 * HotkeyCoexistenceAdvisor::summary then joins such warnings into one text, naming shortcuts
 * through a callback. The first test walks a table of window managers; the second fixes the exact
 * commands and the layout of the summary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"

using namespace vindrel;
using DesktopShortcutAdvisor::DesktopShortcutFacts;

namespace {

// One row of the table: the inputs of a call to warnings and the warnings it should return, in
// order. An empty expected list means that nothing may be reported.
struct AdviceCase {
    const char* name;
    std::string recent;
    std::string reverseRecent;
    // In order: the window manager's name, whether the grab of the recent shortcut was refused,
    // the same for the reverse one, and whether something takes the Super key alone. The last is
    // optional; nullopt means that the display could not be asked, which is different from a known
    // false.
    DesktopShortcutFacts facts;
    // field ("recent" or "reverseRecent"), shortcut, and the start of the reason.
    std::vector<std::tuple<std::string, std::string, std::string>> expected;
};

// A refused grab is named with the manager that keeps the key by default and how to free it there; a manager
// that takes the Super key alone is named whether or not the grab succeeded (by its name alone where the display
// could not be asked); otherwise the general advice holds.
TEST(DesktopShortcutAdvisorTests, NamesTheManagerThatKeepsAShortcutAndHowToFreeIt) {
    // The optional fact decides between similar rows. Mutter with false draws no warning for the
    // default pair, with true it is named as the taker of Super, and with nullopt GNOME Shell is
    // blamed by name alone. For Xfwm4, true outranks the refused grab: the reason becomes "another
    // program takes the Super key alone". Advice can also depend on the other shortcut: under
    // Mutter with false, Command-Backtick is silent beside Command-Tab but reported beside
    // Command-Space.
    const std::vector<AdviceCase> cases{
        {"xfwm4 holds Super+Tab", "Command-Tab", "Command-Backtick", {"Xfwm4", true, false, std::nullopt},
         {{"recent", "Command-Tab", "is kept by Xfwm4 for switching windows; free it with:"}}},
        {"xfwm4 freed: nothing to say", "Command-Tab", "Command-Backtick", {"Xfwm4", false, false, std::nullopt}, {}},
        {"metacity holds both", "Command-Tab", "Command-Backtick", {"Metacity 3.46.1", true, true, std::nullopt},
         {{"recent", "Command-Tab", "is kept by Metacity for switching applications; free it with:"},
          {"reverseRecent", "Command-Backtick", "is kept by Metacity for switching an application's windows"}}},
        {"mutter's overlay key even with the grab, the display unasked", "Command-Tab", "Command-Backtick", {"GNOME Shell", false, false, std::nullopt},
         {{"recent", "Command-Tab", "never arrives: GNOME Shell takes the Super key alone for the Activities overview, "
                                    "and keeps it for switching applications; free it with:"},
          {"reverseRecent", "Command-Backtick", "never arrives: GNOME Shell takes the Super key alone"}}},
        {"icewm's Win95Keys spare Alt", "Option-Tab", "Command-Backtick", {"IceWM 3.3.1 (Linux 6.1.0/x86_64)", false, false, std::nullopt},
         {{"reverseRecent", "Command-Backtick", "never arrives: IceWM takes the Super key alone for its start menu; "
                                                "free it with:"}}},
        {"mutter with its overlay key freed", "Command-Tab", "Command-Backtick", {"Mutter", false, false, false}, {}},
        {"icewm with Win95Keys=0", "Command-Tab", "Command-Backtick", {"IceWM 3.3.1", false, false, false}, {}},
        {"mutter's overlay key seen on the display", "Option-Tab", "Command-Backtick", {"Mutter", false, false, true},
         {{"reverseRecent", "Command-Backtick", "never arrives: Mutter takes the Super key alone for the Activities "
                                                "overview, and keeps it for switching an application's windows; free it with:"}}},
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
         {{"recent", "Command-Tab", "is kept by Fluxbox for switching tabs; free it with:"}}},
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
        // Stops the test on a mismatch, because the loop below indexes expected with positions
        // from found. It also catches a surplus warning, which comparing only the expected entries
        // would miss.
        ASSERT_EQ(found.size(), testCase.expected.size());
        for (std::size_t index = 0; index < found.size(); ++index) {
            // Compared by position, so a warning for the recent field has to come before one for
            // the reverse field.
            const auto& [field, shortcut, reason] = testCase.expected[index];
            EXPECT_EQ(toString(found[index].field), field);
            EXPECT_EQ(found[index].shortcut, shortcut);
            // Only the start of the reason is compared, since the table leaves out the commands
            // that may follow. substr from 0 shortens itself to the text available, so a reason
            // that is too short fails the comparison instead of throwing; the full reason is
            // printed on failure.
            EXPECT_EQ(found[index].reason.substr(0, reason.size()), reason) << found[index].reason;
        }
    }
    // With false as the first argument nothing is reported, even though both grabs are refused
    // under a manager known to keep these keys.
    EXPECT_TRUE(DesktopShortcutAdvisor::warnings(false, "Command-Tab", "Command-Backtick", {"GNOME Shell", true, true, std::nullopt}).empty());
    EXPECT_EQ(DesktopShortcutAdvisor::desktopName("Xfwm4"), "Xfce");
    // The name in parentheses decides: plain Metacity and its Marco variant share the first word,
    // yet this one has to lead to MATE.
    EXPECT_EQ(DesktopShortcutAdvisor::desktopName("Metacity (Marco)"), "MATE");
    // A manager that belongs to no particular desktop gives an empty optional, so a caller has to
    // handle the missing name.
    EXPECT_EQ(DesktopShortcutAdvisor::desktopName("Fluxbox"), std::nullopt);
    EXPECT_EQ(DesktopShortcutAdvisor::desktopName("Blackbox"), std::nullopt);
}

// Each command that frees a shortcut comes apart from the sentence, every binding the manager holds for it in both
// directions (Mutter's overlay key and its switchers forward and back), then any step left to the user; the summary
// puts each on a line of its own, with no sentence's period after a command.
TEST(DesktopShortcutAdvisorTests, NamesEveryCommandThatFreesAShortcutEachOnALineOfItsOwn) {
    // Neither grab is refused here; the last fact alone, Super being taken, is enough for both
    // shortcuts to get a warning with commands.
    const auto mutter = DesktopShortcutAdvisor::warnings(true, "Command-Tab", "Command-Backtick", {"Mutter", false, false, true});
    ASSERT_EQ(mutter.size(), 2u);
    // The overlay key comes first, then the forward and the backward switcher. The new bindings
    // keep the Alt variants, so switching with Alt+Tab goes on working after the Super ones are
    // given up.
    EXPECT_EQ(mutter[0].commands,
              (std::vector<std::string>{
                  "gsettings set org.gnome.mutter overlay-key ''",
                  "gsettings set org.gnome.desktop.wm.keybindings switch-applications \"['<Alt>Tab']\"",
                  "gsettings set org.gnome.desktop.wm.keybindings switch-applications-backward \"['<Shift><Alt>Tab']\""}));
    // The overlay key command appears again because each warning has to be complete on its own: a
    // user may be shown only one of them.
    EXPECT_EQ(mutter[1].commands,
              (std::vector<std::string>{
                  "gsettings set org.gnome.mutter overlay-key ''",
                  "gsettings set org.gnome.desktop.wm.keybindings switch-group \"['<Alt>Above_Tab']\"",
                  "gsettings set org.gnome.desktop.wm.keybindings switch-group-backward \"['<Shift><Alt>Above_Tab']\""}));
    const auto metacity = DesktopShortcutAdvisor::warnings(true, "Command-Tab", "Command-Backtick", {"Metacity", true, true, false});
    ASSERT_EQ(metacity.size(), 2u);
    // Just the forward and the backward binding: the overlay key command belongs to Mutter and
    // must not be suggested here.
    EXPECT_EQ(metacity[0].commands.size(), 2u) << "no overlay key";
    const auto fluxbox = DesktopShortcutAdvisor::warnings(true, "Command-Tab", "Command-Backtick", {"Fluxbox", true, false, false});
    ASSERT_EQ(fluxbox.size(), 1u);

    // Mixes warnings from two managers to cover both layouts at once: Fluxbox has a command
    // followed by a step for the user, Mutter has three commands and no such step. The callback
    // supplies the names shown, so "Command-Tab" appears as "Super+Tab", while the commands are
    // passed through unchanged.
    EXPECT_EQ(HotkeyCoexistenceAdvisor::summary({fluxbox[0], mutter[1]}, [](std::string_view shortcut) {
                  return shortcut == "Command-Tab" ? std::string("Super+Tab") : std::string("Super+`");
              }),
              "Super+Tab is kept by Fluxbox for switching tabs; free it with:\n"
              "sed -i -e '/^Mod4 Tab :NextTab/d' -e '/^Mod4 Shift Tab :PrevTab/d' ~/.fluxbox/keys\n"
              "Then choose Reconfigure in Fluxbox's root menu (or restart Fluxbox).\n"
              "Super+` never arrives: Mutter takes the Super key alone for the Activities overview, and keeps it for "
              "switching an application's windows; free it with:\n"
              "gsettings set org.gnome.mutter overlay-key ''\n"
              "gsettings set org.gnome.desktop.wm.keybindings switch-group \"['<Alt>Above_Tab']\"\n"
              "gsettings set org.gnome.desktop.wm.keybindings switch-group-backward \"['<Shift><Alt>Above_Tab']\"");
    // Sentences alone stay one paragraph.
    EXPECT_EQ(HotkeyCoexistenceAdvisor::summary({{HotkeySettingsField::recent, "Command-Tab", "is used by another program"},
                                                 {HotkeySettingsField::reverseRecent, "Command-Backtick", "is used by another program"}},
                                                [](std::string_view shortcut) { return std::string(shortcut); }),
              "Command-Tab is used by another program. Command-Backtick is used by another program.");
}

}  // namespace
