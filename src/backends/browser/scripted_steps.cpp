#include "backends/browser/scripted_steps.h"

#include "backends/browser/browser_keys.h"

std::optional<KeyStep> ScriptedSteps::nextStep() {
    std::optional<KeyStep> step = source_.step(progress_.stepsTaken);
    if (step) {
        ++progress_.stepsTaken;
        source_.report(progress_);
    }
    return step;
}

bool ScriptedSteps::typeStep(const KeyStep& step, KeyboardBuffer& keyboard) {
    bool pressed = false;
    const std::size_t ignoredBefore = progress_.ignoredKeys;
    for (const std::string& name : step.keys) {
        const BrowserKey key = translateBrowserKey(BrowserKeyEvent{name});
        if (key.kind == BrowserKey::Kind::typed) typeKey(keyboard, key.code);
        if (!key.taken()) ++progress_.ignoredKeys;
        pressed = pressed || key.taken();
    }
    if (progress_.ignoredKeys != ignoredBefore) source_.report(progress_);
    return pressed;
}

// A hundredth of a second or so on the inner back end's clock (a wait for
// its next reading), taking the keys really pressed meanwhile.
void ScriptedSteps::idle(KeyboardBuffer& keyboard) {
    constexpr float oneReading = 1.0f / hundredthsPerSecond;
    inner_.idleBetweenClockReadings(keyboard, inner_.secondsSinceMidnight() + oneReading);
}

void ScriptedSteps::holdUntilReleased(KeyboardBuffer& keyboard) {
    progress_.state = StepProgress::State::holding;
    source_.report(progress_);
    while (!source_.takeRelease()) idle(keyboard);
    progress_.state = StepProgress::State::running;
    source_.report(progress_);
}

void ScriptedSteps::finish(KeyboardBuffer& keyboard) {
    progress_.state = StepProgress::State::done;
    source_.report(progress_);
    source_.finish();
    while (true) idle(keyboard);
}

// As a headless read: the next step is typed before the read; once the steps
// are used up, keys still waiting are read one a pass, and then the run is
// over.
void ScriptedSteps::collectKeys(KeyboardBuffer& keyboard) {
    const std::optional<KeyStep> step = nextStep();
    if (!step) {
        if (keyboard.waiting.empty()) finish(keyboard);
    } else if (step->hold) {
        holdUntilReleased(keyboard);
    } else {
        typeStep(*step, keyboard);
    }
    inner_.collectKeys(keyboard);
}

// Steps are typed until one presses a key; a hold hands the wait to the keys
// really pressed.
void ScriptedSteps::waitForKeyPress(KeyboardBuffer& keyboard) {
    while (true) {
        const std::optional<KeyStep> step = nextStep();
        if (!step) finish(keyboard);
        if (step->hold) {
            holdUntilReleased(keyboard);
            inner_.waitForKeyPress(keyboard);
            return;
        }
        if (typeStep(*step, keyboard)) return;
    }
}
