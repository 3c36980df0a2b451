// The main loop: one pass after another, each reading at most one key,
// turning the object when none came, and drawing one frame.
#pragma once

#include <cstdint>

#include "input/key_codes.h"

struct SceneState;
struct PointSet;
struct Platform;

enum class CommandOutcome { redraw, regenerate, quit };

void runMainLoop(SceneState& scene, PointSet& points, Platform& platform);
void advanceRotation(SceneState& scene);
// The number of empty iterations the busy-wait makes for a delay count.
std::uint32_t busyWaitIterations(float delayCount);
void busyWait(float delayCount, Platform& platform);
bool autoGenerationDue(const SceneState& scene);
CommandOutcome dispatchKey(SceneState& scene, PointSet& points, Platform& platform, const KeyCode& key);
