// Key codes: what the program reads from the keyboard. Every back end turns
// its own keys into these.
#pragma once

#include <optional>
#include <string>

// Empty when no key waits; one character for an ordinary key (ESC is 27);
// a NUL byte followed by the PC scan code for a function or cursor key.
using KeyCode = std::string;

inline KeyCode extendedKey(unsigned char scanCode) {
    return KeyCode{'\0', static_cast<char>(scanCode)};
}

inline KeyCode characterKey(char character) {
    return KeyCode(1, character);
}

// Typed text arrives as UTF-8; the keys of Latin-1 type one byte each.
inline bool isUtf8Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The Latin-1 character (U+0080..U+00FF) of a two-byte UTF-8 sequence;
// nothing for any other pair.
inline std::optional<unsigned char> latin1OfUtf8Pair(unsigned char lead, unsigned char trail) {
    constexpr unsigned char leadOfLow = 0xC2;   // U+0080..U+00BF
    constexpr unsigned char leadOfHigh = 0xC3;  // U+00C0..U+00FF
    if (!isUtf8Continuation(trail) || (lead != leadOfLow && lead != leadOfHigh)) return std::nullopt;
    return static_cast<unsigned char>((lead == leadOfHigh ? 0xC0 : 0x80) + (trail & 0x3F));
}

// PC scan codes of the keys that have no character of their own.
namespace ScanCode {
inline constexpr unsigned char f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65,
                               f8 = 66, f9 = 67, f10 = 68, f11 = 133, f12 = 134;
inline constexpr unsigned char home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79,
                               down = 80, pageDown = 81, insert = 82, del = 83;
}  // namespace ScanCode

namespace AsciiKey {
inline constexpr char backspace = 8, tab = 9, enter = 13, escape = 27, space = 32;
}
