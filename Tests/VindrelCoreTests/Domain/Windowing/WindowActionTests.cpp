/*
 * Pins the texts, order and equality of the window actions, the list navigation actions and the
 * menu commands built on them. A menu command carries its action as text, and that text is turned
 * back into an action through the raw values, so the tables for both must agree. Changing a text
 * here also changes what encoded documents contain.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Shortcuts/WindowListNavigationAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowListMenuCommand.hpp"

using namespace vindrel;

TEST(WindowActionTests, RawTextsAreExact) {
    const std::vector<std::pair<WindowAction, const char*>> expected{{WindowAction::close, "close"},
                                                                     {WindowAction::minimize, "minimize"},
                                                                     {WindowAction::hideApplication, "hide-application"},
                                                                     {WindowAction::quitApplication, "quit-application"}};
    // Sizes are compared with an assertion that ends the test, because the loop below indexes both
    // lists. It also makes a newly added action fail here until its text is listed.
    ASSERT_EQ(window_action::allCases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(window_action::allCases[i], expected[i].first);
        EXPECT_EQ(window_action::rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(window_action::fromRawValue(expected[i].second), expected[i].first);
        // The JSON form is checked by a round trip, separately from the raw text lookup.
        EXPECT_EQ(decodeJson<WindowAction>(encodeJson(expected[i].first)), expected[i].first);
    }
    // These are near misses: the enumerator's own spelling, a capital letter, a shortened text,
    // and the text of the activation command, which is not a window action.
    for (const char* text : {"hideApplication", "Close", "", "quit", "activate-window"})
        EXPECT_EQ(window_action::fromRawValue(text), std::nullopt) << text;
    EXPECT_THROW(decodeJson<WindowAction>(Json("quit")), JsonDecodeError);
}

TEST(WindowActionTests, NavigationActionsCompareByCaseAndDelta) {
    using namespace window_list_navigation;
    EXPECT_EQ(WindowListNavigationAction(Move{-1}), WindowListNavigationAction(Move{-1}));
    // Move and Page hold the same number, so the kind of action has to count as well as the delta.
    EXPECT_NE(WindowListNavigationAction(Move{1}), WindowListNavigationAction(Page{1}));
    EXPECT_NE(WindowListNavigationAction(Move{1}), WindowListNavigationAction(Move{2}));
    EXPECT_NE(WindowListNavigationAction(First{}), WindowListNavigationAction(Last{}));
}

TEST(WindowActionTests, MenuCommandsInDefaultOrder) {
    // The key is the character of the key equivalent: "\r" is Return and "\b" is Backspace.
    // Activation is the one command that works without the Command modifier.
    struct Row {
        const char* title;
        const char* key;
        bool command;
        const char* represented;
    };
    const std::vector<Row> expected{{"Activate Window", "\r", false, "activate-window"},
                                    {"Close Window", "\b", true, "close"},
                                    {"Minimize Window", "m", true, "minimize"},
                                    {"Hide App", "h", true, "hide-application"},
                                    {"Quit App\u2026", "q", true, "quit-application"}};
    const auto& commands = WindowListMenuCommand::defaultCommands();
    // Ends the test on a wrong count, before the loop reads past the shorter list.
    ASSERT_EQ(commands.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(commands[i].menuTitle(), expected[i].title) << i;
        EXPECT_EQ(commands[i].menuKeyEquivalent(), expected[i].key) << i;
        EXPECT_EQ(commands[i].usesCommandModifier(), expected[i].command) << i;
        EXPECT_EQ(commands[i].representedObject(), expected[i].represented) << i;
    }
    // The activation's text is no action; equality follows the payload.
    EXPECT_EQ(window_action::fromRawValue(commands[0].representedObject()), std::nullopt);
    EXPECT_EQ(WindowListMenuCommand::activateWindow(), WindowListMenuCommand::activateWindow());
    EXPECT_NE(WindowListMenuCommand::windowAction(WindowAction::close),
              WindowListMenuCommand::windowAction(WindowAction::minimize));
    EXPECT_NE(WindowListMenuCommand::windowAction(WindowAction::close), WindowListMenuCommand::activateWindow());
}
