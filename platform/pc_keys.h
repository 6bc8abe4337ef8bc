// The PC keyboard's codes as the door reads them: a byte for a plain key,
// and 0 followed by one of these scan codes for an extended key (ALT with a
// letter, a function key, an arrow or an editing key).
#pragma once

#include <cstdint>

// Plain keys.
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kDelete = 127;  // the backspace key of many of today's terminals

// Scan codes of extended keys.
inline constexpr std::uint8_t kAltT = 20;
inline constexpr std::uint8_t kAltS = 31;
inline constexpr std::uint8_t kAltD = 32;
inline constexpr std::uint8_t kAltL = 38;
inline constexpr std::uint8_t kAltC = 46;
inline constexpr std::uint8_t kAltB = 48;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kCursorUp = 72;
inline constexpr std::uint8_t kCursorLeft = 75;
inline constexpr std::uint8_t kCursorRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kCursorDown = 80;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kAltF1 = 104;

// ALT with the letters A to Z, in the order of the alphabet.
inline constexpr std::uint8_t kAltLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                   49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
