/*
 * Checks short texts that depend on the mode and on which values are present: the status bar
 * tooltip, the version line, display names and the restore defaults control. The tooltip gets most
 * of the cases, since developer mode, the shortcut switch, the pause state and the presence of a
 * runtime report all decide its content. A report with no data and a fixed six-line text built for
 * it serve the developer cases.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/StatusBarTooltipPresentation.hpp"

using namespace vindrel;

namespace {

// The snapshot is empty and the optional values are absent, so each tooltip line shows its zero or
// unavailable form.
RuntimeStatusReport emptyReport() {
    return RuntimeStatusReport(WindowIndexSnapshot{}, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
}

// The text for the empty report, without a closing newline; the shortcut cases append their own
// line to it.
const std::string sixLines =
    "Accessibility: not granted\nWindows: 0 (0 titled, 0 untitled)\nDisplays: 0 (0 assigned, 0 unassigned)\n"
    "Recent: 0 remembered\nCurrent App: unavailable\nFocused: unavailable";

}  // namespace

TEST(StatusBarTooltipPresentationTests, TooltipByModeShortcutsAndReport) {
    struct Case {
        bool developer, shortcutsEnabled, paused, withReport;
        std::string expected;
    };
    // The first shortcut is left as constructed and appears with its symbol. The second cannot be
    // parsed and is shown word for word.
    const std::string userLines = "Vindrel shortcuts\n\u2318Tab Recent Windows\nbad shortcut Current App Windows";
    // Six lines need both developer mode and a report; the second row has the mode but no report
    // and falls back to the user text. Disabled wins over paused: the third and last rows have
    // both and mention only the setting.
    const std::vector<Case> cases{
        {false, true, false, true, userLines},
        {true, true, false, false, userLines},
        {false, false, true, false, "Vindrel: keyboard shortcuts disabled in Settings"},
        {false, true, true, false, "Vindrel: keyboard shortcuts paused"},
        {true, true, false, true, sixLines},
        {true, true, true, true, sixLines + "\nShortcuts: paused"},
        {true, false, true, true, sixLines + "\nShortcuts: disabled in Settings"},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        settings.developerModeEnabled = c.developer;
        settings.keyboardShortcutsEnabled = c.shortcutsEnabled;
        settings.switcherReverseHotkeyDescription = "bad shortcut";
        const auto report = c.withReport ? std::optional(emptyReport()) : std::nullopt;
        EXPECT_EQ(StatusBarTooltipPresentation::text(settings, c.paused, report), c.expected);
    }
}

TEST(StatusBarTooltipPresentationTests, AboutVersionAndDisplayNames) {
    // The identifier is appended when the flag is true and the text is present and not blank.
    EXPECT_EQ(AboutVersionPresentation::text("1.2", "org.example.vindrel", false), "Version 1.2");
    EXPECT_EQ(AboutVersionPresentation::text("1.2", "org.example.vindrel", true), "Version 1.2 - org.example.vindrel");
    EXPECT_EQ(AboutVersionPresentation::text("1.2", " \n", true), "Version 1.2");
    EXPECT_EQ(AboutVersionPresentation::text("1.2", std::nullopt, true), "Version 1.2");
    // The blank check does not trim what is printed, so this identifier keeps its own spaces and
    // two follow the dash.
    EXPECT_EQ(AboutVersionPresentation::text("1.2", " id ", true), "Version 1.2 -  id ");

    // The first value is the identifier that is compared with the current display, and the last
    // marks the main display.
    const DisplayInfo main{1, {}, true};
    const DisplayInfo other{2, {}, false};
    EXPECT_EQ(DisplayNamePresentation::title(std::nullopt, 1u), "Display unknown");
    EXPECT_EQ(DisplayNamePresentation::title(main, std::nullopt), "Main display");
    // Matching the current identifier comes before the main flag: display 2 is another display
    // while 1 is current, and the current one once 2 is.
    EXPECT_EQ(DisplayNamePresentation::title(other, 1u), "Other display");
    EXPECT_EQ(DisplayNamePresentation::title(main, 1u), "Current display (main)");
    EXPECT_EQ(DisplayNamePresentation::title(other, 2u), "Current display");
}

TEST(StatusBarTooltipPresentationTests, RestoreDefaultsIgnoresOnlyTheOnboardingFlag) {
    // No settings at all stands for settings that could not be used, so restoring is offered as a
    // way to recover.
    EXPECT_EQ(SettingsRestoreDefaultsPresentation::current(std::nullopt),
              (SettingsRestoreDefaultsPresentation{true, "Restore defaults to recover from invalid settings.",
                                                   "Restore defaults to recover from invalid settings."}));
    auto settings = AppSettings::defaults();
    // Flipping the flag makes the settings differ from the defaults, yet the control must stay off
    // because the flag is not a visible setting.
    settings.onboardingCompleted = !settings.onboardingCompleted;
    EXPECT_EQ(SettingsRestoreDefaultsPresentation::current(settings),
              (SettingsRestoreDefaultsPresentation{false, "Visible settings already use defaults.",
                                                   "Visible settings already use defaults."}));
    // One visible setting away from its default is enough to offer the restore.
    settings.launchAtLoginEnabled = true;
    EXPECT_EQ(SettingsRestoreDefaultsPresentation::current(settings),
              (SettingsRestoreDefaultsPresentation{true, "Restore visible settings to Vindrel defaults.",
                                                   "Restore visible settings to Vindrel defaults."}));
}
