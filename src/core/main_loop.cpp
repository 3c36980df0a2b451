/*
 * Runs the program's passes. Each pass polls for one key, and when none came it advances the
 * rotation by one step and busy-waits for the delay count. If auto-generation is due, a new object
 * is made and drawn and the pass's key is dropped. Otherwise the key is looked up in a table of
 * commands, each of which changes the scene or the points and returns an outcome. The loop makes a
 * new object on regenerate, returns on quit, and draws a frame after every redraw or regenerate.
 */
#include "core/main_loop.h"

#include <cmath>

#include "core/help_screen.h"
#include "core/numbers.h"
#include "core/scene_state.h"
#include "objects/point_set.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "render/view_transform.h"

namespace {
using Command = CommandOutcome (*)(SceneState&, PointSet&, Platform&);

// One entry of the command table; keys compare as whole strings, so an extended key's leading NUL
// byte is part of the match.
struct CommandRow {
    KeyCode key;
    Command run;
};

CommandOutcome invertRotation(SceneState& scene, PointSet&, Platform&) {
    // Direction starts at 1, so it alternates between 1 and -1; advanceRotation multiplies the
    // step by it.
    scene.rotationDirection = -scene.rotationDirection;
    return CommandOutcome::redraw;
}

CommandOutcome raiseRotationStep(SceneState& scene, PointSet&, Platform&) {
    // The test comes before the change and steps are whole, so from the start value 1 the step
    // stays within 1 to 15.
    if (scene.rotationStep < rotationStepMax) scene.rotationStep = scene.rotationStep + 1.0f;
    return CommandOutcome::redraw;
}

CommandOutcome lowerRotationStep(SceneState& scene, PointSet&, Platform&) {
    if (scene.rotationStep > rotationStepMin) scene.rotationStep = scene.rotationStep - 1.0f;
    return CommandOutcome::redraw;
}

// The vision factors are rescaled with the picture, not recomputed, so they
// keep whatever rounding the factor leaves in them.
CommandOutcome enlargePicture(SceneState& scene, PointSet&, Platform&) {
    if (scene.pictureSize < pictureSizeMax) {
        // The limit is tested before the change, so the size can pass it once: from 100, twelve
        // enlargements give about 313.8, still below 340, and a thirteenth gives about 345.2,
        // after which the key does nothing.
        scene.pictureSize = scene.pictureSize * pictureSizeFactor;
        scene.visionSinScaled = scene.visionSinScaled * pictureSizeFactor;
        scene.visionCosScaled = scene.visionCosScaled * pictureSizeFactor;
    }
    return CommandOutcome::redraw;
}

CommandOutcome shrinkPicture(SceneState& scene, PointSet&, Platform&) {
    if (scene.pictureSize > pictureSizeMin) {
        // Likewise the size can end below the minimum: from 100 it shrinks to about 10.15 and then
        // once more to about 9.23.
        scene.pictureSize = scene.pictureSize / pictureSizeFactor;
        scene.visionSinScaled = scene.visionSinScaled / pictureSizeFactor;
        scene.visionCosScaled = scene.visionCosScaled / pictureSizeFactor;
    }
    return CommandOutcome::redraw;
}

// Both vision keys recompute the factors even at their limit.
CommandOutcome lowerVisionAngle(SceneState& scene, PointSet&, Platform&) {
    // From the start value 30 in steps of 5 the angle lands exactly on -180 and 180, the last
    // values it takes.
    if (scene.visionAngle > visionAngleMin) scene.visionAngle = scene.visionAngle - visionAngleStep;
    computeVisionFactors(scene);
    return CommandOutcome::redraw;
}

CommandOutcome raiseVisionAngle(SceneState& scene, PointSet&, Platform&) {
    if (scene.visionAngle < visionAngleMax) scene.visionAngle = scene.visionAngle + visionAngleStep;
    computeVisionFactors(scene);
    return CommandOutcome::redraw;
}

CommandOutcome newRandomObject(SceneState& scene, PointSet&, Platform&) {
    // A selector of 0 makes generateObject draw random points instead of loading a preset.
    scene.objectSelector = 0.0f;
    return CommandOutcome::regenerate;
}

CommandOutcome toggleAutoGenerate(SceneState& scene, PointSet&, Platform&) {
    // Resetting the selector means objects made by auto-generation are random until a number key
    // picks a preset.
    scene.objectSelector = 0.0f;
    scene.autoGenerate = flipToggle(scene.autoGenerate);
    return CommandOutcome::redraw;
}

CommandOutcome showMorePoints(SceneState& scene, PointSet&, Platform&) {
    // Only the count of points shown changes, between 3 and 13; the arrays keep all 13 points.
    if (scene.pointCount < pointCapacity) scene.pointCount = scene.pointCount + 1.0f;
    return CommandOutcome::redraw;
}

CommandOutcome showFewerPoints(SceneState& scene, PointSet&, Platform&) {
    if (scene.pointCount > pointCountMin) scene.pointCount = scene.pointCount - 1.0f;
    return CommandOutcome::redraw;
}

template <int preset>
CommandOutcome selectPreset(SceneState& scene, PointSet&, Platform&) {
    // The preset number is kept as a float; loadPreset matches it exactly against 1, 2 and 3, and
    // any other value loads the fourth preset.
    scene.objectSelector = static_cast<float>(preset);
    return CommandOutcome::regenerate;
}

template <float SceneState::*toggle>
CommandOutcome flip(SceneState& scene, PointSet&, Platform&) {
    // Works through a pointer to member, so one function serves all six display toggles;
    // flipToggle turns 0 into 1 and 1 into 0.
    scene.*toggle = flipToggle(scene.*toggle);
    return CommandOutcome::redraw;
}

CommandOutcome slowDown(SceneState& scene, PointSet&, Platform&) {
    // From the start value 50000 in steps of 5000, the count stays within 0 to 100000.
    if (scene.delayCount < scene.delayMax) scene.delayCount = scene.delayCount + scene.delayStep;
    return CommandOutcome::redraw;
}

CommandOutcome speedUp(SceneState& scene, PointSet&, Platform&) {
    if (scene.delayCount > scene.delayMin) scene.delayCount = scene.delayCount - scene.delayStep;
    return CommandOutcome::redraw;
}

template <MoveAxis axis, int direction>
CommandOutcome move(SceneState&, PointSet& points, Platform&) {
    moveObject(points, axis, static_cast<float>(direction));
    return CommandOutcome::redraw;
}

// Any key ends the pause; afterwards the oldest waiting key is dropped, which
// is the key that ended it unless one was already waiting.
CommandOutcome pause(SceneState& scene, PointSet&, Platform& platform) {
    waitForKey(platform);
    (void)pollKey(platform);
    scene.keyPressed.clear();
    return CommandOutcome::redraw;
}

CommandOutcome showHelp(SceneState& scene, PointSet&, Platform& platform) {
    showHelpScreen(scene, platform);
    return CommandOutcome::redraw;
}

CommandOutcome quit(SceneState&, PointSet&, Platform&) {
    // The loop returns on this outcome without drawing.
    return CommandOutcome::quit;
}

// Looked up in this order; the first row whose key equals the pass's key,
// byte for byte, runs.
const CommandRow commandTable[] = {
    {".", invertRotation},
    {extendedKey(ScanCode::right), raiseRotationStep},
    {extendedKey(ScanCode::left), lowerRotationStep},
    {"*", enlargePicture},
    {"/", shrinkPicture},
    {"-", lowerVisionAngle},
    {"+", raiseVisionAngle},
    {extendedKey(ScanCode::f9), newRandomObject},
    {extendedKey(ScanCode::f10), toggleAutoGenerate},
    {extendedKey(ScanCode::up), showMorePoints},
    {extendedKey(ScanCode::down), showFewerPoints},
    {"1", selectPreset<1>},
    {"2", selectPreset<2>},
    {"3", selectPreset<3>},
    {"4", selectPreset<4>},
    {extendedKey(ScanCode::f1), flip<&SceneState::polylineToggle>},
    {extendedKey(ScanCode::f2), flip<&SceneState::radiiToggle>},
    {extendedKey(ScanCode::f3), flip<&SceneState::projectionToggle>},
    {extendedKey(ScanCode::f4), flip<&SceneState::projectionRadiiToggle>},
    {extendedKey(ScanCode::f5), flip<&SceneState::zLinesToggle>},
    {"o", flip<&SceneState::axesToggle>},
    {"m", slowDown},
    {"l", speedUp},
    {"x", move<MoveAxis::x, 1>},
    {"w", move<MoveAxis::x, -1>},
    {"y", move<MoveAxis::y, 1>},
    {"t", move<MoveAxis::y, -1>},
    {"p", pause},
    {characterKey(AsciiKey::escape), showHelp},
    {characterKey(AsciiKey::space), quit},
};
}  // namespace

