// The key script of a headless run: the keys typed before each keyboard read.
//
//   x  X  *  1          a printable character types itself
//   Esc Space Enter Tab Backspace F1..F12 Up Down Left Right Home End
//   PgUp PgDn Ins Del   (any case) type that key
//   Shift               a Shift press alone: no key code, but it ends a wait
//   Idle                a step that types nothing
//   A&B&...             several keys typed in the same step
//   STEP*N              the step N times: x*31, **13, Idle*1079
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/key_codes.h"
#include "platform/failure.h"

struct ScriptStep {
    std::vector<KeyCode> keys;  // typed in this order
    bool shiftPress = false;
    std::uint64_t repeat = 1;
};

struct KeyScript {
    std::vector<ScriptStep> steps;
    std::size_t nextStep = 0;
    std::uint64_t repeatsDone = 0;  // of steps[nextStep]
};

inline constexpr std::uint64_t maxStepRepeat = 1'000'000'000;

// A failure names the bad token and its position.
Result<KeyScript> parseKeyScript(std::string_view text);

bool scriptUsedUp(const KeyScript& script);
// Takes the next step; the script must not be used up.
const ScriptStep& takeStep(KeyScript& script);
