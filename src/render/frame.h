// One complete picture of the scene, drawn from a cleared screen.
#pragma once

struct SceneState;
struct PointSet;
struct GraphicsScreen;

void drawFrame(const SceneState& scene, const PointSet& points, GraphicsScreen& screen);