// The sum is rounded to a whole degree and reduced modulo the cycle, 3 × 360 = 1080 with the
// defaults. C++'s % keeps the dividend's sign, so turning backwards from 0 gives -1, -2, down to
// -1079, and -1080 wraps to 0; autoGenerationDue therefore looks at the absolute angle.
void advanceRotation(SceneState& scene) {
    const float sum = scene.rotationDirection * scene.rotationStep + scene.rotationAngle;
    const std::int32_t angle = roundToInt32(sum);
    const std::int32_t cycle = roundToInt32(scene.turnsPerCycle * degreesPerTurn);
    scene.rotationAngle = static_cast<float>(angle % cycle);
}

std::uint32_t busyWaitIterations(float delayCount) {
    // The loop "while counter <= limit: counter += 1" from 0: every whole
    // value 0..limit passes once. Counts stay far below 2^24, where a float
    // counter still steps by exactly 1.
    if (!(delayCount >= 0.0f)) return 0;
    // Examples: 50000 gives 50001 iterations, 0 gives 1 and 2.5 gives 3; a negative count or NaN
    // fails the test above and gives none.
    return static_cast<std::uint32_t>(std::floor(delayCount)) + 1;
}

void busyWait(float delayCount, Platform& platform) {
    const float limit = delayCount;
    waitIterations(platform, busyWaitIterations(limit));
}

