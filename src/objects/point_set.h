// The object: a closed chain of up to 13 points in three parallel arrays, and
// slot 0, the anchor, whose x and y record how far the object has been moved
// since it was made. Generation fills every slot; moves shift every slot.
#pragma once

#include <vector>

#include "platform/random_source.h"

struct SceneState;

struct PointSet {
    std::vector<float> x;
    std::vector<float> y;
    std::vector<float> z;
};

enum class MoveAxis { x, y };

inline constexpr float moveStep = 0.1f;
inline constexpr float moveLimit = 3.0f;
inline constexpr float randomScale = 4.0f;
inline constexpr float randomOffset = -2.0f;

// Gives each array the slots 0 to `highestSlot`.
void sizePointSet(PointSet& points, float highestSlot);
void generateObject(const SceneState& scene, PointSet& points, RandomSource& random);
void moveObject(PointSet& points, MoveAxis axis, float direction);
