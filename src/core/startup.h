// Start-up: the fixed sequence from opening the screen to the defaults, and
// the program's run from there to the end of its main loop.
#pragma once

struct SceneState;
struct PointSet;
struct Platform;

void startUp(SceneState& scene, PointSet& points, Platform& platform);

// startUp, the first object, the first frame and the main loop; returns when
// SPACE has ended the loop.
void runProgram(SceneState& scene, PointSet& points, Platform& platform);