bool autoGenerationDue(const SceneState& scene) {
    // Due when the absolute angle is within one step of the full cycle, so it fires before the
    // angle wraps: with step 1, a cycle of 1080 and angle 1079, 1080 - 1079 ≤ 1.
    return scene.autoGenerate != 0.0f &&
           scene.turnsPerCycle * degreesPerTurn - std::fabs(scene.rotationAngle) <= scene.rotationStep;
}

// Scans the rows in order; an empty key, or one that no row holds, runs nothing and counts as
// redraw.
CommandOutcome dispatchKey(SceneState& scene, PointSet& points, Platform& platform, const KeyCode& key) {
    for (const CommandRow& row : commandTable)
        if (row.key == key) return row.run(scene, points, platform);
    return CommandOutcome::redraw;
}

void runMainLoop(SceneState& scene, PointSet& points, Platform& platform) {
    while (true) {
        scene.keyPressed = pollKey(platform);
        ++platform.passes;
        // Passes with a key neither turn the object nor wait.
        if (scene.keyPressed.empty()) {
            advanceRotation(scene);
            busyWait(scene.delayCount, platform);
        }
        if (autoGenerationDue(scene)) {
            // The key of this pass, if any, is lost.
            scene.rotationAngle = 0.0f;
            generateObject(scene, points, platform.random);
            drawFrame(scene, points, platform.screen);
            continue;
        }
        // Copied so that commands which clear scene.keyPressed, as pause does, leave the
        // dispatched key untouched.
        const KeyCode key = scene.keyPressed;
        switch (dispatchKey(scene, points, platform, key)) {
        case CommandOutcome::redraw:
            break;
        case CommandOutcome::regenerate:
            generateObject(scene, points, platform.random);
            break;
        case CommandOutcome::quit:
            return;
        }
        drawFrame(scene, points, platform.screen);
    }
}
