// What a key pressed on the web page types, and which keys the page keeps
// from the browser.
#include <gtest/gtest.h>

#include <string>

#include "backends/browser/browser_keys.h"

namespace {
using Kind = BrowserKey::Kind;
using namespace ScanCode;

// One expected translation: the event, the kind it must give, and the code, written either as a
// string or as a characterKey or extendedKey result.
struct Case {
    const char* description;
    BrowserKeyEvent event;
    Kind kind;
    KeyCode code;
};

// The flags after the key are Ctrl, Alt and Meta, in that order, as the helpers below set them.
// plain leaves all three at their defaults.
BrowserKeyEvent plain(std::string_view key) {
    return BrowserKeyEvent{key};
}
BrowserKeyEvent withCtrl(std::string_view key) {
    return BrowserKeyEvent{key, true, false, false};
}
BrowserKeyEvent withAlt(std::string_view key) {
    return BrowserKeyEvent{key, false, true, false};
}
// AltGr arrives as Ctrl and Alt together. The translator must treat that pair as typing the
// character, not as a browser shortcut.
BrowserKeyEvent withAltGraph(std::string_view key) {
    return BrowserKeyEvent{key, true, true, false};
}
BrowserKeyEvent withMeta(std::string_view key) {
    return BrowserKeyEvent{key, false, false, true};
}

// Multi-byte keys are UTF-8. A character in Latin-1's printable range types its one-byte code,
// while controls, characters beyond Latin-1 and longer names type nothing. Named keys become the
// program's character or extended codes, and modifiers other than Shift and AltGr leave the key to
// the browser.
const Case cases[] = {
    {"a letter types itself", plain("x"), Kind::typed, "x"},
    {"a shifted letter types the capital", plain("X"), Kind::typed, "X"},
    {"the keypad's * and + type their characters", plain("*"), Kind::typed, "*"},
    {"a keypad digit with NumLock on types the digit", plain("7"), Kind::typed, "7"},
    {"Space is the character ' '", plain(" "), Kind::typed, " "},
    {"a Latin-1 letter types its one byte", plain("\xC3\xA9"), Kind::typed, "\xE9"},
    {"the no-break space is Latin-1's first printable", plain("\xC2\xA0"), Kind::typed, "\xA0"},
    {"a Latin-1 control types nothing", plain("\xC2\x85"), Kind::none, ""},
    {"a character past Latin-1 types nothing", plain("\xE2\x82\xAC"), Kind::none, ""},
    {"a dead key types nothing", plain("Dead"), Kind::none, ""},
    {"Escape", plain("Escape"), Kind::typed, characterKey(AsciiKey::escape)},
    {"Enter, also the keypad's", plain("Enter"), Kind::typed, characterKey(AsciiKey::enter)},
    {"Tab", plain("Tab"), Kind::typed, characterKey(AsciiKey::tab)},
    {"Backspace", plain("Backspace"), Kind::typed, characterKey(AsciiKey::backspace)},
    {"F1 (the browser's help)", plain("F1"), Kind::typed, extendedKey(f1)},
    {"F5 (the browser's reload)", plain("F5"), Kind::typed, extendedKey(f5)},
    {"F10 (the browser's menu)", plain("F10"), Kind::typed, extendedKey(f10)},
    {"F12", plain("F12"), Kind::typed, extendedKey(f12)},
    {"a shifted F-key is the F-key", plain("F9"), Kind::typed, extendedKey(f9)},
    {"ArrowUp", plain("ArrowUp"), Kind::typed, extendedKey(up)},
    {"ArrowDown", plain("ArrowDown"), Kind::typed, extendedKey(down)},
    {"ArrowLeft", plain("ArrowLeft"), Kind::typed, extendedKey(left)},
    {"ArrowRight", plain("ArrowRight"), Kind::typed, extendedKey(right)},
    {"a keypad digit with NumLock off is its cursor key", plain("Home"), Kind::typed, extendedKey(home)},
    {"End", plain("End"), Kind::typed, extendedKey(end)},
    {"PageUp", plain("PageUp"), Kind::typed, extendedKey(pageUp)},
    {"PageDown", plain("PageDown"), Kind::typed, extendedKey(pageDown)},
    {"Insert", plain("Insert"), Kind::typed, extendedKey(insert)},
    {"Delete", plain("Delete"), Kind::typed, extendedKey(del)},
    {"the program's own names are not the browser's", plain("Esc"), Kind::none, ""},
    {"names are matched exactly", plain("arrowup"), Kind::none, ""},
    {"Shift alone is a press that types nothing", plain("Shift"), Kind::shift, ""},
    {"Shift with Ctrl held is still a press", withCtrl("Shift"), Kind::shift, ""},
    {"Control alone is the browser's", plain("Control"), Kind::none, ""},
    {"Ctrl+R is the browser's reload", withCtrl("r"), Kind::none, ""},
    {"Cmd+Q is the system's", withMeta("q"), Kind::none, ""},
    {"Ctrl+Alt is AltGr: its character is typed", withAltGraph("@"), Kind::typed, "@"},
    {"Alt with a character (Option on a Mac) types it", withAlt("\xC3\xA5"), Kind::typed, "\xE5"},
    {"Alt+Left is the browser's back", withAlt("ArrowLeft"), Kind::none, ""},
    {"Alt+Enter is the page's full-screen key", withAlt("Enter"), Kind::none, ""},
    {"Ctrl+F5 is the browser's", withCtrl("F5"), Kind::none, ""},
    {"an empty name types nothing", plain(""), Kind::none, ""},
    {"two characters type nothing", plain("ab"), Kind::none, ""},
    {"a control character types nothing", plain("\x1b"), Kind::none, ""},
    {"DEL as a character types nothing", plain("\x7f"), Kind::none, ""},
};

// taken() must agree with kind. Any result other than none is kept from the browser, including a
// bare Shift that types nothing; none leaves the key to the browser's own handling.
TEST(BrowserKeys, TranslateAsTypedAndLeaveTheBrowserItsShortcuts) {
    for (const Case& c : cases) {
        const BrowserKey key = translateBrowserKey(c.event);
        EXPECT_EQ(key.kind, c.kind) << c.description;
        EXPECT_EQ(key.code, c.code) << c.description;
        EXPECT_EQ(key.taken(), c.kind != Kind::none) << c.description;
    }
}

// Every command key of the program can be typed on the page.
TEST(BrowserKeys, EveryCommandKeyHasABrowserKey) {
    // The program's command keys, spelled as the browser names them. "+", "*", "/" and " " arrive
    // as plain characters, so they must translate as typed like letters.
    const char* commandKeys[] = {"F1", "F2", "F3", "F4", "F5", "o", "ArrowRight", "ArrowLeft", "ArrowUp",
                                 "ArrowDown", "l", "m", "+", "-", "*", "/", "x", "w", "y", "t", ".",
                                 "1", "2", "3", "4", "F9", "F10", "p", "Escape", " "};
    // Only the kind is checked here; the codes are pinned by the table above.
    for (const char* name : commandKeys) EXPECT_EQ(translateBrowserKey(plain(name)).kind, Kind::typed) << name;
}
}  // namespace
