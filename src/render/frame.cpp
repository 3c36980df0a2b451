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

// An axis through the origin: its negative half toward the origin, then
// the positive half onward from it.
void drawAxis(GraphicsScreen& screen, float endX, float endY) {
    const GridPoint origin = mapToGrid(screen, 0.0f, 0.0f);
    drawGridLine(screen, mapToGrid(screen, -endX, -endY), origin, Role::negativeAxis);
    drawGridLine(screen, origin, mapToGrid(screen, endX, endY), Role::positiveAxis);
}

// The part of the axes group that does not turn: the guide ellipse, the
// vertical axis and the origin circle. Drawn through the screen's stamp,
// keyed on everything it depends on besides the logical window.
void drawFixedAxes(const SceneState& scene, GraphicsScreen& screen) {
    const float key[] = {scene.piValue, scene.pictureSize, scene.visionSinScaled, scene.visionCosScaled};
    drawStamped(screen, screen.stamp, key, [&scene](GraphicsScreen& target) {
        drawGuideEllipse(scene, target);
        drawAxis(target, 0.0f, scene.visionCosScaled);
        drawCircle(target, 0.0f, 0.0f, originCircleRadius, Role::originCircle);
    });
}

// One point of the chain on the pixel grid: the point itself and its
// projection onto the xy-plane, each mapped once for all the lines that
// meet there.
struct GridSlot {
    GridPoint point;
    GridPoint projection;
};

GridSlot mapSlot(const GraphicsScreen& screen, const PointSet& points, float slot,
                 const FrameCoefficients& coefficients, float visionCosScaled) {
    const auto index = static_cast<std::size_t>(roundToInt32(slot));
    const MappedPoint mapped = mapPoint(points.x[index], points.y[index], points.z[index], coefficients, visionCosScaled);
    const double column = windowToColumn(screen, mapped.windowX);
    return GridSlot{{column, windowToRow(screen, mapped.pointY)}, {column, windowToRow(screen, mapped.projectionY)}};
}

void drawChainSegment(const SceneState& scene, GraphicsScreen& screen, GridPoint origin, const GridSlot& previous,
                      const GridSlot& current) {
    if (elementVisible(scene.projectionToggle))
        drawGridLine(screen, previous.projection, current.projection, Role::projectionPolyline);
    if (elementVisible(scene.zLinesToggle)) drawGridLine(screen, current.projection, current.point, Role::zLine);
    if (elementVisible(scene.radiiToggle)) drawGridLine(screen, origin, current.point, Role::radius);
    if (!elementVisible(scene.projectionRadiiToggle))
        drawGridLine(screen, origin, current.projection, Role::projectionRadius);
    if (elementVisible(scene.polylineToggle)) drawGridLine(screen, previous.point, current.point, Role::polyline);
}

void closeChain(const SceneState& scene, GraphicsScreen& screen, const GridSlot& last, const GridSlot& first) {
    if (elementVisible(scene.projectionToggle))
        drawGridLine(screen, last.projection, first.projection, Role::projectionPolyline);
    if (elementVisible(scene.polylineToggle)) drawGridLine(screen, last.point, first.point, Role::polyline);
}
}  // namespace

void drawFrame(const SceneState& scene, const PointSet& points, GraphicsScreen& screen) {
    clearScreen(screen);
    if (elementVisible(scene.axesToggle)) drawFixedAxes(scene, screen);
    const FrameCoefficients coefficients = computeFrameCoefficients(scene);
    if (elementVisible(scene.axesToggle)) {
        drawAxis(screen, coefficients.xToWindowX, coefficients.xToWindowY);
        drawAxis(screen, coefficients.yToWindowX, coefficients.yToWindowY);
    }
    const GridPoint origin = mapToGrid(screen, 0.0f, 0.0f);
    // The first segment joins point 1 to itself; the closing one joins the
    // last point back to point 1.
    const GridSlot first = mapSlot(screen, points, firstPoint, coefficients, scene.visionCosScaled);
    GridSlot previous = first;
    const float lastPoint = scene.pointCount;
    for (float i = firstPoint; i <= lastPoint; i = i + 1.0f) {
        const GridSlot current = mapSlot(screen, points, i, coefficients, scene.visionCosScaled);
        drawChainSegment(scene, screen, origin, previous, current);
        previous = current;
    }
    closeChain(scene, screen, previous, first);
}
