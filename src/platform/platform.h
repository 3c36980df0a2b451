// The program's screen, keyboard, clock and random source, as one record
// that the program's operations pass along, and the keyboard and clock
// operations over the back end that runs the program.
#pragma once

#include <cstdint>

#include "input/keyboard.h"
#include "platform/backend.h"
#include "platform/random_source.h"
#include "screen/screen.h"

struct Platform {
    GraphicsScreen screen;
    KeyboardBuffer keyboard;
    RandomSource random;
    Backend* backend = nullptr;
    std::uint64_t passes = 0;             // main-loop passes run, for the state report
    std::uint64_t presentedRevision = 0;  // the screen's revision the back end last had
};

// The program draws only between these calls, so each of them first hands a
// changed picture to the back end: that is where a frame is complete.
KeyCode pollKey(Platform& platform);
void waitForKey(Platform& platform);
float secondsSinceMidnight(Platform& platform);
void waitIterations(Platform& platform, std::uint32_t iterations);
// A timed wait that ends when the clock reads `untilSeconds` idles here
// between its readings.
void idleBetweenClockReadings(Platform& platform, float untilSeconds);
