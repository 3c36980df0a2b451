// What a key pressed on the web page types: the browser's keydown event
// (its `key`, as typed on the user's layout, and the modifiers held) turned
// into the program's key codes. Knows nothing of emscripten, so the tests
// run it natively.
//
// - Printable keys type their character: ASCII, and Latin-1 as its one
//   byte; any other character types nothing. Space is the character ' '.
// - Escape, Enter, Tab, Backspace, F1-F12, the arrows, Home, End, PageUp,
//   PageDown, Insert and Delete type the key of the same name in the
//   program's table (input/key_names.h). The keypad needs nothing of its
//   own: the browser already reports its keys as digits with NumLock on and
//   as cursor keys with it off.
// - Shift alone types nothing but counts as a press (it ends a pause).
// - Keys held with Ctrl or the Meta (Command, Windows) key are the
//   browser's and the system's (Ctrl+R, Alt+Left, Cmd+Q): the program takes
//   none of them, except characters typed with Ctrl+Alt, which is AltGr on
//   some systems. Alt+Enter is the page's own full-screen key.
#pragma once

#include <string_view>

#include "input/key_codes.h"

struct BrowserKeyEvent {
    std::string_view key;  // KeyboardEvent.key, UTF-8
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

struct BrowserKey {
    enum class Kind { none, shift, typed };
    Kind kind = Kind::none;
    KeyCode code;  // when typed

    // Whether the program takes the key, so that the browser must not act
    // on it as well (no help page on F1, no reload on F5, no scrolling).
    bool taken() const { return kind != Kind::none; }
};

BrowserKey translateBrowserKey(const BrowserKeyEvent& event);
