/*
 * Runs the program with no display on a virtual clock and a key script. Each poll types one script
 * step, a wait for a key types steps until one presses something, and a used-up script ends the
 * run with status 0.
 */
#include "platform/headless.h"

#include <utility>

namespace {
constexpr float hundredthsPerSecond = 100.0f;
}

HeadlessBackend::HeadlessBackend(KeyScript script, std::int64_t startHundredths)
    : script_(std::move(script)), clockHundredths_(startHundredths % hundredthsPerDay) {}

bool HeadlessBackend::typeNextStep(KeyboardBuffer& keyboard) {
    const ScriptStep& step = takeStep(script_);
    for (const KeyCode& key : step.keys) typeKey(keyboard, key);
    return step.shiftPress || !step.keys.empty();
}

void HeadlessBackend::endOfScript() {
    throw RunEnded{0, "script"};
}

void HeadlessBackend::serviceBeforePoll(const GraphicsScreen&, KeyboardBuffer& keyboard) {
    if (!scriptUsedUp(script_)) {
        typeNextStep(keyboard);
        return;
    }
    // Keys already typed are read first; the run ends only on a poll that finds none waiting.
    if (keyboard.waiting.empty()) endOfScript();
}

void HeadlessBackend::waitForKeyPress(const GraphicsScreen&, KeyboardBuffer& keyboard) {
    while (true) {
        if (scriptUsedUp(script_)) endOfScript();
        if (typeNextStep(keyboard)) return;
    }
}

float HeadlessBackend::secondsSinceMidnight() {
    const float reading = static_cast<float>(clockHundredths_) / hundredthsPerSecond;
    // Each reading moves the clock on one hundredth, so the reading after 8,639,999 is 0.
    clockHundredths_ = (clockHundredths_ + 1) % hundredthsPerDay;
    return reading;
}

void HeadlessBackend::idleBetweenClockReadings(const GraphicsScreen&, KeyboardBuffer&) {}

void HeadlessBackend::waitIterations(std::uint32_t, const GraphicsScreen&, KeyboardBuffer&) {}
