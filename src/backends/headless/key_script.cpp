/*
 * Turns script text into steps and hands them out one repetition at a time. parseKeyScript splits
 * the text at whitespace and gives each token to parseStep, which first strips a trailing repeat
 * count and then adds the token's keys through addAtom. takeStep reads the step at nextStep and
 * counts repeatsDone against that step's repeat, so callers must check scriptUsedUp before each
 * take.
 */
#include "backends/headless/key_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "input/key_names.h"

namespace {
constexpr std::string_view shiftName = "shift";
constexpr std::string_view idleName = "idle";

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool printable(char c) {
    // Space, control characters and DEL fail this test, so they never type themselves and show as
    // '?' in messages.
    return c > ' ' && c < 0x7f;
}

// Part of a token as an error message shows it: at most 40 characters, each
// one that is not plainly printable as '?', so that a message is always one
// line and never a terminal control sequence.
std::string printableExcerpt(std::string_view text) {
    constexpr std::size_t shownLength = 40;
    std::string result(text.substr(0, shownLength));
    for (char& c : result)
        if (!printable(c)) c = '?';
    return result;
}

// Adds one key (or Shift, or nothing for Idle) to a step; false if unknown.
bool addAtom(std::string_view atom, ScriptStep& step) {
    // A single character is tried before any name, so "x" and "X" type different keys; only names
    // are compared without case.
    if (atom.size() == 1 && printable(atom[0])) {
        step.keys.push_back(characterKey(atom[0]));
        return true;
    }
    const std::string name = lowerCase(atom);
    if (name == shiftName) {
        step.shiftPress = true;
        return true;
    }
    if (name == idleName) return true;
    const std::optional<KeyCode> key = keyNamed(name);
    if (key) step.keys.push_back(*key);
    return key.has_value();
}

// "BODY*N" with N all digits; returns the split, or nothing when the token
// has no repeat count (a lone "*" is the key itself).
std::optional<std::pair<std::string_view, std::string_view>> splitRepeat(std::string_view token) {
    const std::size_t star = token.rfind('*');
    // With a star first or last there is no count: "**13" splits at its second star into body "*"
    // and count "13", while "*" alone is the key itself.
    if (star == std::string_view::npos || star == 0 || star + 1 == token.size()) return std::nullopt;
    const std::string_view count = token.substr(star + 1);
    if (!std::all_of(count.begin(), count.end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
    return std::make_pair(token.substr(0, star), count);
}

std::optional<std::string> parseStep(std::string_view token, ScriptStep& step) {
    std::string_view body = token;
    if (const auto split = splitRepeat(token)) {
        body = split->first;
        const std::string_view count = split->second;
        std::uint64_t repeat = 0;
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), repeat);
        // from_chars fails on a count too large for 64 bits, so an overlong digit run gets the
        // same message as zero.
        if (error != std::errc{} || end != count.data() + count.size() || repeat < 1 || repeat > maxStepRepeat)
            return "repeat count must be 1 to " + std::to_string(maxStepRepeat);
        step.repeat = repeat;
    }
    // A one-character body skips the '&' split, so a lone "&" types '&' instead of making two
    // empty atoms.
    if (body.size() == 1) {
        if (!addAtom(body, step)) return std::string("not a key");
        return std::nullopt;
    }
    std::size_t start = 0;
    // The last atom ends at body.size(), which moves start past the end and stops the loop. A
    // trailing '&' or "a&&b" leaves an empty atom, which is an error.
    while (start <= body.size()) {
        const std::size_t amp = std::min(body.find('&', start), body.size());
        const std::string_view atom = body.substr(start, amp - start);
        if (atom.empty()) return std::string("empty key in a '&' group");
        if (!addAtom(atom, step)) return "unknown key '" + printableExcerpt(atom) + "'";
        start = amp + 1;
    }
    return std::nullopt;
}
}  // namespace

Result<KeyScript> parseKeyScript(std::string_view text) {
    KeyScript script;
    std::size_t position = 0;
    std::size_t index = 0;
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (true) {
        while (position < text.size() && isSpace(text[position])) ++position;
        if (position == text.size()) break;
        std::size_t end = position;
        while (end < text.size() && !isSpace(text[end])) ++end;
        const std::string_view token = text.substr(position, end - position);
        // Tokens are numbered from 1 so that the message can name the bad one.
        ++index;
        ScriptStep step;
        if (const auto problem = parseStep(token, step))
            return Failure{"bad key script token " + std::to_string(index) + " '" + printableExcerpt(token) +
                               "': " + *problem};
        script.steps.push_back(std::move(step));
        position = end;
    }
    return script;
}

bool scriptUsedUp(const KeyScript& script) {
    return script.nextStep >= script.steps.size();
}

const ScriptStep& takeStep(KeyScript& script) {
    const ScriptStep& step = script.steps[script.nextStep];
    // With repeat 3, the first two takes return the step unchanged, and the third also returns it
    // but moves nextStep on and resets the count.
    if (++script.repeatsDone >= step.repeat) {
        ++script.nextStep;
        script.repeatsDone = 0;
    }
    return step;
}
