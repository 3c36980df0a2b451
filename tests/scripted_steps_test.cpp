// The page's test hook types its steps at the program's reads exactly as a
// headless key script does, so a browser run of a script ends on the same
// picture as the headless run: checked here against the headless back end,
// whole program, whole framebuffer.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "backends/browser/scripted_steps.h"
#include "backends/headless/virtual_clock.h"
#include "run_support.h"

namespace {
// Steps written as "Enter Idle*5 F1&x hold": key names as the browser gives
// them, "Space" for " ", "Idle" for an empty step, "hold" for a hold.
std::vector<KeyStep> stepsOf(const std::string& text) {
    std::vector<KeyStep> steps;
    std::istringstream tokens(text);
    for (std::string token; tokens >> token;) {
        std::size_t repeat = 1;
        if (const std::size_t star = token.rfind('*'); star != std::string::npos && star > 0 && star + 1 < token.size()) {
            repeat = std::stoul(token.substr(star + 1));
            token.resize(star);
        }
        KeyStep step;
        if (token == "hold") {
            step.hold = true;
        } else if (token != "Idle") {
            std::istringstream names(token);
            for (std::string name; std::getline(names, name, '&');) step.keys.push_back(name == "Space" ? " " : name);
        }
        steps.insert(steps.end(), repeat, step);
    }
    return steps;
}

// A real-time back end without the real time: a virtual clock, and keys
// "really pressed" while the steps hold or while the program waits for one.
class QuietBackend final : public Backend {
public:
    void present(const GraphicsScreen&) override {}
    void collectKeys(KeyboardBuffer&) override {}
    void waitForKeyPress(KeyboardBuffer& keyboard) override {
        if (pressedInWait.empty()) throw RunEnded{0, "no key pressed"};
        typeAll(pressedInWait, keyboard);
    }
    float secondsSinceMidnight() override { return readVirtualClock(clock_); }
    void idleBetweenClockReadings(KeyboardBuffer& keyboard, float) override {
        if (holding) typeAll(pressedWhileHeld, keyboard);
    }
    void waitIterations(std::uint32_t, KeyboardBuffer&) override {}
    std::chrono::nanoseconds playTime() const override { return {}; }

    bool holding = false;
    std::vector<KeyCode> pressedWhileHeld;
    std::vector<KeyCode> pressedInWait;

private:
    static void typeAll(std::vector<KeyCode>& keys, KeyboardBuffer& keyboard) {
        for (const KeyCode& key : keys) typeKey(keyboard, key);
        keys.clear();
    }
    VirtualClock clock_;
};

// The page's side: the steps, a hold released after a few looks, every
// report kept; the end of the steps ends the run as a headless script's end
// does.
class ListedSteps final : public StepSource {
public:
    ListedSteps(std::vector<KeyStep> steps, QuietBackend& backend) : steps_(std::move(steps)), backend_(backend) {}

    std::optional<KeyStep> step(std::size_t index) override {
        if (index >= steps_.size()) return std::nullopt;
        return steps_[index];
    }
    bool takeRelease() override { return ++looksWhileHeld % looksPerHold == 0; }
    void report(const StepProgress& progress) override {
        reports.push_back(progress);
        backend_.holding = progress.state == StepProgress::State::holding;
    }
    void finish() override { throw RunEnded{0, "script"}; }

