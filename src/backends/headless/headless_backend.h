// The headless back end: no display, a virtual clock and a scripted keyboard.
//
// Limits: nothing is shown and nothing sleeps. The clock starts at a chosen
// time of day and advances one hundredth of a second per reading, wrapping at
// midnight; busy-wait iterations take no time. The play time is virtual: a
// hundredth per clock reading and busyWaitIterationDuration per busy-wait
// iteration, so that what a headless run records plays at the speed of a
// real-time run. Before every keyboard poll the
// next step of the key script is typed; a wait for a key types steps until
// one presses a key. When the script is used up and no key waits, the next
// keyboard read ends the run (RunEnded, status 0, reason "script"); so does
// a wait for a key, even with keys waiting. An ending signal noted by a
// watch (platform/ending_signals.h) ends it at the next keyboard read.
#pragma once

#include <cstdint>

#include "backends/headless/key_script.h"
#include "backends/headless/virtual_clock.h"
#include "platform/backend.h"

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend(KeyScript script, std::int64_t startHundredths);

    void present(const GraphicsScreen&) override {}
    void collectKeys(KeyboardBuffer& keyboard) override;
    void waitForKeyPress(KeyboardBuffer& keyboard) override;
    float secondsSinceMidnight() override;
    void idleBetweenClockReadings(KeyboardBuffer&, float) override {}
    void waitIterations(std::uint32_t iterations, KeyboardBuffer&) override;
    std::chrono::nanoseconds playTime() const override { return playTime_; }

private:
    // Types the next step; returns whether it pressed anything (Shift too).
    bool typeNextStep(KeyboardBuffer& keyboard);
    [[noreturn]] static void endOfScript();

    KeyScript script_;
    VirtualClock clock_;
    std::chrono::nanoseconds playTime_{0};
};
