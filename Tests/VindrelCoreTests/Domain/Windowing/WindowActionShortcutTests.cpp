#include <gtest/gtest.h>

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowActionResult.hpp"

using namespace vindrel;
using namespace vindrel::window_list_menu_command;

TEST(WindowActionShortcutTests, CommandOnlyKeysMapToActions) {
    struct Case {
        std::int64_t keyCode;
        bool command, control, option, shift;
        std::optional<WindowAction> expected;
    };
    const std::vector<Case> cases{
        {VirtualKeyCode::h, true, false, false, false, WindowAction::hideApplication},
        {VirtualKeyCode::q, true, false, false, false, WindowAction::quitApplication},
        {VirtualKeyCode::m, true, false, false, false, WindowAction::minimize},
        {VirtualKeyCode::deleteBackward, true, false, false, false, WindowAction::close},
        {VirtualKeyCode::deleteForward, true, false, false, false, WindowAction::close},
        {VirtualKeyCode::q, true, false, false, true, std::nullopt},   // Command-Shift-Q
        {VirtualKeyCode::m, true, false, true, false, std::nullopt},   // Command-Option-M
        {VirtualKeyCode::h, true, true, false, false, std::nullopt},   // Control-Command-H
        {VirtualKeyCode::q, false, false, false, false, std::nullopt}, // Q alone
        {VirtualKeyCode::w, true, false, false, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowActionShortcut::action(c.keyCode, c.command, c.control, c.option, c.shift), c.expected)
            << c.keyCode;
}

TEST(WindowActionShortcutTests, MenuCommandsCarryTheirTitlesKeysAndRepresentedObjects) {
    const auto& commands = defaultCommands();
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0], WindowListMenuCommand(ActivateWindow{}));
    EXPECT_EQ(menuTitle(commands[0]), "Activate Window");
    EXPECT_EQ(menuKeyEquivalent(commands[0]), "\r");
    EXPECT_FALSE(usesCommandModifier(commands[0]));
    EXPECT_EQ(representedObject(commands[0]), "activate-window");
    EXPECT_EQ(window_action::fromRawValue(representedObject(commands[0])), std::nullopt);

    const std::vector<std::tuple<WindowAction, const char*, const char*>> rows{
        {WindowAction::close, "Close Window", "\b"},
        {WindowAction::minimize, "Minimize Window", "m"},
        {WindowAction::hideApplication, "Hide App", "h"},
        {WindowAction::quitApplication, "Quit App\xE2\x80\xA6", "q"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [action, title, key] = rows[i];
        const WindowListMenuCommand& command = commands[i + 1];
        EXPECT_EQ(command, WindowListMenuCommand(WindowActionCommand{action}));
        EXPECT_EQ(menuTitle(command), title);
        EXPECT_EQ(menuKeyEquivalent(command), key);
        EXPECT_TRUE(usesCommandModifier(command));
        EXPECT_EQ(window_action::fromRawValue(representedObject(command)), action);
    }
    EXPECT_NE(commands[1], commands[2]);
    EXPECT_NE(commands[0], commands[1]);
}

TEST(WindowActionShortcutTests, ActionResultKeepsItsFieldsAndRefusesAnUnknownAction) {
    WindowActionResult result{WindowAction::quitApplication, false, true, "Could not quit app.", {}};
    result.item.applicationName = "Notes";
    const Json json = result.toJson({});
    EXPECT_EQ(json.at("action"), "quit-application");
    EXPECT_EQ(decodeJson<WindowActionResult>(json), result);

    Json unknown = json;
    unknown["action"] = "quit";
    EXPECT_THROW(decodeJson<WindowActionResult>(unknown), JsonDecodeError);
    Json missing = json;
    missing.erase("message");
    EXPECT_THROW(decodeJson<WindowActionResult>(missing), JsonDecodeError);
}
