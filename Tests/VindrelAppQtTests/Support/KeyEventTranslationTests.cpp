/*
 * Checks how a Qt key event becomes a TranslatedKeyPress, a key code for a US keyboard position
 * plus four modifier flags. The first test looks only at the table from Qt keys to codes, the
 * second at the modifiers, and the third at whether translate consults the X key code lookup it is
 * given.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>

#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

using namespace vindrel;

TEST(KeyEventTranslationTests, QtKeysGiveTheirUsPositions) {
    // A shifted symbol shares the code of the key that carries it: Key_Greater gives the same code
    // as Key_Period, and Key_Backtab, which Qt reports for Shift+Tab, gives tab.
    const std::vector<std::pair<int, std::int64_t>> table{
        {Qt::Key_W, VirtualKeyCode::w},          {Qt::Key_Escape, VirtualKeyCode::escape},
        {Qt::Key_Period, VirtualKeyCode::period}, {Qt::Key_Greater, VirtualKeyCode::period},
        {Qt::Key_Backtab, VirtualKeyCode::tab},   {Qt::Key_QuoteLeft, VirtualKeyCode::grave},
        {Qt::Key_Return, VirtualKeyCode::returnKey}, {Qt::Key_Enter, VirtualKeyCode::keypadEnter},
        {Qt::Key_Backspace, VirtualKeyCode::deleteBackward}, {Qt::Key_Delete, VirtualKeyCode::deleteForward},
        {Qt::Key_0, 29}, {Qt::Key_Up, VirtualKeyCode::upArrow}, {Qt::Key_Question, 44}};
    for (const auto& [key, code] : table) EXPECT_EQ(KeyEventTranslation::keyCodeForQtKey(key), code) << key;
    EXPECT_EQ(KeyEventTranslation::keyCodeForQtKey(Qt::Key_Meta), std::nullopt);
}

TEST(KeyEventTranslationTests, SuperIsCommandAltIsOptionAndLocksPlayNoPart) {
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_W,
                          Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    const TranslatedKeyPress press = KeyEventTranslation::translate(event);
    // Three modifiers set three flags; the keypad modifier adds none.
    EXPECT_EQ(press, (TranslatedKeyPress{VirtualKeyCode::w, true, false, true, true}));
    const QKeyEvent control(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(KeyEventTranslation::translate(control), (TranslatedKeyPress{VirtualKeyCode::period, false, true, false, false}));
}

TEST(KeyEventTranslationTests, TheXKeyCodeTableIsUsedOnlyUnderX11) {
    int asked = 0;
    const XKeyCodeLookup lookup = [&](std::uint32_t) -> std::optional<std::int64_t> {
        ++asked;
        return 99;
    };
    // The 9 is the native scan code. The lookup would answer 99, so using it would show in the key
    // code as well as in the count.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 0, 0);
    // The offscreen platform has no X key codes: Qt's key decides.
    EXPECT_EQ(KeyEventTranslation::translate(event, lookup).keyCode, VirtualKeyCode::escape);
    EXPECT_EQ(asked, 0);
}