    static constexpr int looksPerHold = 3;
    int looksWhileHeld = 0;
    std::vector<StepProgress> reports;

private:
    std::vector<KeyStep> steps_;
    QuietBackend& backend_;
};

struct Case {
    const char* description;
    const char* steps;     // as the page's hook gives them
    const char* headless;  // the same keys as a headless script
};

const Case sameAsHeadless[] = {
    {"an empty step is Idle: the intro stays", "Idle", "Idle"},
    {"the first step ends the intro", "Enter Idle*3", "Enter Idle*3"},
    {"command keys one a read", "Enter F1 F2 ArrowRight*3 x y . Idle*2", "Enter F1 F2 Right*3 x y . Idle*2"},
    {"keys typed together are read one a pass, after the steps too", "Enter F1&F2&o Idle", "Enter F1&F2&o Idle"},
    {"empty steps do not end a pause; a key does", "Enter p Idle Idle w Idle*2", "Enter p Idle Idle w Idle*2"},
    {"Shift alone ends a pause", "Enter Idle p Shift Idle*3", "Enter Idle p Shift Idle*3"},
    {"the help screen and back, seeded object", "Enter F9 Escape Idle Idle Enter Idle*2",
     "Enter F9 Esc Idle Idle Enter Idle*2"},
    {"speed, size, vision and presets", "Enter l*3 * * / +*2 - 3 Idle*4", "Enter l*3 * * / +*2 - 3 Idle*4"},
    {"keys of no command and keypad names", "Enter Tab Home Delete PageUp Insert Idle", "Enter Tab Home Del PgUp Ins Idle"},
};

TEST(ScriptedSteps, EndOnTheHeadlessRunsPicture) {
    constexpr double seed = 77.0;
    for (const Case& c : sameAsHeadless) {
        QuietBackend quiet;
        ListedSteps source(stepsOf(c.steps), quiet);
        ScriptedSteps scripted(quiet, source);
        const ProgramRun browser = runProgramOn(scripted, seed);
        const ProgramRun headless = runHeadless(c.headless, seed);
        EXPECT_EQ(browser.ended, "script") << c.description;
        EXPECT_EQ(browser.platform->passes, headless.platform->passes) << c.description;
        EXPECT_TRUE(browser.platform->screen.pixels == headless.platform->screen.pixels) << c.description;
        ASSERT_FALSE(source.reports.empty()) << c.description;
        EXPECT_EQ(source.reports.back().state, StepProgress::State::done) << c.description;
        EXPECT_EQ(source.reports.back().stepsTaken, stepsOf(c.steps).size()) << c.description;
        EXPECT_EQ(source.reports.back().ignoredKeys, 0u) << c.description;
    }
}

// A hold takes the keys really pressed meanwhile, and they are read as the
// keys of one headless step.
TEST(ScriptedSteps, AHoldTakesTheKeysPressedMeanwhile) {
    QuietBackend quiet;
    quiet.pressedWhileHeld = {extendedKey(ScanCode::f1), extendedKey(ScanCode::right), "x"};
    ListedSteps source(stepsOf("Enter Idle*2 hold Idle*4"), quiet);
    ScriptedSteps scripted(quiet, source);
    const ProgramRun browser = runProgramOn(scripted, 5.0);
    const ProgramRun headless = runHeadless("Enter Idle*2 F1&Right&x Idle*4", 5.0);
    EXPECT_EQ(browser.platform->passes, headless.platform->passes);
    EXPECT_TRUE(browser.platform->screen.pixels == headless.platform->screen.pixels);
    EXPECT_EQ(source.looksWhileHeld, ListedSteps::looksPerHold);
    std::vector<StepProgress::State> states;
    for (const StepProgress& report : source.reports)
        if (states.empty() || states.back() != report.state) states.push_back(report.state);
    using State = StepProgress::State;
    EXPECT_EQ(states, (std::vector<State>{State::running, State::holding, State::running, State::done}));
}

// A hold in a wait for a key hands the wait to the keys pressed after it.
TEST(ScriptedSteps, AHoldInAPauseWaitsForARealKey) {
    QuietBackend quiet;
    quiet.pressedWhileHeld = {"w"};  // before the wait: does not end it, and is dropped after the pause
    quiet.pressedInWait = {"q"};
    ListedSteps source(stepsOf("Enter Idle p hold Idle*3"), quiet);
    ScriptedSteps scripted(quiet, source);
    const ProgramRun browser = runProgramOn(scripted, 5.0);
    const ProgramRun headless = runHeadless("Enter Idle p w&q Idle*3", 5.0);
    EXPECT_EQ(browser.platform->passes, headless.platform->passes);
    EXPECT_TRUE(browser.platform->screen.pixels == headless.platform->screen.pixels);
}

TEST(ScriptedSteps, NamesNoKeyHasAreCountedAndTypeNothing) {
    QuietBackend quiet;
    ListedSteps source(stepsOf("Enter Bogus&x Esc Idle"), quiet);
    ScriptedSteps scripted(quiet, source);
    const ProgramRun browser = runProgramOn(scripted, 5.0);
    const ProgramRun headless = runHeadless("Enter x Idle Idle", 5.0);
    EXPECT_TRUE(browser.platform->screen.pixels == headless.platform->screen.pixels);
    EXPECT_EQ(source.reports.back().ignoredKeys, 2u);  // "Bogus", and "Esc", which is the program's name
}
}  // namespace
