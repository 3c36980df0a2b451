/*
 * Maps the names of keys without a printable character to their key codes through one fixed table
 * of 27 entries, searched in order with a comparison that ignores case.
 */
#include "input/key_names.h"

#include <array>
#include <cctype>

namespace {
// Kept in the order the header lists, since namedKeys hands out the table itself.
const std::array<NamedKey, 27> table = {{
    {"Esc", characterKey(AsciiKey::escape)},
    {"Space", characterKey(AsciiKey::space)},
    {"Enter", characterKey(AsciiKey::enter)},
    {"Tab", characterKey(AsciiKey::tab)},
    {"Backspace", characterKey(AsciiKey::backspace)},
    {"F1", extendedKey(ScanCode::f1)},
    {"F2", extendedKey(ScanCode::f2)},
    {"F3", extendedKey(ScanCode::f3)},
    {"F4", extendedKey(ScanCode::f4)},
    {"F5", extendedKey(ScanCode::f5)},
    {"F6", extendedKey(ScanCode::f6)},
    {"F7", extendedKey(ScanCode::f7)},
    {"F8", extendedKey(ScanCode::f8)},
    {"F9", extendedKey(ScanCode::f9)},
    {"F10", extendedKey(ScanCode::f10)},
    {"F11", extendedKey(ScanCode::f11)},
    {"F12", extendedKey(ScanCode::f12)},
    {"Up", extendedKey(ScanCode::up)},
    {"Down", extendedKey(ScanCode::down)},
    {"Left", extendedKey(ScanCode::left)},
    {"Right", extendedKey(ScanCode::right)},
    {"Home", extendedKey(ScanCode::home)},
    {"End", extendedKey(ScanCode::end)},
    {"PgUp", extendedKey(ScanCode::pageUp)},
    {"PgDn", extendedKey(ScanCode::pageDown)},
    {"Ins", extendedKey(ScanCode::insert)},
    {"Del", extendedKey(ScanCode::del)},
}};

// Unequal lengths fail at once, so "F1" never matches "F10"; each byte goes through unsigned char
// because std::tolower is undefined for negative values other than EOF.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

std::span<const NamedKey> namedKeys() {
    return table;
}

// An empty name, or one not in the table, gives nothing.
std::optional<KeyCode> keyNamed(std::string_view name) {
    for (const NamedKey& key : table)
        if (sameIgnoringCase(key.name, name)) return key.code;
    return std::nullopt;
}
