// The one way a function at the program's edges says it failed: it returns a
// Failure, one line that says what went wrong, in the user's terms. Where it
// makes a value it returns Result<T>, the value or the Failure; where it
// makes none, std::optional<Failure>. Nothing below the entry prints or
// exits on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

struct Failure {
    std::string message;
};

template <typename T>
using Result = std::variant<T, Failure>;

template <typename T>
const Failure* failureOf(const Result<T>& result) {
    return std::get_if<Failure>(&result);
}

template <typename T>
T takeValue(Result<T>&& result) {
    return std::get<T>(std::move(result));
}

// Text from outside (a file name, an argument) as a message shows it: every
// control character, invalid UTF-8 byte or invisible formatting character
// becomes '?', and text of more than shownTextLength characters keeps its
// start and its end around "...". A message stays one line, and a name can
// neither send control sequences to the terminal nor hide what it is.
inline constexpr std::size_t shownTextLength = 80;
std::string shownInMessage(std::string_view text);
