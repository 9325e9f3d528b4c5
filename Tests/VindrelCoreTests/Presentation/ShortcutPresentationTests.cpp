/*
 * Checks the texts that the shortcut settings and summaries show for a pair of stored shortcut
 * descriptions. The descriptions are free text, so several tests feed aliases, stray spaces and
 * unparseable words to show where a text is normalized and where it is kept as written. The
 * summary footnote is tested first, then its single rows, then the restore button and the recorder
 * fields. The tests share no state; each builds its own settings or passes plain strings.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/ShortcutDefaultsPresentation.hpp"
#include "VindrelCore/Presentation/ShortcutFieldPresentation.hpp"
#include "VindrelCore/Presentation/ShortcutSummaryPresentation.hpp"
#include "VindrelCore/Presentation/ShortcutSummaryRowPresentation.hpp"
#include "VindrelCore/Presentation/VindrelFeatureName.hpp"

using namespace vindrel;

// The order of the conditions matters: disabled shortcuts win over everything else. The first row
// holds Command-Space, which gives a warning in the second row, yet reports only that shortcuts
// are off.
TEST(ShortcutPresentationTests, SummaryFootnoteFollowsTheFirstMatchingCondition) {
    struct Case {
        bool enabled;
        std::string recent, reverseRecent;
        ShortcutSummaryPresentation expected;
    };
    // One sentence per replaced desktop shortcut, joined by a space. The second row expects this
    // same string as both footnote and detail.
    const std::string spotlight =
        "\u2318Space replaces the GNOME shortcut for switching input sources. \u2318` replaces the GNOME shortcut for "
        "cycling an app's windows.";
    // Each expected value is the title, footnote, optional detail and warning flag. The third row
    // is written as cmd+tab and command-backtick and still counts as the recommended pair, so
    // parsed shortcuts are compared rather than spelling.
    const std::vector<Case> cases = {
        {false, "Command-Space", "Control-Space",
         {"Keyboard shortcuts", "Global keyboard shortcuts are disabled in Settings. Menu actions still work.",
          std::nullopt, false}},
        {true, "Command-Space", "Command-Backtick", {"Keyboard shortcuts", spotlight, spotlight, true}},
        {true, "cmd+tab", "command-backtick",
         {"Keyboard shortcuts", "Recommended shortcuts are selected.", std::nullopt, false}},
        {true, "Option-Tab", "Option-Backtick",
         {"Keyboard shortcuts", "Your shortcuts don't replace any common desktop shortcuts.", std::nullopt, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recent + " / " + c.reverseRecent);
        AppSettings settings;
        settings.keyboardShortcutsEnabled = c.enabled;
        settings.switcherHotkeyDescription = c.recent;
        settings.switcherReverseHotkeyDescription = c.reverseRecent;
        EXPECT_EQ(ShortcutSummaryPresentation::current(settings), c.expected);
    }
    EXPECT_EQ(ShortcutSummaryPresentation::current(AppSettings::defaults()).footnote, "Recommended shortcuts are selected.");
    // Both shortcuts have to match their defaults; the last call below fails on the second one
    // alone.
    const auto recommended = [](std::string recent, std::string reverseRecent) {
        AppSettings settings;
        settings.switcherHotkeyDescription = std::move(recent);
        settings.switcherReverseHotkeyDescription = std::move(reverseRecent);
        return ShortcutSummaryPresentation::usesRecommendedDefaultShortcuts(settings);
    };
    // Spaces around the parts and the alias grave are accepted: these two parse to Command-Tab and
    // Command-Backtick.
    EXPECT_TRUE(recommended(" cmd + tab", "command-grave"));
    // Unparseable texts are compared untrimmed and never equal a default.
    EXPECT_FALSE(recommended("Command-Tab", "Backtick"));
}

TEST(ShortcutPresentationTests, SummaryRows) {
    using Row = ShortcutSummaryRowPresentation;
    // A row shows the shortcut with symbols but gives assistive technology the spelled-out form,
    // so the two texts differ for the same input.
    EXPECT_EQ(Row::current(VindrelFeatureName::recentWindows, "Command-Tab"),
              (Row{"Recent Windows", "\u2318Tab", "Recent Windows shortcut", "Command-Tab",
                   "Switches through windows in recent-use order."}));
    // The title is trimmed before it selects the help text; with the newline left in, it would not
    // match the feature name. The alias cmd+` is spelled out as Command-Backtick.
    EXPECT_EQ(Row::current(" Current App Windows\n", "cmd+`"),
              (Row{"Current App Windows", "\u2318`", "Current App Windows shortcut", "Command-Backtick",
                   "Switches through windows in the current app."}));
    // A blank title falls back to the word Shortcut, which also becomes the stem of the label,
    // hence the doubled word. A text that does not parse is shown as it is.
    EXPECT_EQ(Row::current("  ", "x"), (Row{"Shortcut", "x", "Shortcut shortcut", "x", "Configured keyboard shortcut."}));
    // For unparseable text the display keeps the outer spaces, while the accessibility value is
    // trimmed.
    EXPECT_EQ(Row::current("Search", " bad "), (Row{"Search", " bad ", "Search shortcut", "bad", "Configured keyboard shortcut."}));
    const Row empty = Row::current("Sidebar", "");
    // An empty shortcut stays empty on screen but needs a spoken value. Whitespace alone counts as
    // empty for that purpose.
    EXPECT_EQ(empty.shortcutDisplayText, "");
    EXPECT_EQ(empty.accessibilityValue, "Not configured");
    EXPECT_EQ(Row::current("Sidebar", " \n").accessibilityValue, "Not configured");
}

TEST(ShortcutPresentationTests, RestoreDefaultsButtonAndRecorderFields) {
    // The flag says whether restoring is offered. Outer spaces do not count as a difference, so
    // this pair is already at the defaults.
    EXPECT_EQ(ShortcutDefaultsPresentation::current(" Command-Tab ", "Command-Backtick"),
              (ShortcutDefaultsPresentation{false, "Default shortcuts are already selected."}));
    EXPECT_EQ(ShortcutDefaultsPresentation::current("cmd-tab", "Option-Tab"),
              (ShortcutDefaultsPresentation{true, "Restore default shortcuts."}));
    // One differing field is enough: the second shortcut is the default here, but the first is
    // empty.
    EXPECT_EQ(ShortcutDefaultsPresentation::current("", "Command-Backtick"),
              (ShortcutDefaultsPresentation{true, "Restore default shortcuts."}));

    const auto recentField = ShortcutFieldPresentation::current(HotkeySettingsField::recent);
    EXPECT_EQ(recentField,
              (ShortcutFieldPresentation{
                  "Recent Windows shortcut",
                  "Shortcut for Recent Windows. Use Command, Option, Control, or Shift with Space, Tab, or Backtick.",
                  "Turn on Enable global keyboard shortcuts to edit this shortcut."}));
    // The help depends on whether the field can be edited: true explains which keys to use, false
    // tells the user which setting to turn on first.
    const auto currentAppField = ShortcutFieldPresentation::current(HotkeySettingsField::reverseRecent);
    EXPECT_EQ(currentAppField.accessibilityLabel, "Current App Windows shortcut");
    EXPECT_EQ(currentAppField.helpWhen(true),
              "Shortcut for Current App Windows. Use Command, Option, Control, or Shift with Space, Tab, or Backtick.");
    EXPECT_EQ(currentAppField.helpWhen(false), "Turn on Enable global keyboard shortcuts to edit this shortcut.");
}
