/*
 * Fills the object's coordinate arrays, with random points when the selector is 0 and with one of
 * the presets otherwise, and shifts them for moves. Generation resets the anchor in slot 0 to the
 * origin, so a new object starts unmoved.
 */
#include "objects/point_set.h"

#include <cstddef>

#include "core/numbers.h"
#include "core/scene_state.h"
#include "objects/presets.h"

namespace {
constexpr std::size_t anchorSlot = 0;
constexpr std::size_t firstPointSlot = 1;
// Slots 1 to 13 are always written, whatever the shown count, so the arrays need at least 14
// slots, as sizePointSet(13) gives.
constexpr std::size_t lastPointSlot = 13;

void clearAnchor(PointSet& points) {
    points.x[anchorSlot] = 0.0f;
    points.y[anchorSlot] = 0.0f;
    points.z[anchorSlot] = 0.0f;
}

float randomCoordinate(RandomSource& random) {
    // A draw r becomes 4r - 2; r = 0.5 gives 0.
    return randomScale * nextRandom(random) + randomOffset;
}
}  // namespace

void sizePointSet(PointSet& points, float highestSlot) {
    // A highest slot of 13 gives 14 slots, and every value is reset to 0.
    const auto slots = static_cast<std::size_t>(roundToInt32(highestSlot)) + 1;
    points.x.assign(slots, 0.0f);
    points.y.assign(slots, 0.0f);
    points.z.assign(slots, 0.0f);
}

void generateObject(const SceneState& scene, PointSet& points, RandomSource& random) {
    clearAnchor(points);
    if (scene.objectSelector == 0.0f) {
        // x, y, z of one point before the next: 39 draws in a fixed order.
        for (std::size_t slot = firstPointSlot; slot <= lastPointSlot; ++slot) {
            points.x[slot] = randomCoordinate(random);
            points.y[slot] = randomCoordinate(random);
            points.z[slot] = randomCoordinate(random);
        }
        return;
    }
    const PresetPoints preset = loadPreset(scene.objectSelector);
    for (std::size_t slot = firstPointSlot; slot <= lastPointSlot; ++slot) {
        const PresetPoint& point = preset[slot - firstPointSlot];
        points.x[slot] = point.x;
        points.y[slot] = point.y;
        points.z[slot] = point.z;
    }
}

void moveObject(PointSet& points, MoveAxis axis, float direction) {
    std::vector<float>& coordinate = axis == MoveAxis::x ? points.x : points.y;
    const float anchor = coordinate[anchorSlot];
    // The limit is tested before the step, so the last move allowed can carry the anchor to the
    // limit or past it by up to one step.
    const bool allowed = direction > 0.0f ? anchor < moveLimit : anchor > -moveLimit;
    if (!allowed) return;
    // The anchor shifts with the points, which is how it keeps the offset.
    for (float& value : coordinate) value = direction > 0.0f ? value + moveStep : value - moveStep;
}
