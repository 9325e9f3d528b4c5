/*
 * Checks the status menu as a whole by turning its entries into plain text and comparing that with
 * the full menu expected. Each table row travels one path: settings and flags go into
 * StatusMenuPresentation::sections, the sections become a flat list in StatusMenuModel::entries,
 * and render writes that list as lines. A second test skips the presentation step and asks the
 * model directly for the command of a role and for single entries.
 */
#include <gtest/gtest.h>

#include "VindrelApp/AppLifecycle/StatusMenuModel.hpp"

using namespace vindrel;

namespace {

// Folds two separate inputs into one column: off clears the enabled setting, while paused leaves
// the setting on and raises the pause flag passed beside it.
enum class Shortcuts { on, off, paused };

// One line a menu entry: the title, then "(off)" when disabled, "(on)" when checked, the shortcut in
// brackets and "!" when choosing it does nothing; "--" for a separator.
std::string render(const std::vector<StatusMenuEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        // The newline goes in front of every line but the first, so the text has no trailing
        // newline and the expected strings can end in "Quit Vindrel".
        if (!text.empty()) text += '\n';
        if (entry.isSeparator) {
            text += "--";
            // Leaves before the action check below, so a separator never gains a "!".
            continue;
        }
        text += entry.title;
        if (!entry.isEnabled) text += " (off)";
        if (entry.isChecked) text += " (on)";
        // Independent of the enabled mark: a status row gives "Can't Read Windows (off) !", while
        // a disabled "Check for Updates…" gives "(off)" alone because its command is still set.
        if (!entry.action) text += " !";
    }
    return text;
}

struct MenuCase {
    Shortcuts shortcuts;
    bool developerMode;
    WindowEngineStatus engine;
    bool trusted;
    bool updatesConfigured;
    std::string expected;
};

// Ends in a newline because each case goes straight on with its updates line. Being a std::string,
// it also lets the cases join literals to it with +.
const std::string appSection = "About Vindrel\nWelcome Guide\nSettings\u2026\n";

}  // namespace

TEST(StatusMenuModelTests, SectionsEnabledStatesChecksAndShortcutsAcrossEveryInput) {
    // Shared by two cases that differ in developer mode: without it the engine section ends in
    // "Copy Support Summary", with it that line is absent and the diagnostics rows appear.
    const auto unavailable = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::connectionFailed);
    // The accessibility lines depend on trust and developer mode together: untrusted shows both
    // the request and the settings link, trusted shows neither, and trusted in developer mode
    // keeps the settings link alone.
    const std::vector<MenuCase> cases = {
        {Shortcuts::on, false, WindowEngineStatus::ready(), true, true,
         "Pause Keyboard Shortcuts\n--\n" + appSection + "Check for Updates\u2026\n--\nQuit Vindrel"},
        {Shortcuts::paused, false, WindowEngineStatus::starting(), true, false,
         "Resume Keyboard Shortcuts\n--\n" + appSection + "Check for Updates\u2026 (off)\n--\nQuit Vindrel"},
        {Shortcuts::off, false, WindowEngineStatus::ready(), false, false,
         "Enable Keyboard Shortcuts in Settings\n--\n" + appSection +
             "Check for Updates\u2026 (off)\nRequest Accessibility Permission\nOpen Accessibility Settings\n--\n"
             "Quit Vindrel"},
        {Shortcuts::on, false, unavailable, true, true,
         "Pause Keyboard Shortcuts\n--\nCan't Read Windows (off) !\nTry Again\nCopy Support Summary\n--\n" + appSection +
             "Check for Updates\u2026\n--\nQuit Vindrel"},
        {Shortcuts::on, true, unavailable, false, true,
         "Pause Keyboard Shortcuts\n--\nOpen Diagnostics\nRefresh Status\n--\n"
         "Recent Hotkey: registering... (off) !\nCurrent App Hotkey: registering... (off) !\n--\n"
         "Accessibility: loading... (off) !\nWindows: loading... (off) !\nDisplays: loading... (off) !\n"
         "Recent: loading... (off) !\nCurrent App: loading... (off) !\nFocused: loading... (off) !\n--\n"
         "Can't Read Windows (off) !\nTry Again\n--\n" + appSection +
             "Check for Updates\u2026\nRequest Accessibility Permission\nOpen Accessibility Settings\n--\n"
             "Quit Vindrel"},
        {Shortcuts::paused, true, WindowEngineStatus::ready(), true, false,
         "Resume Keyboard Shortcuts\n--\nOpen Diagnostics\nRefresh Status\n--\n"
         "Recent Hotkey: registering... (off) !\nCurrent App Hotkey: registering... (off) !\n--\n"
         "Accessibility: loading... (off) !\nWindows: loading... (off) !\nDisplays: loading... (off) !\n"
         "Recent: loading... (off) !\nCurrent App: loading... (off) !\nFocused: loading... (off) !\n--\n" +
             appSection + "Check for Updates\u2026 (off)\nOpen Accessibility Settings\n--\nQuit Vindrel"},
    };
    for (const auto& menuCase : cases) {
        AppSettings settings = AppSettings::defaults();
        settings.keyboardShortcutsEnabled = menuCase.shortcuts != Shortcuts::off;
        settings.developerModeEnabled = menuCase.developerMode;
        const auto entries = StatusMenuModel::entries(StatusMenuPresentation::sections(
            settings, menuCase.shortcuts == Shortcuts::paused, menuCase.trusted, menuCase.updatesConfigured, menuCase.engine));
        // EXPECT lets the remaining cases run after a mismatch, and the two printed texts are what
        // identify the failing case, as the rows carry no label.
        EXPECT_EQ(render(entries), menuCase.expected);
    }
}

TEST(StatusMenuModelTests, EachRoleRunsItsCommandAndTheRequestOnlyWhileEnabled) {
    // Resuming has no command of its own; it shares the toggle, so the result depends on the
    // paused state at the time it runs.
    EXPECT_EQ(StatusMenuModel::action(StatusMenuItemRole::resumeKeyboardShortcuts),
              StatusItemAction::toggleKeyboardShortcutsPaused);
    // Choosing this entry leads to the settings window and does not switch the shortcuts on by
    // itself.
    EXPECT_EQ(StatusMenuModel::action(StatusMenuItemRole::enableKeyboardShortcutsInSettings), StatusItemAction::openSettings);
    EXPECT_EQ(StatusMenuModel::action(StatusMenuItemRole::retryWindowEngine), StatusItemAction::retryWindowEngine);

    const auto enabled = StatusMenuModel::entry({StatusMenuItemRole::requestAccessibilityPermission, "Request", true, true});
    EXPECT_EQ(enabled.action, StatusItemAction::requestAccessibilityPermission);
    EXPECT_TRUE(enabled.isChecked);
    const auto disabled = StatusMenuModel::entry({StatusMenuItemRole::requestAccessibilityPermission, "Request", false, false});
    // The command is withheld from the entry itself, so a disabled request has nothing to run even
    // if it is chosen.
    EXPECT_EQ(disabled.action, std::nullopt) << "a disabled request has no command";
    EXPECT_FALSE(disabled.isChecked);
    // Only the request shows a state.
    EXPECT_FALSE(StatusMenuModel::entry({StatusMenuItemRole::about, "About", true, true}).isChecked);
}
