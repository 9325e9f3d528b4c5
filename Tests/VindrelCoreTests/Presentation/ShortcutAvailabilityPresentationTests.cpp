/*
 * Checks the sentence that tells the user which configured shortcut does not arrive, and why. A
 * table pairs settings and desktop facts with the exact text, or with null when nothing is to be
 * said. Each row goes through the availability presentation first, and when that has a text, the
 * same inputs go through the summary presentation, which must repeat both the text and its detail
 * as a warning. The later checks cover the summary without a failure and the wording of window
 * manager names.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/ShortcutAvailabilityPresentation.hpp"
#include "VindrelCore/Presentation/ShortcutSummaryPresentation.hpp"

using namespace vindrel;

namespace {

// The names stand by position: Command-Tab comes out as Super+Tab and Option-Backtick as Alt+`, so
// the first two entries serve Command and Option. Reordering the list changes the expected texts.
ShortcutNaming linuxNaming() {
    ShortcutNaming naming;
    naming.modifierNames = {"Super", "Alt", "Ctrl", "Shift"};
    naming.separator = "+";
    return naming;
}

// The two texts use the stored spelling, such as Command-Tab. The naming passed to the
// presentation turns them into what the user reads.
AppSettings shortcuts(const char* recent, const char* reverseRecent, bool enabled = true) {
    AppSettings settings;
    settings.keyboardShortcutsEnabled = enabled;
    settings.switcherHotkeyDescription = recent;
    settings.switcherReverseHotkeyDescription = reverseRecent;
    return settings;
}

}  // namespace

// A shortcut that does not reach the application is said with the manager's name and where to learn to free it;
// one that arrives, or a desktop-wide coexistence note, is no such failure.
TEST(ShortcutAvailabilityPresentationTests, SaysWhichShortcutDoesNotWorkAndWhoHasIt) {
    using Facts = DesktopShortcutAdvisor::DesktopShortcutFacts;
    // The facts hold the manager's name, whether the first shortcut is refused, whether the second
    // is, and whether Super alone is taken. With true, false, false only Super+Tab is named; with
    // Super taken, both are named though neither is refused by itself.
    const struct {
        const char* name;
        AppSettings settings;
        Facts facts;
        const char* text;
    } cases[] = {
        {"xfwm4 keeps Super+Tab", shortcuts("Command-Tab", "Command-Backtick"), {"Xfwm4", true, false, false},
         "Super+Tab does not work yet: another program holds it (the window manager is Xfwm4 (Xfce)). Settings \u2192 "
         "Shortcuts shows how to free it."},
        {"both refused, manager unknown here", shortcuts("Command-Tab", "Command-Backtick"), {"Openbox", true, true, false},
         "Super+Tab and Super+` do not work yet: another program holds them (the window manager is Openbox). Settings "
         "\u2192 Shortcuts shows how to free them."},
        {"mutter takes Super alone", shortcuts("Command-Tab", "Command-Backtick"), {"Mutter", false, false, true},
         "Super+Tab and Super+` do not work yet: another program takes the Super key alone (the window manager is "
         "Mutter (GNOME)). Settings \u2192 Shortcuts shows how to free them."},
        {"no manager", shortcuts("Option-Tab", "Option-Backtick"), {"", false, true, std::nullopt},
         "Alt+` does not work yet: another program holds it. Settings \u2192 Shortcuts shows how to free it."},
        {"all arrive", shortcuts("Command-Tab", "Command-Backtick"), {"Xfwm4", false, false, false}, nullptr},
        {"a coexistence note only", shortcuts("Control-Space", "Command-Backtick"), {"i3", false, false, false}, nullptr},
        {"shortcuts off", shortcuts("Command-Tab", "Command-Backtick", false), {"Xfwm4", true, true, false}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = ShortcutAvailabilityPresentation::current(c.settings, c.facts, linuxNaming());
        // This must end the test on a mismatch, because the checks below read the optional and
        // compare with a text that is null when no message is expected.
        ASSERT_EQ(shown.has_value(), c.text != nullptr);
        if (!shown) continue;
        EXPECT_EQ(shown->text, c.text);
        EXPECT_FALSE(shown->detail.empty());
        // The summary of the welcome and About windows says it first, as a warning, with the advice as its help.
        const auto summary = ShortcutSummaryPresentation::current(c.settings, linuxNaming(), c.facts);
        EXPECT_EQ(summary.footnote, c.text);
        EXPECT_EQ(summary.footnoteDetail, shown->detail);
        EXPECT_TRUE(summary.footnoteShowsWarning);
    }
    // These are the shortcuts of the first row with the refusal cleared, so the warning has to
    // give way to the ordinary footnote.
    const auto freed = ShortcutSummaryPresentation::current(shortcuts("Command-Tab", "Command-Backtick"), linuxNaming(),
                                                            Facts{"Xfwm4", false, false, false});
    EXPECT_EQ(freed.footnote, "Recommended shortcuts are selected.");
    EXPECT_FALSE(freed.footnoteShowsWarning);
    // Under KWin no GNOME shortcut is named.
    const auto kwin = ShortcutSummaryPresentation::current(shortcuts("Command-Space", "Command-Backtick"), linuxNaming(),
                                                           Facts{"KWin", false, false, false});
    // Without desktop facts, Command-Space and Command-Backtick give two GNOME warnings; with KWin
    // as the manager the same pair counts as replacing nothing.
    EXPECT_EQ(kwin.footnote, "Your shortcuts don't replace any common desktop shortcuts.");
}

// A known manager gets its desktop in parentheses, while i3 and an empty name come back unchanged.
TEST(ShortcutAvailabilityPresentationTests, NamesTheRunningManagerAsTheLogDoes) {
    EXPECT_EQ(ShortcutAvailabilityPresentation::managerLabel("Xfwm4"), "Xfwm4 (Xfce)");
    EXPECT_EQ(ShortcutAvailabilityPresentation::managerLabel("i3"), "i3");
    EXPECT_EQ(ShortcutAvailabilityPresentation::managerLabel(""), "");
    // The label goes in before the closing period, after a colon. A sentence without that period,
    // or an empty name, therefore leaves the sentence as it was.
    EXPECT_EQ(ShortcutAvailabilityPresentation::namingManager("A window manager is running.", "Metacity (Marco)"),
              "A window manager is running: Metacity (Marco) (MATE).");
    EXPECT_EQ(ShortcutAvailabilityPresentation::namingManager("A window manager is running.", ""),
              "A window manager is running.");
    EXPECT_EQ(ShortcutAvailabilityPresentation::namingManager("No period", "i3"), "No period");
}
