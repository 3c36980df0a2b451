// The intro and help screen: the title and every key command, shown until a
// key is pressed while a prompt blinks.
#pragma once

struct SceneState;
struct Platform;

inline constexpr float blinkInterval = 0.5f;

void showHelpScreen(SceneState& scene, Platform& platform);

// Seconds from `start` to `now` on a clock that starts again at midnight.
float secondsSince(float start, float now);
