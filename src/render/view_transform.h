// The orthographic view: the object turned by the rotation angle about the
// z-axis, seen along a line of sight tilted toward the xy-plane by the angle
// of vision, in window units.
#pragma once

struct SceneState;

// Window coordinates of the object's unit vectors along x and y in one frame.
struct FrameCoefficients {
    float xToWindowX;
    float xToWindowY;
    float yToWindowX;
    float yToWindowY;
};

// One point, its projection onto the xy-plane and the z-line between them.
struct MappedPoint {
    float windowX;
    float projectionY;
    float pointY;
};

float degreesToRadians(const SceneState& scene, float degrees);
void computeVisionFactors(SceneState& scene);
FrameCoefficients computeFrameCoefficients(const SceneState& scene);
MappedPoint mapPoint(float x, float y, float z, const FrameCoefficients& coefficients, float visionCosScaled);
