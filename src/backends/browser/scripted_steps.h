// The page's test hook: steps of keys typed at the program's keyboard
// reads, one step a read, as a headless key script types them, so that a
// run in a browser is as repeatable as a headless one and its picture can be
// compared with the headless run's, pixel for pixel.
//
// A step names its keys as the browser does (KeyboardEvent.key: "F1",
// "ArrowUp", "x", " ", "Shift") and they go through the same translation as
// keys pressed on the page (browser_keys.h), so a step can type only what a
// person could. An empty step types nothing (the headless "Idle"). A hold
// step stops the program at its read until the test releases it, taking the
// keys really pressed meanwhile: the way a test sends real key events at a
// known point of the run. When the steps are used up and no key waits, the
// run is over as a headless run is: the source's finish() decides what
// happens then (the page stops there, the picture standing).
//
// Nothing outside the page can start this: the page looks for the steps
// only in what a script of its own, run before it, has set.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

struct KeyStep {
    std::vector<std::string> keys;
    bool hold = false;
};

struct StepProgress {
    enum class State { running, holding, done };
    std::size_t stepsTaken = 0;
    State state = State::running;
    std::size_t ignoredKeys = 0;  // named keys the translation did not take
};

class StepSource {
public:
    virtual ~StepSource() = default;
    // Step `index`, counted from 0; nothing past the last.
    virtual std::optional<KeyStep> step(std::size_t index) = 0;
    // Whether the hold now in force has been released; a release is used up
    // by the hold it ends.
    virtual bool takeRelease() = 0;
    virtual void report(const StepProgress& progress) = 0;
    // The steps are used up and no key waits. May end the run (RunEnded);
    // if it returns, the program is kept waiting for good.
    virtual void finish() = 0;
};

class ScriptedSteps : public BackendWrapper {
public:
    ScriptedSteps(Backend& inner, StepSource& source) : BackendWrapper(inner), source_(source) {}

    void collectKeys(KeyboardBuffer& keyboard) override;
    void waitForKeyPress(KeyboardBuffer& keyboard) override;

private:
    std::optional<KeyStep> nextStep();
    // Types a step's keys; returns whether it pressed anything (Shift too).
    bool typeStep(const KeyStep& step, KeyboardBuffer& keyboard);
    void idle(KeyboardBuffer& keyboard);
    void holdUntilReleased(KeyboardBuffer& keyboard);
    [[noreturn]] void finish(KeyboardBuffer& keyboard);

    StepSource& source_;
    StepProgress progress_;
};
