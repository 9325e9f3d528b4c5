/*
 * Translates Qt key events into virtual key codes plus four modifier flags. The code comes from
 * one of two sources: the caller's lookup of the native X key code, or a fixed table keyed by Qt
 * key for a US layout. The table is built on first use and only read afterwards.
 */
#include "VindrelApp/Support/KeyEventTranslation.hpp"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <unordered_map>

#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel::KeyEventTranslation {

namespace {

// Several Qt keys may share one code, because Qt reports the symbol typed: Shift+1 on a US layout
// arrives as Key_Exclam and still gives digit1, and Shift+Tab arrives as Key_Backtab and gives
// tab. Return and the keypad's Enter stay distinct.
const std::unordered_map<int, std::int64_t>& qtKeyTable() {
    // The classic virtual key codes of the ANSI positions; characters typed with Shift share their key's code.
    static const std::unordered_map<int, std::int64_t> table{
        {Qt::Key_A, VirtualKeyCode::a}, {Qt::Key_S, 1}, {Qt::Key_D, 2}, {Qt::Key_F, VirtualKeyCode::f},
        {Qt::Key_H, VirtualKeyCode::h}, {Qt::Key_G, 5}, {Qt::Key_Z, 6}, {Qt::Key_X, 7}, {Qt::Key_C, 8},
        {Qt::Key_V, VirtualKeyCode::v}, {Qt::Key_B, 11}, {Qt::Key_Q, VirtualKeyCode::q}, {Qt::Key_W, VirtualKeyCode::w},
        {Qt::Key_E, 14}, {Qt::Key_R, VirtualKeyCode::r}, {Qt::Key_Y, 16}, {Qt::Key_T, 17},
        {Qt::Key_1, VirtualKeyCode::digit1}, {Qt::Key_Exclam, VirtualKeyCode::digit1},
        {Qt::Key_2, VirtualKeyCode::digit2}, {Qt::Key_At, VirtualKeyCode::digit2},
        {Qt::Key_3, VirtualKeyCode::digit3}, {Qt::Key_NumberSign, VirtualKeyCode::digit3},
        {Qt::Key_4, VirtualKeyCode::digit4}, {Qt::Key_Dollar, VirtualKeyCode::digit4},
        {Qt::Key_6, VirtualKeyCode::digit6}, {Qt::Key_AsciiCircum, VirtualKeyCode::digit6},
        {Qt::Key_5, VirtualKeyCode::digit5}, {Qt::Key_Percent, VirtualKeyCode::digit5},
        {Qt::Key_Equal, VirtualKeyCode::equals}, {Qt::Key_Plus, VirtualKeyCode::equals},
        {Qt::Key_9, VirtualKeyCode::digit9}, {Qt::Key_ParenLeft, VirtualKeyCode::digit9},
        {Qt::Key_7, VirtualKeyCode::digit7}, {Qt::Key_Ampersand, VirtualKeyCode::digit7},
        {Qt::Key_Minus, VirtualKeyCode::minus}, {Qt::Key_Underscore, VirtualKeyCode::minus},
        {Qt::Key_8, VirtualKeyCode::digit8}, {Qt::Key_Asterisk, VirtualKeyCode::digit8},
        {Qt::Key_0, 29}, {Qt::Key_ParenRight, 29},
        {Qt::Key_BracketRight, 30}, {Qt::Key_BraceRight, 30}, {Qt::Key_O, 31}, {Qt::Key_U, 32},
        {Qt::Key_BracketLeft, 33}, {Qt::Key_BraceLeft, 33}, {Qt::Key_I, 34}, {Qt::Key_P, 35},
        {Qt::Key_Return, VirtualKeyCode::returnKey}, {Qt::Key_L, VirtualKeyCode::l}, {Qt::Key_J, 38},
        {Qt::Key_Apostrophe, 39}, {Qt::Key_QuoteDbl, 39}, {Qt::Key_K, 40}, {Qt::Key_Semicolon, 41},
        {Qt::Key_Colon, 41}, {Qt::Key_Backslash, 42}, {Qt::Key_Bar, 42}, {Qt::Key_Comma, 43}, {Qt::Key_Less, 43},
        {Qt::Key_Slash, 44}, {Qt::Key_Question, 44}, {Qt::Key_N, 45}, {Qt::Key_M, VirtualKeyCode::m},
        {Qt::Key_Period, VirtualKeyCode::period}, {Qt::Key_Greater, VirtualKeyCode::period},
        {Qt::Key_Tab, VirtualKeyCode::tab}, {Qt::Key_Backtab, VirtualKeyCode::tab},
        {Qt::Key_Space, VirtualKeyCode::space}, {Qt::Key_QuoteLeft, VirtualKeyCode::grave},
        {Qt::Key_AsciiTilde, VirtualKeyCode::grave}, {Qt::Key_Backspace, VirtualKeyCode::deleteBackward},
        {Qt::Key_Escape, VirtualKeyCode::escape}, {Qt::Key_Enter, VirtualKeyCode::keypadEnter},
        {Qt::Key_Home, VirtualKeyCode::home}, {Qt::Key_PageUp, VirtualKeyCode::pageUp},
        {Qt::Key_Delete, VirtualKeyCode::deleteForward}, {Qt::Key_End, VirtualKeyCode::end},
        {Qt::Key_PageDown, VirtualKeyCode::pageDown}, {Qt::Key_Left, 123}, {Qt::Key_Right, 124},
        {Qt::Key_Down, VirtualKeyCode::downArrow}, {Qt::Key_Up, VirtualKeyCode::upArrow},
        {Qt::Key_F1, 122}, {Qt::Key_F2, 120}, {Qt::Key_F3, 99}, {Qt::Key_F4, 118}, {Qt::Key_F5, 96},
        {Qt::Key_F6, 97}, {Qt::Key_F7, 98}, {Qt::Key_F8, 100}, {Qt::Key_F9, 101}, {Qt::Key_F10, 109},
        {Qt::Key_F11, 103}, {Qt::Key_F12, 111},
    };
    return table;
}

}  // namespace

std::optional<std::int64_t> keyCodeForQtKey(int qtKey) {
    // A key without an entry, such as Key_F13, gives no value, so callers can tell an unknown key
    // from a real code.
    const auto& table = qtKeyTable();
    if (auto found = table.find(qtKey); found != table.end()) return found->second;
    return std::nullopt;
}

TranslatedKeyPress translate(const QKeyEvent& event, const XKeyCodeLookup& lookup) {
    TranslatedKeyPress press;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Only these four flags are copied; others, such as Qt's keypad modifier, are dropped, so they
    // cannot make two equal presses compare as different.
    press.command = modifiers.testFlag(Qt::MetaModifier);
    press.control = modifiers.testFlag(Qt::ControlModifier);
    press.option = modifiers.testFlag(Qt::AltModifier);
    press.shift = modifiers.testFlag(Qt::ShiftModifier);
    // All three conditions are needed: calling an empty lookup would throw, an event made in code
    // may have scan code 0, and only on the xcb platform is the scan code known to be an X key
    // code.
    const bool fromXServer = lookup && event.nativeScanCode() != 0 && QGuiApplication::platformName() == "xcb";
    // The two sources differ on other layouts: on a French keyboard the key at the US Q position
    // reports Key_A, which the table turns into the code for A, while the X key code still names
    // the physical position. A lookup that finds nothing leaves keyCode empty; the table is not
    // tried after it, and the modifiers remain set.
    press.keyCode = fromXServer ? lookup(event.nativeScanCode()) : keyCodeForQtKey(event.key());
    return press;
}

}  // namespace vindrel::KeyEventTranslation
