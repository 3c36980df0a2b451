// The names of the keys that have no printable character of their own, as
// key scripts, messages and tests write them: one table for the program.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "input/key_codes.h"

struct NamedKey {
    std::string_view name;  // as written in the README and in --help
    KeyCode code;
};

// Esc Space Enter Tab Backspace F1..F12 Up Down Left Right Home End PgUp PgDn
// Ins Del, in that order.
std::span<const NamedKey> namedKeys();

// The key of a name, in any case; nothing when no key has that name.
std::optional<KeyCode> keyNamed(std::string_view name);
