// The four preset objects, kept as the text records they were written as and
// read into single-precision points each time one is loaded.
#pragma once

#include <array>
#include <string_view>

inline constexpr int presetPointCount = 13;
inline constexpr int presetRecordCount = 52;

struct PresetPoint {
    float x;
    float y;
    float z;
};

using PresetPoints = std::array<PresetPoint, presetPointCount>;

// Records 1 to 52, in storage order: presets 3, 2, 1, 4, thirteen each.
extern const std::array<std::string_view, presetRecordCount> presetTable;

// The 13 points of preset 1, 2, 3 or 4, in record order.
PresetPoints loadPreset(float presetNumber);
