// The headless key script: what each token types, and the errors that name
// the token at fault.
#include <gtest/gtest.h>

#include "backends/headless/key_script.h"

namespace {
// One row of the table: the script text and the keys expected from each step taken.
struct GoodCase {
    const char* description;
    const char* text;
    std::vector<std::vector<KeyCode>> keysPerStep;  // one entry per step taken
    // Left empty in rows whose shift flags are not checked (see the test loop below).
    std::vector<bool> shiftPerStep;
};

// Takes the script by value, so draining it with takeStep uses up a copy and leaves the caller's
// script as it was. It collects each step's keys and shift flag into two parallel vectors until
// scriptUsedUp. A repeat such as "x*3" is one stored step but yields three entries here.
std::vector<std::vector<KeyCode>> keysOf(KeyScript script, std::vector<bool>& shifts) {
    std::vector<std::vector<KeyCode>> steps;
    while (!scriptUsedUp(script)) {
        const ScriptStep& step = takeStep(script);
        steps.push_back(step.keys);
        shifts.push_back(step.shiftPress);
    }
    return steps;
}

// Named keys that each type one byte: 27, 32 and 13.
const KeyCode esc(1, 27), space(1, 32), enter(1, 13);

TEST(KeyScript, TokensTypeTheirKeys) {
    const GoodCase cases[] = {
        {"printable characters type themselves", "x X * + / . 1", {{"x"}, {"X"}, {"*"}, {"+"}, {"/"}, {"."}, {"1"}},
         {}},
        {"names in any case", "Esc SPACE enter f1 F10 up PgDn Del",
         {{esc}, {space}, {enter}, {extendedKey(59)}, {extendedKey(68)}, {extendedKey(72)}, {extendedKey(81)},
          {extendedKey(83)}},
         {}},
        {"Idle types nothing", "Idle", {{}}, {}},
        {"Shift presses but types nothing", "Shift", {{}}, {true}},
        {"keys typed together", "p&x&F1", {{"p", "x", extendedKey(59)}}, {}},
        {"a repeated step", "x*3", {{"x"}, {"x"}, {"x"}}, {}},
        {"the star key repeated", "**2", {{"*"}, {"*"}}, {}},
        {"a lone star and ampersand", "* &", {{"*"}, {"&"}}, {}},
        {"a repeated group", "Right&Up*2", {{extendedKey(77), extendedKey(72)}, {extendedKey(77), extendedKey(72)}}, {}},
        {"white space of any kind", "  a\n\tb  ", {{"a"}, {"b"}}, {}},
        {"an empty script", "", {}, {}},
    };
    // ASSERT_TRUE stops the whole test at the first script that fails to parse, so later rows are
    // not run after one failure.
    for (const GoodCase& c : cases) {
        auto parsed = parseKeyScript(c.text);
        ASSERT_TRUE(std::holds_alternative<KeyScript>(parsed)) << c.description;
        std::vector<bool> shifts;
        EXPECT_EQ(keysOf(std::get<KeyScript>(parsed), shifts), c.keysPerStep) << c.description;
        if (!c.shiftPerStep.empty()) {
            EXPECT_EQ(shifts, c.shiftPerStep) << c.description;
        }
    }
}

// A repeat is kept as a count on one step rather than expanded, so a billion Idle steps still
// parse into two steps.
TEST(KeyScript, LongRepeatsCostNoMemory) {
    auto parsed = parseKeyScript("Idle*1000000000 x");
    ASSERT_TRUE(std::holds_alternative<KeyScript>(parsed));
    // Counts stored steps, which are tokens, not the steps the repeats will take.
    EXPECT_EQ(std::get<KeyScript>(parsed).steps.size(), 2u);
}

// Token numbers count from 1 among the white-space-separated tokens. "x*" is reported as an
// unknown key because a '*' with no count after it is not read as a repeat.
TEST(KeyScript, BadTokensAreNamedWithTheirPosition) {
    struct BadCase {
        const char* text;
        const char* message;
    };
    const BadCase cases[] = {
        {"Enter Foo", "bad key script token 2 'Foo': unknown key 'Foo'"},
        {"x*0", "bad key script token 1 'x*0': repeat count must be 1 to 1000000000"},
        {"x*99999999999999999999", "bad key script token 1 'x*99999999999999999999': repeat count"},
        {"a b x*", "bad key script token 3 'x*': unknown key 'x*'"},
        {"p&&x", "bad key script token 1 'p&&x': empty key in a '&' group"},
        {"x&", "bad key script token 1 'x&': empty key in a '&' group"},
        {"F13", "bad key script token 1 'F13'"},
        {"\xc3\xa9", "bad key script token 1 '\?\?'"},
        {"*5", "bad key script token 1 '*5'"},
        // Bytes that are not plain characters are never echoed, not even in
        // the key name: the message stays one printable line.
        {"Enter x&\x1b[2J", "bad key script token 2 'x&?[2J': unknown key '?[2J'"},
        {"Idle*107\xff\xff", "bad key script token 1 'Idle*107?\?': unknown key 'Idle*107?\?'"},
    };
    for (const BadCase& c : cases) {
        auto parsed = parseKeyScript(c.text);
        ASSERT_TRUE(failureOf(parsed) != nullptr) << c.text;
        const std::string& message = failureOf(parsed)->message;
        // rfind(prefix, 0) == 0 means the message starts with the expected text, so a row may stop
        // before the detail.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        // Every byte of the message must be printable ASCII, from space to '~': escape, newline,
        // DEL and every byte of a multi-byte character come out as '?'.
        for (const char m : message) EXPECT_TRUE(m >= ' ' && m < 0x7f) << message;
    }
}
}  // namespace
