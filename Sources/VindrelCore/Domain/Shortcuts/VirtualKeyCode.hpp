/*
 * Gives names to the key codes that the shortcut predicates compare with. The codes stand for key
 * positions and follow neither alphabet nor number order, so callers must compare with the names
 * and not calculate with the values. They have to stay distinct constants, since some serve as
 * case labels in one switch.
 */
#pragma once

#include <cstdint>

// The core's key vocabulary: the classic virtual key codes of ANSI key positions, independent of the
// layout's characters. The X11 input layer maps physical keys to these codes.
namespace vindrel::VirtualKeyCode {

// Zero is a real key here, so it cannot stand for "no key".
inline constexpr std::int64_t a = 0;
inline constexpr std::int64_t d = 2;
inline constexpr std::int64_t f = 3;
inline constexpr std::int64_t h = 4;
inline constexpr std::int64_t v = 9;
inline constexpr std::int64_t q = 12;
inline constexpr std::int64_t w = 13;
inline constexpr std::int64_t r = 15;
inline constexpr std::int64_t digit1 = 18;
inline constexpr std::int64_t digit2 = 19;
inline constexpr std::int64_t digit3 = 20;
inline constexpr std::int64_t digit4 = 21;
// 6 comes before 5 in code order, so subtracting digit1 from a code does not give the digit's
// index.
inline constexpr std::int64_t digit6 = 22;
inline constexpr std::int64_t digit5 = 23;
inline constexpr std::int64_t equals = 24;
inline constexpr std::int64_t digit9 = 25;
inline constexpr std::int64_t digit7 = 26;
inline constexpr std::int64_t minus = 27;
inline constexpr std::int64_t digit8 = 28;
// Separate from keypadEnter; code that accepts either must test both.
inline constexpr std::int64_t returnKey = 36;
inline constexpr std::int64_t l = 37;
inline constexpr std::int64_t m = 46;
inline constexpr std::int64_t period = 47;
inline constexpr std::int64_t tab = 48;
inline constexpr std::int64_t space = 49;
inline constexpr std::int64_t grave = 50;
inline constexpr std::int64_t deleteBackward = 51;
inline constexpr std::int64_t escape = 53;
inline constexpr std::int64_t keypadEnter = 76;
inline constexpr std::int64_t home = 115;
inline constexpr std::int64_t pageUp = 116;
inline constexpr std::int64_t deleteForward = 117;
inline constexpr std::int64_t end = 119;
inline constexpr std::int64_t pageDown = 121;
inline constexpr std::int64_t downArrow = 125;
inline constexpr std::int64_t upArrow = 126;

}  // namespace vindrel::VirtualKeyCode
