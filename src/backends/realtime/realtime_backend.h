// What every back end that shows the program to a person in real time
// shares: the window, the terminal, and any other that comes.
//
// - Time: the local clock for secondsSinceMidnight, and the play-speed delay
//   given real length: each busy-wait iteration lasts
//   busyWaitIterationDuration, paced against deadlines (see PassPacer).
// - Waiting: every wait sleeps, taking input as it comes; nothing spins. A
//   timed wait on the clock (the intro's blinking prompt) sleeps until the
//   reading it waits for.
// - Signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run (RunEnded with
//   status 128 + the signal's number; platform/ending_signals.h) at the back
//   end's next look: at once where a signal ends the back end's sleep
//   without a race (sleepEndsOnSignal), else at most signalLookInterval
//   later. The previous
//   handlers come back when the back end goes.
// - elapsedSeconds: real time from the first picture of the object (not the
//   intro screen) to now, so that passes / elapsedSeconds is the pass rate;
//   playTime: real time since the back end opened.
// - Screenshots: F12 is the back end's own key and never reaches the
//   program; it saves the picture on show as a PNG (see takeScreenshot).
//   The web page saves none: its back end types F12 as any other key.
//
// A real-time back end implements show(), takeInput() and sleepUntil(); the
// calls of the Backend contract are made here from those.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/ending_signals.h"

using RealClock = std::chrono::steady_clock;

// No single sleep is longer than this, so a signal that lands just before a
// sleep starts is still acted on soon.
inline constexpr std::chrono::milliseconds signalLookInterval{50};

// The longest sleep of a back end whose sleeps a signal always ends: only
// a bound, nothing needs to be looked at.
inline constexpr std::chrono::seconds idleLookInterval{10};

// How long a wait between clock readings sleeps at least: the clock reads in
// hundredths, so sleeping one of them loses nothing a reading could tell.
// It sleeps longer when the reading it waits for is further off, up to
// longestClockIdle.
inline constexpr std::chrono::milliseconds clockIdleSleep{10};
inline constexpr std::chrono::seconds longestClockIdle{1};

// How long a wait between clock readings sleeps when it ends as the clock
// reads `untilSeconds`.
RealClock::duration clockIdleLength(float untilSeconds);

// Local time of day in seconds, to the hundredth.
float localSecondsSinceMidnight();

// Passes are paced against deadlines, not by a fixed sleep, so the time a
// frame takes to draw and show does not slow the animation down: the delay of
// a pass ends `iterations` durations after the end of the previous delay.
// After a pass without a delay (a key pass) or when far behind, the count
// starts again from now instead of catching up in a burst.
struct PassPacer {
    RealClock::time_point lastDeadline{};
    bool started = false;
};

RealClock::time_point nextDeadline(PassPacer& pacer, std::uint32_t iterations, RealClock::time_point now);
void forgetDeadline(PassPacer& pacer);

// What every real-time back end is told when it opens.
struct RealtimeSettings {
    std::string shotsFolder = ".";  // where F12 saves its pictures
};

class RealtimeBackend : public Backend {
public:
    explicit RealtimeBackend(RealtimeSettings settings = {});
    ~RealtimeBackend() override;
    RealtimeBackend(const RealtimeBackend&) = delete;
    RealtimeBackend& operator=(const RealtimeBackend&) = delete;

    void present(const GraphicsScreen& screen) final;
    void collectKeys(KeyboardBuffer& keyboard) final;
    void waitForKeyPress(KeyboardBuffer& keyboard) final;
    float secondsSinceMidnight() final;
    void idleBetweenClockReadings(KeyboardBuffer& keyboard, float untilSeconds) final;
    void waitIterations(std::uint32_t iterations, KeyboardBuffer& keyboard) final;
    std::optional<double> elapsedSeconds() const final;
    std::chrono::nanoseconds playTime() const final;

protected:
    // Shows a complete frame, or keeps it to show as soon as the display can
    // take it. Until the next show the screen holds this picture.
    virtual void show(const GraphicsScreen& screen) = 0;

    // Takes whatever input is there without waiting and types its keys;
    // returns whether a key went down (a Shift press alone counts).
    virtual bool takeInput(KeyboardBuffer& keyboard) = 0;

    // Sleeps until `wakeAt` at the latest, waking early for input or for
    // the display, and handles what woke it; returns whether a key went
    // down. May return at any time before `wakeAt`.
    virtual bool sleepUntil(RealClock::time_point wakeAt, KeyboardBuffer& keyboard) = 0;

    // Whether a signal that comes at any time, even just before a sleep
    // begins, ends that sleep (as ppoll() with the signals blocked outside
    // it does), or no signal can come at all (a web page): then a sleep
    // lasts as long as there is nothing to do.
    virtual bool sleepEndsOnSignal() const { return false; }

    // Ends the run if an ending signal has come.
    static void endIfSignalled();

    // Whether a key is the back end's own screenshot key (F12), which is
    // never typed to the program.
    static bool isScreenshotKey(const KeyCode& key);

    // Types a key for the program, or takes a screenshot for F12; returns
    // whether a key was typed.
    bool typeOrTakeScreenshot(KeyboardBuffer& keyboard, const KeyCode& key);

    // Saves the picture on show as pointspin-YYYYMMDD-HHMMSS.png in the
    // shots folder; returns a short note for the user: the file written, or
    // why none was. These two are in realtime_screenshot.cpp, which only the
    // desktop's build has.
    std::string takeScreenshot();

    // The signals that end a run; a back end that blocks them outside its
    // sleeps (see sleepEndsOnSignal) blocks these.
    static constexpr std::array<int, 4> endingSignals = endingSignalNumbers;

private:
    // Sleeps until `deadline`, or without one until a key goes down, taking
    // input as it comes.
    void waitUntil(std::optional<RealClock::time_point> deadline, KeyboardBuffer& keyboard);

    EndingSignalWatch signals_;
    PassPacer pacer_;
    std::optional<RealClock::time_point> firstPicture_;
    RealClock::time_point opened_ = RealClock::now();
    RealtimeSettings settings_;
    // The picture of the last present: the program draws only between the
    // back end's calls, so during them the screen still holds it.
    const GraphicsScreen* onShow_ = nullptr;
};
