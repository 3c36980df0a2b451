/*
 * Types one script step at each keyboard read on a virtual clock. Once the script is used up and
 * no typed key waits, it ends the run by throwing RunEnded with status 0 and reason "script".
 */
#include "backends/headless/headless_backend.h"

#include <utility>

#include "platform/ending_signals.h"

HeadlessBackend::HeadlessBackend(KeyScript script, std::int64_t startHundredths)
    : script_(std::move(script)), clock_(virtualClockAt(startHundredths)) {}

bool HeadlessBackend::typeNextStep(KeyboardBuffer& keyboard) {
    const ScriptStep& step = takeStep(script_);
    for (const KeyCode& key : step.keys) typeKey(keyboard, key);
    // An empty step is no press, so waitForKeyPress goes on to the following step.
    return step.shiftPress || !step.keys.empty();
}

void HeadlessBackend::endOfScript() {
    throw RunEnded{0, "script"};
}

void HeadlessBackend::collectKeys(KeyboardBuffer& keyboard) {
    endRunIfSignalled();
    if (!scriptUsedUp(script_)) {
        typeNextStep(keyboard);
        return;
    }
    if (keyboard.waiting.empty()) endOfScript();
}

void HeadlessBackend::waitForKeyPress(KeyboardBuffer& keyboard) {
    endRunIfSignalled();
    while (true) {
        if (scriptUsedUp(script_)) endOfScript();
        if (typeNextStep(keyboard)) return;
    }
}

float HeadlessBackend::secondsSinceMidnight() {
    playTime_ += virtualClockStep;
    return readVirtualClock(clock_);
}

// No real time passes; only play time grows, by iterations times a fixed duration.
void HeadlessBackend::waitIterations(std::uint32_t iterations, KeyboardBuffer&) {
    playTime_ += busyWaitIterationDuration * iterations;
}
