/*
 * Turns a browser keydown's key text and modifiers into the program's key: Shift alone is a shift
 * press, a single printable ASCII or Latin-1 character types that character, and a listed name
 * types the program's key of that name. Anything else stays untaken and is left to the browser.
 */
#include "backends/browser/browser_keys.h"

#include <array>
#include <optional>
#include <utility>

#include "input/key_names.h"

namespace {
// The browser's names of the keys that have no character, and the name the
// program's table gives each.
struct KeyNamePair {
    std::string_view browser;
    std::string_view program;
};

// Searched in order by translateBrowserKey; a browser name not listed here types nothing.
constexpr std::array<KeyNamePair, 26> namedKeyTable = {{
    {"Escape", "Esc"},     {"Enter", "Enter"},   {"Tab", "Tab"},         {"Backspace", "Backspace"},
    {"F1", "F1"},          {"F2", "F2"},         {"F3", "F3"},           {"F4", "F4"},
    {"F5", "F5"},          {"F6", "F6"},         {"F7", "F7"},           {"F8", "F8"},
    {"F9", "F9"},          {"F10", "F10"},       {"F11", "F11"},         {"F12", "F12"},
    {"ArrowUp", "Up"},     {"ArrowDown", "Down"}, {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    {"Home", "Home"},      {"End", "End"},       {"PageUp", "PgUp"},     {"PageDown", "PgDn"},
    {"Insert", "Ins"},     {"Delete", "Del"},
}};

constexpr std::string_view shiftName = "Shift";

constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char lastAsciiPrintable = 0x7e;
constexpr unsigned char firstLatin1Printable = 0xA0;  // U+0080..U+009F are controls

// The one byte a key's text types, when it is a single printable ASCII or
// Latin-1 character.
std::optional<char> printableByte(std::string_view text) {
    if (text.size() == 1) {
        const auto byte = static_cast<unsigned char>(text[0]);
        if (byte >= firstPrintable && byte <= lastAsciiPrintable) return text[0];
        return std::nullopt;
    }
    // Two bytes may be the UTF-8 form of a Latin-1 character; longer texts, such as "Enter" or
    // characters past Latin-1, never give a byte.
    if (text.size() != 2) return std::nullopt;
    const std::optional<unsigned char> byte =
        latin1OfUtf8Pair(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]));
    if (!byte || *byte < firstLatin1Printable) return std::nullopt;
    return static_cast<char>(*byte);
}

BrowserKey typed(KeyCode code) {
    return BrowserKey{BrowserKey::Kind::typed, std::move(code)};
}
}  // namespace

BrowserKey translateBrowserKey(const BrowserKeyEvent& event) {
    if (event.key == shiftName) return BrowserKey{BrowserKey::Kind::shift, {}};
    if (const std::optional<char> byte = printableByte(event.key)) {
        // Ctrl with Alt counts as AltGr, so that character is kept; Meta, or Ctrl alone, leaves it
        // to the browser.
        const bool altGraph = event.ctrl && event.alt;
        if (event.meta || (event.ctrl && !altGraph)) return {};
        return typed(characterKey(*byte));
    }
    // Named keys held with any modifier, such as Alt+Left, stay the browser's.
    if (event.ctrl || event.alt || event.meta) return {};
    for (const KeyNamePair& pair : namedKeyTable)
        if (pair.browser == event.key) return typed(*keyNamed(pair.program));
    return {};
}
