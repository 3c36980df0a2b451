// The four preset objects, kept as the text records they were written as and
// read into single-precision points each time one is loaded.
#pragma once

#include <array>

inline constexpr int presetPointCount = 13;
inline constexpr int presetRecordCount = 52;

struct PresetPoint {
    float x;
    float y;
    float z;
};

using PresetPoints = std::array<PresetPoint, presetPointCount>;

// The 13 points of preset 1, 2, 3 or 4, in record order.
PresetPoints loadPreset(float presetNumber);
