// The headless back end: no display, a virtual clock and a scripted keyboard.
//
// Limits: nothing is shown and nothing sleeps. The clock starts at a chosen
// time of day and advances one hundredth of a second per reading, wrapping at
// midnight; busy-wait iterations take no time. Before every keyboard poll the
// next step of the key script is typed; a wait for a key types steps until
// one presses a key. When the script is used up and no key waits, the next
// keyboard read ends the run (RunEnded, status 0, reason "script").
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/key_script.h"

inline constexpr std::int64_t hundredthsPerDay = 8'640'000;

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend(KeyScript script, std::int64_t startHundredths);

    void serviceBeforePoll(const GraphicsScreen& screen, KeyboardBuffer& keyboard) override;
    void waitForKeyPress(const GraphicsScreen& screen, KeyboardBuffer& keyboard) override;
    float secondsSinceMidnight() override;
    void idleBetweenClockReadings(const GraphicsScreen& screen, KeyboardBuffer& keyboard) override;
    void waitIterations(std::uint32_t iterations, const GraphicsScreen& screen, KeyboardBuffer& keyboard) override;

private:
    // Types the next step; returns whether it pressed anything (Shift too).
    bool typeNextStep(KeyboardBuffer& keyboard);
    [[noreturn]] static void endOfScript();

    KeyScript script_;
    std::int64_t clockHundredths_;
};
