/*
 * Pins which key and modifier combinations act on the window list and on its panel. One table
 * gives the expected action for each combination, and the narrower helpers for navigation,
 * activation and numbered rows are checked against answers derived from the same rows, so they
 * cannot drift from the main mapping. Separate tests cover the switcher arrows, the cancel, close
 * and refresh keys, and the step from a numbered shortcut to a row and its text. Keys are compared
 * by numeric key code, not by typed character.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Shortcuts/PanelCancelShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/PanelCloseShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListActivationShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListNavigationShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListRefreshShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowNumberShortcut.hpp"

using namespace vindrel;
using namespace vindrel::window_list_keyboard;
using namespace vindrel::window_list_navigation;

namespace {

// Modifier flags as one string: C command, T control, O option, S shift.
struct Flags {
    bool command, control, option, shift;
    Flags(const char* text) {  // implicit, so the tables read "CO" for Command-Option
        // Letters may come in any order, and an empty string means no modifier is held. Letters
        // other than these four are ignored without an error, so a typo in a table would read as a
        // missing modifier.
        const std::string_view s(text);
        command = s.find('C') != s.npos;
        control = s.find('T') != s.npos;
        option = s.find('O') != s.npos;
        shift = s.find('S') != s.npos;
    }
};

struct Case {
    std::int64_t keyCode;
    Flags flags;
    // Absent means the combination is not a list key.
    std::optional<WindowListKeyboardAction> expected;
};

// Navigation is nested: the move sits inside NavigateSelection, which sits inside the action
// variant. These helpers do the wrapping so that the rows stay short.
WindowListKeyboardAction navigate(WindowListNavigationAction navigation) { return NavigateSelection{navigation}; }
WindowListKeyboardAction perform(WindowAction action) { return PerformWindowAction{action}; }

}  // namespace

TEST(WindowListKeyboardShortcutTests, MapsEveryRowOfTheListKeyTable) {
    // Modifiers are judged before the key, so code 18 activates a row with Command but gives
    // nothing once Control or Shift joins it. Option is tolerated with digits only: 51 closes with
    // Command and does nothing with Command-Option. Digit codes do not rise with the digit, since
    // 23 is index 4 and 22 is index 5, and 24 and 27 lie among them without being digits. An index
    // therefore cannot be had by subtracting from the key code.
    const std::vector<Case> cases = {
        // Command with Control, or Command with Shift: never a list key.
        {18, "CT", std::nullopt},
        {4, "CTO", std::nullopt},
        {18, "CS", std::nullopt},
        {51, "CS", std::nullopt},
        // Command (Option any) with a digit: the numbered row, digits in key-code order.
        {18, "C", ActivateNumberedItem{0}},
        {18, "CO", ActivateNumberedItem{0}},
        {19, "C", ActivateNumberedItem{1}},
        {20, "C", ActivateNumberedItem{2}},
        {21, "CO", ActivateNumberedItem{3}},
        {23, "C", ActivateNumberedItem{4}},
        {22, "C", ActivateNumberedItem{5}},
        {26, "C", ActivateNumberedItem{6}},
        {28, "C", ActivateNumberedItem{7}},
        {25, "CO", ActivateNumberedItem{8}},
        {24, "C", std::nullopt},
        {27, "C", std::nullopt},
        // Command-Option with anything else.
        {4, "CO", std::nullopt},
        {51, "CO", std::nullopt},
        // Command alone: window actions.
        {4, "C", perform(WindowAction::hideApplication)},
        {12, "C", perform(WindowAction::quitApplication)},
        {46, "C", perform(WindowAction::minimize)},
        {51, "C", perform(WindowAction::close)},
        {117, "C", perform(WindowAction::close)},
        {13, "C", std::nullopt},
        {15, "C", std::nullopt},
        {48, "C", std::nullopt},
        // No Command but Control or Option.
        {48, "T", std::nullopt},
        {125, "TS", std::nullopt},
        {48, "O", std::nullopt},
        {36, "O", std::nullopt},
        // Tab either way; other Shift combinations are not list keys.
        {48, "", navigate(Move{1})},
        {48, "S", navigate(Move{-1})},
        {125, "S", std::nullopt},
        {126, "S", std::nullopt},
        {36, "S", std::nullopt},
        {115, "S", std::nullopt},
        // No modifier.
        {50, "", navigate(Move{-1})},
        {126, "", navigate(Move{-1})},
        {125, "", navigate(Move{1})},
        {116, "", navigate(Page{-1})},
        {121, "", navigate(Page{1})},
        {115, "", navigate(First{})},
        {119, "", navigate(Last{})},
        {36, "", ActivateSelection{}},
        {76, "", ActivateSelection{}},
        {53, "", std::nullopt},
        {18, "", std::nullopt},
        {0, "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The same key code appears in several rows, so the trace prints the modifiers as well to
        // identify the failing one.
        SCOPED_TRACE(testing::Message() << "key " << c.keyCode << " C" << c.flags.command << " T" << c.flags.control
                                        << " O" << c.flags.option << " S" << c.flags.shift);
        const auto& f = c.flags;
        EXPECT_EQ(WindowListKeyboardShortcut::action(c.keyCode, f.command, f.control, f.option, f.shift), c.expected);

        // The narrower questions agree with the table.
        const auto* navigation = c.expected ? std::get_if<NavigateSelection>(&*c.expected) : nullptr;
        EXPECT_EQ(WindowListNavigationShortcut::action(c.keyCode, f.command, f.control, f.option, f.shift),
                  navigation ? std::optional(navigation->navigation) : std::nullopt);
        // Only a Move has a delta. For code 125 the expected delta is 1, while code 116 is a Page
        // and must give nullopt from delta() even though action() returns a value.
        const auto* move = navigation ? std::get_if<Move>(&navigation->navigation) : nullptr;
        EXPECT_EQ(WindowListNavigationShortcut::delta(c.keyCode, f.command, f.control, f.option, f.shift),
                  move ? std::optional(move->delta) : std::nullopt);
        const bool activates = c.expected && std::holds_alternative<ActivateSelection>(*c.expected);
        EXPECT_EQ(WindowListActivationShortcut::shouldActivateSelection(c.keyCode, f.command, f.control, f.option, f.shift),
                  activates);
        // Holds the zero-based index, so code 18 with Command expects 0 from shortcutIndex and not
        // 1.
        const auto* numbered = c.expected ? std::get_if<ActivateNumberedItem>(&*c.expected) : nullptr;
        EXPECT_EQ(WindowNumberShortcut::shortcutIndex(c.keyCode, f.command, f.control, f.option, f.shift),
                  numbered ? std::optional(numbered->shortcutIndex) : std::nullopt);
    }
}

TEST(WindowListKeyboardShortcutTests, HoldArrowsCancelCloseAndRefresh) {
    // Takes no modifier flags, so the result cannot depend on which keys are held with the arrow.
    // Tab, code 48, gives no delta here although it moves the selection in the list table.
    EXPECT_EQ(WindowListNavigationShortcut::holdSwitcherArrowDelta(126), -1);
    EXPECT_EQ(WindowListNavigationShortcut::holdSwitcherArrowDelta(125), 1);
    EXPECT_EQ(WindowListNavigationShortcut::holdSwitcherArrowDelta(48), std::nullopt);

    // Hides the outer Case within this test, because each row needs three yes-or-no answers
    // instead of one action.
    struct Case {
        std::int64_t keyCode;
        Flags flags;
        bool cancel, close, refresh;
    };
    // Code 53 cancels both with no modifier and with all four, while 47, 13 and 15 need Command
    // and are refused in the rows that add another modifier. The list table gives no action for 13
    // and 15 with Command, so closing and refreshing the panel do not clash with a list action.
    const std::vector<Case> cases = {
        {53, "", true, false, false},     {53, "CTOS", true, false, false}, {47, "C", true, false, false},
        {47, "CS", false, false, false},  {47, "", false, false, false},    {13, "C", false, true, false},
        {13, "CO", false, false, false},  {13, "", false, false, false},    {15, "C", false, false, true},
        {15, "CT", false, false, false},  {15, "", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyCode);
        const auto& f = c.flags;
        EXPECT_EQ(PanelCancelShortcut::shouldCancel(c.keyCode, f.command, f.control, f.option, f.shift), c.cancel);
        EXPECT_EQ(PanelCloseShortcut::shouldClose(c.keyCode, f.command, f.control, f.option, f.shift), c.close);
        EXPECT_EQ(WindowListRefreshShortcut::shouldRefresh(c.keyCode, f.command, f.control, f.option, f.shift), c.refresh);
    }
}

TEST(WindowListKeyboardShortcutTests, NumberedRowsAndTheirTexts) {
    // Entry i is the list row reached by the shortcut with index i, and rows may be skipped: index
    // 3 leads to row 7.
    const std::vector<std::int64_t> rows = {1, 2, 4, 7};
    EXPECT_EQ(WindowNumberShortcut::rowIndex(0, rows), 1);
    EXPECT_EQ(WindowNumberShortcut::rowIndex(3, rows), 7);
    EXPECT_EQ(WindowNumberShortcut::rowIndex(2, {1, 2}), std::nullopt);
    // Twenty entries are available, so index 9 is refused by the limit of nine shortcuts and not
    // by the size of the list. Index 2 above fails for the other reason, as that list has only two
    // entries.
    EXPECT_EQ(WindowNumberShortcut::rowIndex(9, std::vector<std::int64_t>(20, 0)), std::nullopt);
    EXPECT_EQ(WindowNumberShortcut::rowIndex(-1, rows), std::nullopt);
    // The displayed number is the index plus one, valid for indexes 0 to 8; both neighbours of
    // that range give nullopt.
    EXPECT_EQ(WindowNumberShortcut::displayNumber(0), 1);
    EXPECT_EQ(WindowNumberShortcut::displayNumber(8), 9);
    EXPECT_EQ(WindowNumberShortcut::displayNumber(9), std::nullopt);
    EXPECT_EQ(WindowNumberShortcut::displayNumber(-1), std::nullopt);
    // Takes the displayed number and not the zero-based index: 3 is written as 3.
    EXPECT_EQ(WindowNumberShortcut::shortcutDescription(3), "Command-Option-3 or Command-3");
    EXPECT_EQ(WindowNumberShortcut::maximumShortcutNumber, 9);
}
