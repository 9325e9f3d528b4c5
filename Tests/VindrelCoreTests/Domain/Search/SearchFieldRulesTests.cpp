/*
 * Checks the rules behind the search field and its result list: what a key press means, how typed
 * and pasted text enters the field, how deletion works, and which row is selected afterwards. The
 * rules are static functions that take the current text, row or modifiers as arguments and return
 * the new value, so no call depends on an earlier one. Most tests are tables of cases run through
 * one function. An empty optional means that the key or text is not handled, or that no row can be
 * selected.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Search/SearchFieldEscape.hpp"
#include "VindrelCore/Domain/Search/SearchFieldFocusShortcut.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Domain/Search/SearchFieldTextInput.hpp"
#include "VindrelCore/Domain/Search/SearchResultSelection.hpp"

using namespace vindrel;

namespace {

namespace keys = VirtualKeyCode;
namespace nav = window_list_navigation;
using Input = SearchFieldTextInput;
using Deletion = SearchFieldTextDeletionAction;

// The fields stand in the order in which the key predicates take their flags. The constants below
// are filled by position, so reordering the fields would silently change what they mean.
struct Modifiers {
    bool command = false, control = false, option = false, shift = false;
};
constexpr Modifiers none{};
constexpr Modifiers command{true, false, false, false};
constexpr Modifiers commandShift{true, false, false, true};
constexpr Modifiers commandControl{true, true, false, false};
constexpr Modifiers commandOption{true, false, true, false};
constexpr Modifiers option{false, false, true, false};
constexpr Modifiers control{false, true, false, false};
constexpr Modifiers shift{false, false, false, true};

// Text made of spaces alone counts as empty, so one Escape closes the panel instead of first
// clearing something the user cannot see.
TEST(SearchFieldRulesTests, EscapeClearsTextBeforeClosing) {
    EXPECT_EQ(SearchFieldEscape::action("   "), SearchFieldEscapeAction::closePanel);
    EXPECT_EQ(SearchFieldEscape::action(""), SearchFieldEscapeAction::closePanel);
    EXPECT_EQ(SearchFieldEscape::action(" a "), SearchFieldEscapeAction::clearText);
}

TEST(SearchFieldRulesTests, KeyPredicatesNeedExactlyTheirModifiers) {
    // Each row gives the answer of all five functions for one key press. A row therefore also
    // proves that the other functions leave that key alone, so no press can trigger two actions.
    struct Case {
        std::int64_t key;
        Modifiers modifiers;
        bool focus, selectAll, paste, deleteBackward;
        std::optional<Deletion> deletion;
    };
    const std::vector<Case> cases = {
        {keys::f, command, true, false, false, false, std::nullopt},
        {keys::l, command, true, false, false, false, std::nullopt},
        {keys::f, commandShift, false, false, false, false, std::nullopt},
        {keys::a, command, false, true, false, false, std::nullopt},
        {keys::a, commandShift, false, false, false, false, std::nullopt},
        {keys::a, commandControl, false, false, false, false, std::nullopt},
        {keys::a, commandOption, false, false, false, false, std::nullopt},
        {keys::v, command, false, false, true, false, std::nullopt},
        {keys::v, commandOption, false, false, false, false, std::nullopt},
        {keys::v, none, false, false, false, false, std::nullopt},
        {keys::deleteBackward, none, false, false, false, true, Deletion::characterBackward},
        {keys::deleteBackward, option, false, false, false, false, Deletion::wordBackward},
        {keys::deleteBackward, command, false, false, false, false, std::nullopt},
        {keys::deleteBackward, control, false, false, false, false, std::nullopt},
        {keys::deleteBackward, shift, false, false, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto& m = c.modifiers;
        const std::string context = "key " + std::to_string(c.key);
        EXPECT_EQ(SearchFieldFocusShortcut::shouldFocusField(c.key, m.command, m.control, m.option, m.shift), c.focus) << context;
        EXPECT_EQ(SearchFieldFocusShortcut::shouldSelectFieldText(c.key, m.command, m.control, m.option, m.shift), c.selectAll)
            << context;
        EXPECT_EQ(Input::shouldPasteText(c.key, m.command, m.control, m.option, m.shift), c.paste) << context;
        // True for the bare key only. With option, deletionAction still answers with a word
        // deletion while this predicate says no, so the two are not interchangeable.
        EXPECT_EQ(Input::shouldDeleteBackward(c.key, m.command, m.control, m.option, m.shift), c.deleteBackward) << context;
        EXPECT_EQ(Input::deletionAction(c.key, m.command, m.control, m.option, m.shift), c.deletion) << context;
    }
}

// The result is the piece to insert, not the new field text. A single space is accepted only after
// a text that does not already end in one, so the field never starts with a space or collects two.
// Text with control characters, function key codes or nothing but whitespace gives no value, and
// so does any press with command, option or control.
TEST(SearchFieldRulesTests, TypedTextSeparatesWordsOnlyWhereUseful) {
    struct Case {
        std::optional<std::string> characters;
        std::string current;
        Modifiers modifiers;
        std::optional<std::string> expected;
    };
    // Length is counted in visible characters. The flag is two code points but one character, so
    // it is added to 'abc' directly, while 'hello world' gets a space in front.
    const std::vector<Case> cases = {
        {" ", "", none, std::nullopt},
        {" ", "   ", none, std::nullopt},
        {" ", "abc", none, " "},
        {" ", "abc ", none, std::nullopt},
        {"é", "abc", none, "é"},
        {"x", "abc", shift, "x"},
        // An input method hands over several characters at once: a word of their own.
        {"hello world", "abc", none, " hello world"},
        {"hello  world", "", none, "hello world"},
        {"hello", "abc ", none, "hello"},
        {"\U0001F1EB\U0001F1F7", "abc", none, "\U0001F1EB\U0001F1F7"},
        {"\uF700", "abc", none, std::nullopt},
        {"\t", "abc", none, std::nullopt},
        {"a\x7F", "abc", none, std::nullopt},
        {"\u3000\u00A0", "abc", none, std::nullopt},
        {"x", "abc", command, std::nullopt},
        {"x", "abc", option, std::nullopt},
        {"x", "abc", control, std::nullopt},
        {"", "abc", none, std::nullopt},
        {std::nullopt, "abc", none, std::nullopt},
    };
    // Shift is not passed on, since it just selects another character and never turns typing into
    // a shortcut.
    for (const auto& c : cases)
        EXPECT_EQ(Input::typedText(c.characters, c.current, c.modifiers.command, c.modifiers.control, c.modifiers.option),
                  c.expected)
            << c.characters.value_or("(none)") << " after '" << c.current << "'";
}

TEST(SearchFieldRulesTests, PasteIsCleanedAndAppendedOrReplacesTheSelection) {
    // Line breaks and tabs become spaces because the field holds a single line. A clipboard with
    // nothing else in it counts as nothing to paste.
    EXPECT_EQ(Input::pastedText("foo\nbar\tbaz"), "foo bar baz");
    EXPECT_EQ(Input::pastedText("\n\n"), std::nullopt);
    EXPECT_EQ(Input::pastedText(std::nullopt), std::nullopt);
    // The pasted text is the first argument and the current text the second. A separating space is
    // added only when the current text has content and does not already end in one.
    EXPECT_EQ(Input::textByAppendingPastedText("bar", "foo"), "foo bar");
    EXPECT_EQ(Input::textByAppendingPastedText("bar", "foo "), "foo bar");
    EXPECT_EQ(Input::textByAppendingPastedText("bar", "  "), "bar");
    EXPECT_EQ(Input::textByAppendingPastedText("", "foo"), "foo");

    // The selection is a start and a length in UTF-16 units, and the result carries the new text
    // with the caret position after the insertion. Replacing one unit at 1 in 'abc' gives 'aXc'
    // with the caret at 1 + 1 = 2.
    struct Case {
        std::string current;
        TextRange selection;
        std::string replacement;
        SearchFieldTextReplacement expected;
    };
    // A selection that does not fit the text is not an error: the replacement is appended as if
    // pasted, with its separating space. The INT64_MAX rows make start plus length overflow, so
    // the bounds check must not simply add them. In the last row offset 1 falls inside a surrogate
    // pair, and cutting there would break the character.
    const std::vector<Case> cases = {
        {"abc", {1, 1}, "X", {"aXc", 2}},
        {"abc", {3, 0}, "X", {"abc X", 5}},
        {"abc", {0, 0}, "X", {"Xabc", 1}},
        {"abc", {7, 0}, "X", {"abc X", 5}},
        {"abc", {INT64_MAX, 0}, "X", {"abc X", 5}},
        {"abc", {2, INT64_MAX}, "X", {"abc X", 5}},
        {"abc", {-1, 1}, "X", {"abc X", 5}},
        {"", {0, 0}, "X", {"X", 1}},
        // UTF-16 offsets: the flag takes four units and cannot be cut in half.
        {"\U0001F1EB\U0001F1F7b", {4, 1}, "X", {"\U0001F1EB\U0001F1F7X", 5}},
        {"\U0001F1EBb", {1, 1}, "X", {"\U0001F1EBb X", 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Input::textByReplacingSelection(c.current, c.selection, c.replacement), c.expected)
            << c.current << " at " << c.selection.location;
}

TEST(SearchFieldRulesTests, DeletesCharactersAndWordsBackward) {
    // One character means what the user sees as one: the two code points of a flag, or a letter
    // with its combining accent, go together. Deleting a word drops trailing spaces, then the
    // word, then the spaces before it, so 'foo  bar  ' becomes 'foo'.
    const std::vector<std::tuple<Deletion, std::string, std::string>> cases = {
        {Deletion::characterBackward, "", ""},
        {Deletion::characterBackward, "abc", "ab"},
        {Deletion::characterBackward, "go \U0001F1EB\U0001F1F7", "go "},
        {Deletion::characterBackward, "cafe\u0301", "caf"},
        {Deletion::wordBackward, "", ""},
        {Deletion::wordBackward, "foo bar", "foo"},
        {Deletion::wordBackward, "foo  bar  ", "foo"},
        {Deletion::wordBackward, "  foo", ""},
        {Deletion::wordBackward, "a b c", "a b"},
        {Deletion::wordBackward, "   ", ""},
    };
    for (const auto& [action, text, expected] : cases) EXPECT_EQ(Input::textByDeleting(action, text), expected) << text;
}

// Builds results that differ only in their window number, 100 for the first and one more for each
// next. A longer list therefore contains every identity of a shorter one, plus some that the
// shorter one lacks.
std::vector<SearchResult> results(int count) {
    std::vector<SearchResult> list;
    for (int i = 0; i < count; ++i) {
        SearchResult result;
        result.item.identity.bundleIdentifier = "app";
        result.item.identity.processIdentifier = 10;
        result.item.identity.windowNumber = 100 + i;
        list.push_back(result);
    }
    return list;
}

TEST(SearchFieldRulesTests, SelectionFollowsTheKeptWindowOrFallsBack) {
    const auto five = results(5);
    EXPECT_EQ(SearchResultSelection::selectedIdentity(five, 2), five[2].item.identity);
    EXPECT_EQ(SearchResultSelection::selectedIdentity(five, 5), std::nullopt);
    EXPECT_EQ(SearchResultSelection::selectedIdentity(five, -1), std::nullopt);
    EXPECT_EQ(SearchResultSelection::selectedIdentity(five, std::nullopt), std::nullopt);
    // Unlike selectedIdentity above, an invalid row here falls back to the first one. Only an
    // empty list gives no row.
    EXPECT_EQ(SearchResultSelection::selectedOrFirstResultRow(five, -1), 0);
    EXPECT_EQ(SearchResultSelection::selectedOrFirstResultRow(five, 7), 0);
    EXPECT_EQ(SearchResultSelection::selectedOrFirstResultRow(five, 3), 3);
    EXPECT_EQ(SearchResultSelection::selectedOrFirstResultRow({}, 0), std::nullopt);

    EXPECT_EQ(SearchResultSelection::rowToSelect(five, five[3].item.identity, 0), 3);
    // Window number 108, which the five results with 100 to 104 do not contain. The kept window is
    // then gone, and the old row is used instead, limited to the list: 9 becomes 4 and -3 becomes
    // 0.
    const WindowIdentity gone = results(9)[8].item.identity;
    EXPECT_EQ(SearchResultSelection::rowToSelect(five, gone, 9), 4);
    EXPECT_EQ(SearchResultSelection::rowToSelect(five, gone, -3), 0);
    EXPECT_EQ(SearchResultSelection::rowToSelect(five, gone, std::nullopt), 0);
    EXPECT_EQ(SearchResultSelection::rowToSelect({}, gone, 1), std::nullopt);
}

TEST(SearchFieldRulesTests, NavigationWrapsMovesAndStopsPages) {
    const auto five = results(5);
    struct Case {
        std::optional<std::int64_t> current;
        WindowListNavigationAction action;
        std::int64_t pageSize;
        std::optional<std::int64_t> expected;
    };
    // Move first brings the current row into the list and then wraps: -4 becomes 0, and one step
    // gives 1. INT64_MAX leaves 2 when divided by 5, so row 2 goes to 4; adding before taking the
    // remainder would overflow. Page stops at the ends and limits only its result: 9 - 2 = 7
    // becomes 4, where limiting first would give 2. A page size of 0 still moves one row. Without
    // a current row, going backward starts at the last row and anything else at the first.
    const std::vector<Case> cases = {
        {4, nav::Move{1}, 10, 0},
        {0, nav::Move{-1}, 10, 4},
        {9, nav::Move{1}, 10, 0},
        {-4, nav::Move{1}, 10, 1},
        {2, nav::Move{-12}, 10, 0},
        {2, nav::Move{INT64_MIN}, 10, 4},
        {2, nav::Move{INT64_MAX}, 10, 4},
        {std::nullopt, nav::Move{-1}, 10, 4},
        {std::nullopt, nav::Move{1}, 10, 0},
        {3, nav::Page{1}, 0, 4},
        {4, nav::Page{-2}, 3, 0},
        {1, nav::Page{1}, 2, 3},
        {9, nav::Page{-1}, 2, 4},
        {2, nav::Page{INT64_MAX}, INT64_MAX, 4},
        {2, nav::Page{INT64_MIN}, INT64_MAX, 0},
        {std::nullopt, nav::Page{-1}, 3, 4},
        {std::nullopt, nav::Page{0}, 3, 0},
        {2, nav::First{}, 3, 0},
        {2, nav::Last{}, 3, 4},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(SearchResultSelection::rowToSelect(five, c.current, c.action, c.pageSize), c.expected) << "case " << i;
    }
    EXPECT_EQ(SearchResultSelection::rowToSelect({}, 0, nav::First{}, 3), std::nullopt);
}

}  // namespace
