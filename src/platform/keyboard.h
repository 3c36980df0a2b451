// Key codes and the keyboard buffer between a back end and the program.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// Empty when no key waits; one character for an ordinary key (ESC is 27);
// a NUL byte followed by the PC scan code for a function or cursor key.
using KeyCode = std::string;

inline KeyCode extendedKey(unsigned char scanCode) {
    return KeyCode{'\0', static_cast<char>(scanCode)};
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

// Keys typed but not yet read, oldest first. Like the PC keyboard buffer it
// holds a bounded number of keys; keys typed while it is full are dropped.
struct KeyboardBuffer {
    static constexpr std::size_t capacity = 15;
    std::deque<KeyCode> waiting;
};

// Adds a key unless the buffer is full; returns whether it was kept.
bool typeKey(KeyboardBuffer& keyboard, const KeyCode& key);
// The oldest waiting key, removed; empty when none waits.
KeyCode takeKey(KeyboardBuffer& keyboard);
