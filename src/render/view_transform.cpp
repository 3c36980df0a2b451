#include "render/view_transform.h"

#include <cmath>

#include "core/numbers.h"
#include "core/scene_state.h"

namespace {
constexpr float degreesPerHalfTurn = 180.0f;
constexpr float quarterTurn = 90.0f;
}  // namespace

float degreesToRadians(const SceneState& scene, float degrees) {
    return degrees * scene.piValue / degreesPerHalfTurn;
}

void computeVisionFactors(SceneState& scene) {
    scene.visionSinScaled = sineOf(degreesToRadians(scene, scene.visionAngle)) * scene.pictureSize;
    scene.visionCosScaled = cosineOf(degreesToRadians(scene, scene.visionAngle)) * scene.pictureSize;
}

FrameCoefficients computeFrameCoefficients(const SceneState& scene) {
    // The y-axis is turned through its own angle, not derived from x's sine
    // and cosine, so it carries its own rounding.
    const float theta = scene.rotationAngle;
    const float theta90 = theta + quarterTurn;
    FrameCoefficients coefficients{};
    coefficients.xToWindowX = cosineOf(degreesToRadians(scene, theta)) * scene.pictureSize;
    coefficients.xToWindowY = sineOf(degreesToRadians(scene, theta)) * scene.visionSinScaled;
    coefficients.yToWindowX = cosineOf(degreesToRadians(scene, theta90)) * scene.pictureSize;
    coefficients.yToWindowY = sineOf(degreesToRadians(scene, theta90)) * scene.visionSinScaled;
    return coefficients;
}

MappedPoint mapPoint(float x, float y, float z, const FrameCoefficients& coefficients, float visionCosScaled) {
    const float a = x * coefficients.xToWindowX;
    const float b = x * coefficients.xToWindowY;
    const float c = y * coefficients.yToWindowX;
    const float d = y * coefficients.yToWindowY;
    const float e = z * visionCosScaled;
    // pointY sums the three products afresh rather than reusing projectionY.
    return MappedPoint{a + c, b + d, (b + d) + e};
}
