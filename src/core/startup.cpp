/*
 * Brings the program from opening the screen to its starting scene. startUp computes pi, shows the
 * intro, and sets the vision view, the window, the random seed, the point arrays and the display,
 * rotation and delay defaults. runProgram then makes and draws the first object before entering
 * the main loop.
 */
#include "core/startup.h"

#include <cmath>

#include "core/help_screen.h"
#include "core/main_loop.h"
#include "core/numbers.h"
#include "core/scene_state.h"
#include "objects/point_set.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "render/view_transform.h"

namespace {
constexpr float startVisionAngle = 30.0f;
constexpr float startPictureSize = 100.0f;
constexpr float startWindowHalfWidth = 320.0f;
constexpr float startWindowHalfHeight = 240.0f;
constexpr float startPointCount = 6.0f;
constexpr float startTurnsPerCycle = 3.0f;
constexpr float startDelayMax = 100000.0f;
constexpr float startDelayMin = 0.0f;
constexpr float startDelayStep = 5000.0f;
constexpr float startDelayCount = 50000.0f;
}  // namespace

void startUp(SceneState& scene, PointSet& points, Platform& platform) {
    openGraphicsScreen(platform.screen);
    // Pi is computed as 4·atan(1) through arctangentOf, so it is the same float on every C
    // library.
    scene.piValue = 4.0f * arctangentOf(1.0f);
    // The intro reads nothing of the scene: every other field is still 0.
    showHelpScreen(scene, platform);
    scene.visionAngle = startVisionAngle;
    scene.pictureSize = startPictureSize;
    computeVisionFactors(scene);
    scene.windowHalfWidth = startWindowHalfWidth;
    scene.windowHalfHeight = startWindowHalfHeight;
    // The window is centred on the origin, from x = -320 to 320 and from y = 240 down to -240.
    setLogicalWindow(platform.screen, -scene.windowHalfWidth, scene.windowHalfHeight, scene.windowHalfWidth,
                     -scene.windowHalfHeight);
    // Seeded after the intro, so the first object depends on when it ended.
    seedRandom(platform.random, static_cast<double>(secondsSinceMidnight(platform)));
    // The arrays are sized once for the full capacity, slots 0 to 13, before the shown count drops
    // to 6; changing the count later never resizes them.
    scene.pointCount = pointCapacity;
    sizePointSet(points, scene.pointCount);
    scene.pointCount = startPointCount;
    scene.objectSelector = 0.0f;
    scene.polylineToggle = 0.0f;
    scene.radiiToggle = 0.0f;
    scene.projectionToggle = 1.0f;
    scene.projectionRadiiToggle = 0.0f;
    scene.zLinesToggle = 1.0f;
    scene.axesToggle = 0.0f;
    scene.rotationAngle = 0.0f;
    scene.rotationStep = 1.0f;
    scene.rotationDirection = 1.0f;
    scene.turnsPerCycle = startTurnsPerCycle;
    scene.delayMax = startDelayMax;
    scene.delayMin = startDelayMin;
    scene.delayStep = startDelayStep;
    scene.delayCount = startDelayCount;
}

void runProgram(SceneState& scene, PointSet& points, Platform& platform) {
    startUp(scene, points, platform);
    // The selector was just set to 0, so the first object is random.
    generateObject(scene, points, platform.random);
    drawFrame(scene, points, platform.screen);
    runMainLoop(scene, points, platform);
}
