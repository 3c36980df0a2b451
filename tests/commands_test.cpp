// The key commands, the loop's order of operations, pause, help and
// automatic generation, driven through whole headless runs.
#include <gtest/gtest.h>

#include "core/help_screen.h"
#include "core/main_loop.h"
#include "run_support.h"

namespace {
struct ToggleCase {
    const char* key;
    float SceneState::*toggle;
    float afterOnePress;
};

// F3 and F5 read 0 after one press, so those two start at 1. A second press must always restore
// the start value.
TEST(Commands, TogglesFlipBetweenZeroAndOne) {
    const ToggleCase cases[] = {
        {"F1", &SceneState::polylineToggle, 1},       {"F2", &SceneState::radiiToggle, 1},
        {"F3", &SceneState::projectionToggle, 0},     {"F4", &SceneState::projectionRadiiToggle, 1},
        {"F5", &SceneState::zLinesToggle, 0},         {"o", &SceneState::axesToggle, 1},
        {"F10", &SceneState::autoGenerate, 1},
    };
    for (const ToggleCase& c : cases) {
        const std::string key = c.key;
        EXPECT_EQ(runHeadless("Enter " + key).scene.*c.toggle, c.afterOnePress) << key;
        EXPECT_EQ(runHeadless("Enter " + key + " " + key).scene.*c.toggle, 1 - c.afterOnePress) << key;
    }
}

// The plain run has three idle passes after the intro. Each unknown key, Enter included once the
// intro is over, costs a fourth pass but leaves the angle and the points as after three, so a pass
// that finds a key does not turn.
TEST(Commands, UnknownKeysChangeNothingButSkipTheTurn) {
    const HeadlessRun plain = runHeadless("Enter Idle*3");
    for (const char* key : {"X", "5", "F6", "Home", "Enter", "a"}) {
        const HeadlessRun run = runHeadless(std::string("Enter Idle*3 ") + key);
        EXPECT_EQ(run.scene.rotationAngle, plain.scene.rotationAngle) << key;
        EXPECT_EQ(run.points.x, plain.points.x) << key;
        EXPECT_EQ(run.platform->passes, 4u) << key;
    }
}

TEST(Commands, LettersAreCaseSensitive) {
    // Capital X does not move the anchor point, and capital M leaves the delay at its start value
    // of 50000.
    EXPECT_EQ(runHeadless("Enter X").points.x[0], 0.0f);
    EXPECT_EQ(runHeadless("Enter M").scene.delayCount, 50000.0f);
}

// F10 only switches automatic generation on and sets the selector to 0. The points stay those of
// preset 3 until generation fires.
TEST(Commands, F10SetsRandomSelectorWithoutMakingAnObject) {
    const HeadlessRun preset = runHeadless("Enter 3");
    const HeadlessRun afterF10 = runHeadless("Enter 3 F10");
    EXPECT_EQ(afterF10.scene.objectSelector, 0.0f);
    EXPECT_EQ(afterF10.points.x, preset.points.x);
}

// Choosing preset 2 or pressing F9 replaces the object but keeps the angle reached by ten turns.
// F9 gives new points and resets the selector to 0.
TEST(Commands, PresetAndNewObjectKeepTheAngle) {
    const HeadlessRun run = runHeadless("Enter Idle*10 2");
    EXPECT_EQ(run.scene.rotationAngle, 10.0f);
    EXPECT_EQ(run.scene.objectSelector, 2.0f);
    const HeadlessRun random = runHeadless("Enter Idle*10 2 F9");
    EXPECT_EQ(random.scene.rotationAngle, 10.0f);
    EXPECT_EQ(random.scene.objectSelector, 0.0f);
    EXPECT_NE(random.points.x, run.points.x);
}

// Two passes, Idle and Space: the run ends before x is read and before any frame of a moved point.
TEST(Commands, SpaceEndsAtOnceWithoutAFrame) {
    const HeadlessRun run = runHeadless("Enter Idle Space x");
    EXPECT_EQ(run.ended, "space");
    EXPECT_EQ(run.platform->passes, 2u);
    EXPECT_EQ(run.points.x[0], 0.0f);
}

struct PauseCase {
    const char* description;
    const char* keys;
    float anchorX, anchorY;
};

// Each x or y that acts moves the anchor point by 0.1. The pause takes one key and drops the
// oldest one waiting: in "p&x y", x was already waiting, so x is dropped and y acts. The angle
// stays 0, because no paused pass turns.
TEST(Commands, PauseTakesOneKeyAndDropsTheOldestWaiting) {
    const PauseCase cases[] = {
        {"the key that ends the pause is dropped", "Enter p x", 0, 0},
        {"a key waiting before the pause is dropped; the one that ended it acts", "Enter p&x y", 0, 0.1f},
        {"Shift alone ends the pause and types nothing", "Enter p Shift Idle x", 0.1f, 0},
        {"SPACE only ends the pause", "Enter p Space x", 0.1f, 0},
        {"ESC only ends the pause", "Enter p Esc x", 0.1f, 0},
    };
    for (const PauseCase& c : cases) {
        const HeadlessRun run = runHeadless(c.keys);
        EXPECT_FLOAT_BITS(c.anchorX, run.points.x[0]) << c.description;
        EXPECT_FLOAT_BITS(c.anchorY, run.points.y[0]) << c.description;
        EXPECT_EQ(run.ended, "script") << c.description;
        EXPECT_EQ(run.scene.rotationAngle, 0.0f) << c.description;
    }
}

// Esc opens help, x is the key that closes it and is consumed, and y then acts. The angle keeps
// the five turns made before help.
TEST(Commands, HelpScreenTakesOneKeyAndChangesNoState) {
    const HeadlessRun run = runHeadless("Enter Idle*5 Esc x y");
    EXPECT_EQ(run.points.x[0], 0.0f);
    EXPECT_FLOAT_BITS(0.1f, run.points.y[0]);
    EXPECT_EQ(run.scene.rotationAngle, 5.0f);
    EXPECT_EQ(run.ended, "script");
    // Space or Esc on the intro only end it.
    EXPECT_EQ(runHeadless("Space x").points.x[0], 0.1f);
    EXPECT_EQ(runHeadless("Esc x").points.x[0], 0.1f);
}

TEST(Commands, TwoKeysTypedOnTheIntroLeaveTheSecondForTheLoop) {
    // Enter ends the intro; x, typed in the same moment, stays queued and moves the point.
    const HeadlessRun run = runHeadless("Enter&x");
    EXPECT_FLOAT_BITS(0.1f, run.points.x[0]);
}

TEST(HelpScreen, PromptPhasesAreHalfSecondsOfTheClock) {
    // Idle*3 on the intro: three phases pass without a key, so the prompt was
    // hidden, shown, hidden, and the fourth phase shows it again.
    const HeadlessRun run = runHeadless("Idle*3");
    EXPECT_EQ(run.ended, "script");
    // Row 2, column 9, where the prompt's opening parenthesis stands.
    const TextCell prompt = run.platform->screen.textCells[1 * textColumns + 8];
    EXPECT_EQ(prompt.character, '(');
    EXPECT_EQ(prompt.colour, Colour::lightGreen);
}

TEST(HelpScreen, BlinkWaitSurvivesMidnight) {
    // A clock that passes midnight counts from 86399.75 through 86400 to 0.25, which is 0.5
    // seconds, not a negative span.
    EXPECT_FLOAT_BITS(0.5f, secondsSince(86399.75f, 0.25f));
    EXPECT_FLOAT_BITS(0.25f, secondsSince(10.0f, 10.25f));
}

// With step 1, pass 1079 is due and replaces the object at angle 0 instead of turning to 1080.
// 2158 passes, twice 1079, fire a second time with a different random object.
TEST(AutoGeneration, NewObjectAtAngleZeroEvery1079Passes) {
    const HeadlessRun before = runHeadless("Enter F10 Idle*1078");
    const HeadlessRun at = runHeadless("Enter F10 Idle*1079");
    EXPECT_EQ(before.scene.rotationAngle, 1078.0f);
    EXPECT_EQ(before.points.x, runHeadless("Enter").points.x);
    EXPECT_EQ(at.scene.rotationAngle, 0.0f);
    EXPECT_NE(at.points.x, before.points.x);
    const HeadlessRun twice = runHeadless("Enter F10 Idle*2158");
    EXPECT_EQ(twice.scene.rotationAngle, 0.0f);
    EXPECT_NE(twice.points.x, at.points.x);
}

// The selector still names preset 2, so generation reloads that preset, and the five x moves are
// undone.
TEST(AutoGeneration, ReloadsASelectedPresetUndoingMoves) {
    const HeadlessRun run = runHeadless("Enter F10 2 x*5 Idle*1079");
    EXPECT_EQ(run.scene.rotationAngle, 0.0f);
    EXPECT_EQ(run.points.x, runHeadless("Enter 2").points.x);
}

TEST(AutoGeneration, KeyOfTheFiringPassIsLost) {
    // At angle 1065 the 14th Right raises the step to 15; the next pass finds
    // a key, does not turn, yet is due (1080 - 1065 <= 15): its key is lost.
    const HeadlessRun lost = runHeadless("Enter F10 Idle*1065 Right*14 x");
    EXPECT_EQ(lost.scene.rotationAngle, 0.0f);
    EXPECT_EQ(lost.points.x[0], 0.0f);
    EXPECT_NE(lost.points.x, runHeadless("Enter").points.x);
    // One Right fewer: not due, and the key acts.
    const HeadlessRun kept = runHeadless("Enter F10 Idle*1065 Right*13 x");
    EXPECT_EQ(kept.scene.rotationAngle, 1065.0f);
    EXPECT_FLOAT_BITS(0.1f, kept.points.x[0]);
}
}  // namespace
