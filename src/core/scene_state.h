// The one record of everything the program keeps from one pass of the main
// loop to the next, and the constants that bound it. Every numeric field is a
// single-precision value, flags and counters included, and every one starts
// at 0 until start-up assigns the defaults.
#pragma once

#include "input/key_codes.h"

struct SceneState {
    float piValue = 0.0f;
    float visionAngle = 0.0f;
    float pictureSize = 0.0f;
    float visionSinScaled = 0.0f;
    float visionCosScaled = 0.0f;
    float windowHalfWidth = 0.0f;
    float windowHalfHeight = 0.0f;
    float pointCount = 0.0f;
    float objectSelector = 0.0f;
    float polylineToggle = 0.0f;
    float radiiToggle = 0.0f;
    float projectionToggle = 0.0f;
    float projectionRadiiToggle = 0.0f;
    float zLinesToggle = 0.0f;
    float axesToggle = 0.0f;
    float rotationAngle = 0.0f;
    float rotationStep = 0.0f;
    float rotationDirection = 0.0f;
    float turnsPerCycle = 0.0f;
    float delayMax = 0.0f;
    float delayMin = 0.0f;
    float delayStep = 0.0f;
    float delayCount = 0.0f;
    float autoGenerate = 0.0f;
    KeyCode keyPressed;
};

inline constexpr float pointCapacity = 13.0f;
inline constexpr float pointCountMin = 3.0f;
inline constexpr float rotationStepMin = 1.0f;
inline constexpr float rotationStepMax = 15.0f;
inline constexpr float pictureSizeMin = 10.0f;
inline constexpr float pictureSizeMax = 340.0f;
inline constexpr float pictureSizeFactor = 1.1f;
inline constexpr float visionAngleMin = -180.0f;
inline constexpr float visionAngleMax = 180.0f;
inline constexpr float visionAngleStep = 5.0f;
inline constexpr float degreesPerTurn = 360.0f;
