// A back end with nothing but a clock that its user moves: for feeding the
// recorder frames of any length, in tests and benchmarks.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/backend.h"

class SteppedClockBackend final : public Backend {
public:
    void present(const GraphicsScreen&) override {}
    void collectKeys(KeyboardBuffer&) override {}
    void waitForKeyPress(KeyboardBuffer&) override {}
    float secondsSinceMidnight() override { return 0.0f; }
    void idleBetweenClockReadings(KeyboardBuffer&, float) override {}
    void waitIterations(std::uint32_t, KeyboardBuffer&) override {}
    std::chrono::nanoseconds playTime() const override { return now; }
    std::chrono::nanoseconds now{0};
};
