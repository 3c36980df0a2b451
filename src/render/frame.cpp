#include "render/frame.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "core/numbers.h"
#include "core/scene_state.h"
#include "objects/point_set.h"
#include "screen/screen.h"
#include "render/view_transform.h"

namespace {
// What each part of the picture is drawn in.
namespace Role {
constexpr ColourIndex guideEllipse = Colour::cyan;
constexpr ColourIndex negativeAxis = Colour::cyan;
constexpr ColourIndex positiveAxis = Colour::lightCyan;
constexpr ColourIndex originCircle = Colour::lightCyan;
constexpr ColourIndex projectionPolyline = Colour::cyan;
constexpr ColourIndex projectionRadius = Colour::magenta;
constexpr ColourIndex zLine = Colour::brown;
constexpr ColourIndex radius = Colour::lightRed;
constexpr ColourIndex polyline = Colour::yellow;
}  // namespace Role

constexpr float ellipseLastDegree = 360.0f;
constexpr std::size_t ellipseDots = 361;  // 0 to 360 degrees
constexpr float originCircleRadius = 2.0f;
constexpr float firstPoint = 1.0f;

// A toggle of 0 shows its element; the projection radii alone are shown by 1.
bool elementVisible(float toggle) {
    return toggle == 0.0f;
}

// The ellipse's dots are worked out first and plotted together, which lets
// the plotting share its divisions; the sines and cosines are taken in the
// same order as ever.
void drawGuideEllipse(const SceneState& scene, GraphicsScreen& screen) {
    std::array<float, ellipseDots> xs{}, ys{};
    std::size_t dots = 0;
    for (float a = 0.0f; a <= ellipseLastDegree; a = a + 1.0f) {
        const float radians = degreesToRadians(scene, a);
        xs[dots] = scene.pictureSize * cosineOf(radians);
        ys[dots] = scene.visionSinScaled * sineOf(radians);
        ++dots;
    }
    plotPoints(screen, std::span(xs).first(dots), std::span(ys).first(dots), Role::guideEllipse);
}

// An axis through the origin: its negative half toward the origin, then the
// positive half onward from it.
void drawAxis(GraphicsScreen& screen, float endX, float endY) {
    drawLine(screen, -endX, -endY, 0.0f, 0.0f, Role::negativeAxis);
    drawLine(screen, 0.0f, 0.0f, endX, endY, Role::positiveAxis);
}

MappedPoint mapSlot(const PointSet& points, float slot, const FrameCoefficients& coefficients, float visionCosScaled) {
    const auto index = static_cast<std::size_t>(roundToInt32(slot));
    return mapPoint(points.x[index], points.y[index], points.z[index], coefficients, visionCosScaled);
}

void drawChainSegment(const SceneState& scene, GraphicsScreen& screen, const MappedPoint& previous,
                      const MappedPoint& current) {
    if (elementVisible(scene.projectionToggle))
        drawLine(screen, previous.windowX, previous.projectionY, current.windowX, current.projectionY,
                 Role::projectionPolyline);
    if (elementVisible(scene.zLinesToggle))
        drawLine(screen, current.windowX, current.projectionY, current.windowX, current.pointY, Role::zLine);
    if (elementVisible(scene.radiiToggle)) drawLine(screen, 0.0f, 0.0f, current.windowX, current.pointY, Role::radius);
    if (!elementVisible(scene.projectionRadiiToggle))
        drawLine(screen, 0.0f, 0.0f, current.windowX, current.projectionY, Role::projectionRadius);
    if (elementVisible(scene.polylineToggle))
        drawLine(screen, previous.windowX, previous.pointY, current.windowX, current.pointY, Role::polyline);
}

void closeChain(const SceneState& scene, GraphicsScreen& screen, const MappedPoint& last, const MappedPoint& first) {
    if (elementVisible(scene.projectionToggle))
        drawLine(screen, last.windowX, last.projectionY, first.windowX, first.projectionY, Role::projectionPolyline);
    if (elementVisible(scene.polylineToggle))
        drawLine(screen, last.windowX, last.pointY, first.windowX, first.pointY, Role::polyline);
}
}  // namespace

void drawFrame(const SceneState& scene, const PointSet& points, GraphicsScreen& screen) {
    clearScreen(screen);
    if (elementVisible(scene.axesToggle)) {
        drawGuideEllipse(scene, screen);
        drawAxis(screen, 0.0f, scene.visionCosScaled);
        drawCircle(screen, 0.0f, 0.0f, originCircleRadius, Role::originCircle);
    }
    const FrameCoefficients coefficients = computeFrameCoefficients(scene);
    if (elementVisible(scene.axesToggle)) {
        drawAxis(screen, coefficients.xToWindowX, coefficients.xToWindowY);
        drawAxis(screen, coefficients.yToWindowX, coefficients.yToWindowY);
    }
    // The first segment joins point 1 to itself; the closing one joins the
    // last point back to point 1.
    MappedPoint previous = mapSlot(points, firstPoint, coefficients, scene.visionCosScaled);
    const float lastPoint = scene.pointCount;
    for (float i = firstPoint; i <= lastPoint; i = i + 1.0f) {
        const MappedPoint current = mapSlot(points, i, coefficients, scene.visionCosScaled);
        drawChainSegment(scene, screen, previous, current);
        previous = current;
    }
    closeChain(scene, screen, previous, mapSlot(points, firstPoint, coefficients, scene.visionCosScaled));
}
