/*
 * Checks which key presses become window actions, and that the result of an action survives the
 * trip through JSON. The shortcut lookup takes a key code and four modifier flags and returns an
 * optional action, so a key press without a meaning is an empty value and not an error. Decoding
 * is stricter: a document that does not fit throws.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowActionResult.hpp"

using namespace vindrel;

TEST(WindowActionShortcutTests, CommandOnlyKeysMapToActions) {
    struct Case {
        std::int64_t keyCode;
        bool command, control, option, shift;
        std::optional<WindowAction> expected;
    };
    // Both delete keys close the window. Adding any other modifier to Command cancels the action,
    // so Command-Shift-Q does not quit. Command-W has no action here, though Close exists.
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

TEST(WindowActionShortcutTests, ActionResultKeepsItsFieldsAndRefusesAnUnknownAction) {
    WindowActionResult result{WindowAction::quitApplication, false, true, "Could not quit app.", {}};
    result.item.applicationName = "Notes";
    const Json json = result.toJson({});
    EXPECT_EQ(json.at("action"), "quit-application");
    // Comparing the whole result also covers the item nested inside it, with the application name
    // set above.
    EXPECT_EQ(decodeJson<WindowActionResult>(json), result);

    Json unknown = json;
    // The stored text is "quit-application", and a shortened form is refused instead of being
    // mapped to the nearest action.
    unknown["action"] = "quit";
    EXPECT_THROW(decodeJson<WindowActionResult>(unknown), JsonDecodeError);
    Json missing = json;
    missing.erase("message");
    EXPECT_THROW(decodeJson<WindowActionResult>(missing), JsonDecodeError);
}
