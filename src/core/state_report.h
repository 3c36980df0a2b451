// The state report: everything the program holds, as one JSON object, with
// every float written as the shortest text that reads back to the same
// single-precision value, so a reader can check results to the last bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SceneState;
struct PointSet;

struct RunSummary {
    std::uint64_t passes = 0;
    std::string ended;                     // "space", "script", "closed", "signal"
    std::optional<double> elapsedSeconds;  // real-time back ends only
};

std::string formatFloat(float value);
std::string renderStateJson(const SceneState& scene, const PointSet& points, const RunSummary& summary);
