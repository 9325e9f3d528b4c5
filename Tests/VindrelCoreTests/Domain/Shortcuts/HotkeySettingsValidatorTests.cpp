/*
 * Covers the rules for a pair of shortcuts, one for recent windows and one for the current app's
 * windows. Strict validation normalizes the pair or throws an error carrying a reason and a
 * message, while the runtime path replaces or drops bad values so that something can still be
 * registered. Both depend on the backward twin, which is the recent shortcut with Shift added. The
 * advisor tests then check the warnings given when a chosen shortcut is already used by the
 * desktop, which depend on the pair as a whole and on the window manager's name.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidator.hpp"

using namespace vindrel;

namespace {

using Error = HotkeySettingsValidationError;
// Short names for the two fields, used in the expected errors and warnings below.
constexpr auto recent = HotkeySettingsField::recent;
constexpr auto reverse = HotkeySettingsField::reverseRecent;

// Turns the thrown error into a value, so that tests can inspect its reason and messages. The
// normalized pair is discarded, and nullopt means validation passed. An exception of another type
// is not caught here and fails the calling test.
std::optional<Error> validationError(std::string_view a, std::string_view b, bool enabled = true) {
    try {
        HotkeySettingsValidator::validate(enabled, a, b);
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace

TEST(HotkeySettingsValidatorTests, AcceptsAndNormalizesValidPairs) {
    EXPECT_EQ(HotkeySettingsValidator::validate("cmd+tab", " command-` "),
              (ValidatedHotkeySettings{"Command-Tab", "Command-Backtick"}));
    // Recent already holds Shift, so it has no backward twin to collide with.
    EXPECT_EQ(HotkeySettingsValidator::validate("Command-Shift-Tab", "Command-Tab"),
              (ValidatedHotkeySettings{"Command-Shift-Tab", "Command-Tab"}));
}

TEST(HotkeySettingsValidatorTests, ReportsTheFirstFailureInOrderWithItsMessage) {
    // Error::Case is the reason type, which holds one of the Invalid, Duplicate or
    // ReservedForBackwardRecent values; the qualified name keeps it apart from this local struct.
    struct Case {
        std::string recentText, reverseText;
        Error::Case expected;
        std::string message;
    };
    // The recent field is checked first, so "also bad" is never reported in the rows where both
    // are wrong. Invalid carries the trimmed input, so "  Tab \n" is quoted as 'Tab', and blank
    // input is worded as "empty value". The pair rules compare normalized text: "cmd+tab"
    // duplicates Command-Tab, and "Shift-Command-Tab" equals the twin Command-Shift-Tab.
    const std::vector<Case> cases = {
        {"Command-Q", "also bad", Error::Invalid{recent, "Command-Q"},
         "Recent Windows shortcut 'Command-Q' is not valid. Use Command/Option/Control/Shift with Space, Tab, or Backtick."},
        {"   ", "also bad", Error::Invalid{recent, ""},
         "Recent Windows shortcut empty value is not valid. Use Command/Option/Control/Shift with Space, Tab, or Backtick."},
        {"", "Command-Tab", Error::Invalid{recent, ""},
         "Recent Windows shortcut empty value is not valid. Use Command/Option/Control/Shift with Space, Tab, or Backtick."},
        {"Command-Tab", "  Tab \n", Error::Invalid{reverse, "Tab"},
         "Current App Windows shortcut 'Tab' is not valid. Use Command/Option/Control/Shift with Space, Tab, or Backtick."},
        {"Command-Tab", "cmd+tab", Error::Duplicate{reverse, "Command-Tab", recent},
         "Current App Windows shortcut duplicates Recent Windows shortcut (Command-Tab). Choose a different shortcut."},
        {"Command-Tab", "Shift-Command-Tab", Error::ReservedForBackwardRecent{reverse, "Command-Shift-Tab"},
         "Current App Windows shortcut (Command-Shift-Tab) switches Recent Windows in reverse. Choose a different shortcut."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recentText + " / " + c.reverseText);
        const auto error = validationError(c.recentText, c.reverseText);
        // Stops the test when nothing was thrown, since the lines below dereference the optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->reason(), c.expected);
        EXPECT_EQ(error->userMessage(), c.message);
        // what() must give the same text as userMessage() with the default naming, so code that
        // only sees a standard exception reports the same message.
        EXPECT_STREQ(error->what(), c.message.c_str());
    }
}

// The settings window names keys as the keyboard does; the message's shape stays, and only the keys change.
TEST(HotkeySettingsValidatorTests, MessagesNameTheShortcutAsTheKeyboardDoes) {
    // Modifier names are given in the order Command, Option, Control, Shift. Output uses the
    // display order instead, so Command-Shift-Tab becomes "Shift+Super+Tab". Invalid text is
    // quoted as the user typed it, 'Command-Q', and only the hint after it uses the new names.
    ShortcutNaming naming;
    naming.modifierNames = {"Super", "Alt", "Ctrl", "Shift"};
    naming.separator = "+";
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
        {{"Option-Tab", "alt+tab"},
         "Current App Windows shortcut duplicates Recent Windows shortcut (Alt+Tab). Choose a different shortcut."},
        {{"Command-Tab", "Shift-Command-Tab"},
         "Current App Windows shortcut (Shift+Super+Tab) switches Recent Windows in reverse. Choose a different shortcut."},
        {{"Command-Q", "x"}, "Recent Windows shortcut 'Command-Q' is not valid. Use Super/Alt/Ctrl/Shift with Space, Tab, or `."},
    };
    for (const auto& [pair, message] : cases) {
        const auto error = validationError(pair.first, pair.second);
        ASSERT_TRUE(error) << pair.first;
        EXPECT_EQ(error->userMessage(naming), message);
    }
}

// With shortcuts disabled, a bad or duplicate pair must not block saving, so the defaults
// Command-Tab and Command-Backtick come back instead of an error. A valid pair is still normalized
// and kept, as the Option row shows. The last check passes the first pair with shortcuts enabled
// and expects an error.
TEST(HotkeySettingsValidatorTests, DisabledShortcutsFallBackToDefaultsInsteadOfFailing) {
    EXPECT_EQ(HotkeySettingsValidator::validate(false, "garbage", "Command-Tab"),
              (ValidatedHotkeySettings{"Command-Tab", "Command-Backtick"}));
    EXPECT_EQ(HotkeySettingsValidator::validate(false, "Command-Tab", "cmd-tab"),
              (ValidatedHotkeySettings{"Command-Tab", "Command-Backtick"}));
    EXPECT_EQ(HotkeySettingsValidator::validate(false, "opt-tab", "opt-`"),
              (ValidatedHotkeySettings{"Option-Tab", "Option-Backtick"}));
    EXPECT_TRUE(validationError("garbage", "Command-Tab", true));
}

TEST(HotkeySettingsValidatorTests, DerivesBackwardTwinsAndRejectsDuplicatesInOrder) {
    // Shift is added in its canonical place, after the other modifiers. There is no twin when
    // Shift is already held, since adding it would give the same shortcut, or when the text does
    // not parse.
    EXPECT_EQ(HotkeySettingsValidator::backwardRecentDescription("Command-Tab"), "Command-Shift-Tab");
    EXPECT_EQ(HotkeySettingsValidator::backwardRecentDescription("Option-Control-Space"), "Option-Control-Shift-Space");
    EXPECT_EQ(HotkeySettingsValidator::backwardRecentDescription("Command-Shift-Tab"), std::nullopt);
    EXPECT_EQ(HotkeySettingsValidator::backwardRecentDescription("nonsense"), std::nullopt);
    // Plain letters are accepted here, so validateUnique compares the given texts without
    // requiring them to be shortcuts. Callers must normalize first, or two spellings of one
    // shortcut would count as different.
    EXPECT_NO_THROW(HotkeySettingsValidator::validateUnique({{recent, "A"}, {reverse, "B"}}));
    try {
        // The third entry repeats the first one's text. The error names the later field as the
        // offender and the earlier one as the holder, so the order of the list decides who is
        // blamed.
        HotkeySettingsValidator::validateUnique({{recent, "A"}, {reverse, "B"}, {reverse, "A"}});
        // Reached only when validateUnique returns without throwing, which would otherwise let the
        // test pass unnoticed.
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.reason(), Error::Case(Error::Duplicate{reverse, "A", recent}));
    }
}

TEST(HotkeySettingsValidatorTests, RuntimeBindingsFallBackAndNeverRegisterTwice) {
    struct Case {
        std::string recentText, reverseText;
        // Holds the recent shortcut, its backward twin and the current app shortcut, in that
        // order; nullopt means nothing is registered for that slot.
        HotkeyRuntimeBindings expected;
    };
    // Unparsable text falls back to that field's default before collisions are settled. In the
    // last row "garbage" becomes Command-Tab, which then collides with the second field, so the
    // second is dropped and not replaced by its default. An explicit Command-Shift-Tab wins over
    // the derived twin, which is left out. Registering one shortcut for two slots is what these
    // rules prevent.
    const std::vector<Case> cases = {
        {"Command-Tab", "Command-Backtick", {"Command-Tab", "Command-Shift-Tab", "Command-Backtick"}},
        {" cmd + tab ", "ctrl-space", {"Command-Tab", "Command-Shift-Tab", "Control-Space"}},
        {"Command-Tab", "Command-Shift-Tab", {"Command-Tab", std::nullopt, "Command-Shift-Tab"}},
        {"Command-Tab", "Command-Tab", {"Command-Tab", "Command-Shift-Tab", std::nullopt}},
        {"garbage", "garbage", {"Command-Tab", "Command-Shift-Tab", "Command-Backtick"}},
        {"Command-Shift-Space", "", {"Command-Shift-Space", std::nullopt, "Command-Backtick"}},
        {"garbage", "Command-Tab", {"Command-Tab", "Command-Shift-Tab", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recentText + " / " + c.reverseText);
        EXPECT_EQ(HotkeySettingsValidator::runtimeBindings(c.recentText, c.reverseText), c.expected);
    }
}

// The recommended pair is recognised after normalization, so " cmd+tab " with "command-grave" is
// silent too. Disabled shortcuts give no warnings, whatever they replace.
TEST(HotkeyCoexistenceAdvisorTests, WarnsAboutTakenDesktopShortcutsExceptForTheRecommendedPair) {
    using Advisor = std::vector<HotkeyCoexistenceWarning>;
    EXPECT_EQ(HotkeyCoexistenceAdvisor::warnings(true, "Command-Tab", "Command-Backtick"), Advisor{});
    EXPECT_EQ(HotkeyCoexistenceAdvisor::warnings(true, " cmd+tab ", "command-grave"), Advisor{});
    EXPECT_EQ(HotkeyCoexistenceAdvisor::warnings(false, "Command-Space", "Control-Space"), Advisor{});
    EXPECT_EQ(HotkeyCoexistenceAdvisor::warnings(true, "Option-Tab", "Option-Backtick"), Advisor{});

    // Changing one half of the recommended pair ends the exemption for both, so Command-Backtick
    // is warned about here although it is a default. Warnings come in field order, recent first.
    const auto spotlight = HotkeyCoexistenceAdvisor::warnings(true, "Command-Space", "Command-Backtick");
    EXPECT_EQ(spotlight, (Advisor{
                             {recent, "Command-Space", "replaces the GNOME shortcut for switching input sources"},
                             {reverse, "Command-Backtick", "replaces the GNOME shortcut for cycling an app's windows"},
                         }));
    // The summary writes each shortcut in symbol form, adds its reason and a full stop, and joins
    // the sentences with a space.
    EXPECT_EQ(HotkeyCoexistenceAdvisor::summary(spotlight),
              "\u2318Space replaces the GNOME shortcut for switching input sources. \u2318` replaces the GNOME "
              "shortcut for cycling an app's windows.");

    // A default still in use is warned about once the pair is no longer the recommended one.
    EXPECT_EQ(HotkeyCoexistenceAdvisor::warnings(true, "Command-Tab", "Option-Tab"),
              (Advisor{{recent, "Command-Tab", "replaces the GNOME app switcher"}}));
    // The unparsable field is skipped without a warning of its own, and the other field is still
    // checked.
    EXPECT_EQ(HotkeyCoexistenceAdvisor::warnings(true, "garbage", "ctrl+space"),
              (Advisor{{reverse, "Control-Space", "replaces the input method shortcut for switching input sources"}}));
    EXPECT_EQ(HotkeyCoexistenceAdvisor::summary({}), "Recommended shortcuts are selected.");
}

// Under a named window manager the warning says what that manager binds: GNOME's switchers only under GNOME's
// managers, none where the manager binds none of the shortcuts; Ctrl+Space belongs to the input method anywhere.
TEST(HotkeyCoexistenceAdvisorTests, TheWindowManagerInUseDecidesWhatAShortcutReplaces) {
    // Manager names that merely start like a GNOME one get no GNOME warning: "Metacity (Marco)"
    // and "Mutter (Muffin)" expect none, while "Metacity" and "Mutter" do. Matching by prefix
    // would break those rows. Under KWin only Command-Tab is reported, not Command-Space, and
    // under i3 Control-Space is reported although Command-Tab is not.
    const struct {
        const char* manager;
        const char* recent;
        const char* reverseRecent;
        std::vector<std::string> reasons;
    } cases[] = {
        {"GNOME Shell", "Command-Space", "Command-Backtick",
         {"replaces the GNOME shortcut for switching input sources",
          "replaces the GNOME shortcut for cycling an app's windows"}},
        {"Mutter", "Command-Tab", "Option-Backtick", {"replaces the GNOME app switcher"}},
        {"Metacity", "Command-Tab", "Option-Backtick", {"replaces the GNOME app switcher"}},
        {"Metacity (Marco)", "Command-Tab", "Option-Backtick", {}},
        {"Mutter (Muffin)", "Command-Tab", "Option-Backtick", {}},
        {"KWin", "Command-Space", "Command-Tab", {"replaces the Plasma activity switcher"}},
        {"Xfwm4", "Command-Tab", "Option-Backtick", {"replaces the Xfwm4 window switcher"}},
        {"Fluxbox", "Command-Tab", "Option-Backtick", {"replaces the Fluxbox shortcut for switching tabs"}},
        {"awesome", "Command-Tab", "Option-Backtick", {"replaces the awesome shortcut for going back to the previous window"}},
        {"i3", "Command-Tab", "Control-Space", {"replaces the input method shortcut for switching input sources"}},
        {"", "Command-Space", "Command-Tab", {}},
        {"Openbox", "Command-Tab", "Command-Backtick", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manager);
        std::vector<std::string> reasons;
        // Only the reasons are compared, in the order the advisor returns them; the field and
        // shortcut of a warning are checked in the test above.
        for (const auto& warning : HotkeyCoexistenceAdvisor::warnings(true, c.recent, c.reverseRecent, c.manager))
            reasons.push_back(warning.reason);
        EXPECT_EQ(reasons, c.reasons);
    }
    // Mutter does bind Command-Tab, as the table shows, yet the recommended pair stays exempt
    // under a named manager. The disabled switch likewise silences both shortcuts below.
    EXPECT_TRUE(HotkeyCoexistenceAdvisor::warnings(true, "Command-Tab", "Command-Backtick", "Mutter").empty())
        << "the recommended pair";
    EXPECT_TRUE(HotkeyCoexistenceAdvisor::warnings(false, "Command-Tab", "Control-Space", "Mutter").empty());
}
