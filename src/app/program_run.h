// Running the whole program on a back end: the one way the entry, the tests
// and the benchmarks do it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/scene_state.h"
#include "objects/point_set.h"
#include "platform/platform.h"

// Everything a run held when it ended.
struct ProgramRun {
    SceneState scene;
    PointSet points;
    // On the heap: the framebuffer alone is 300 KB.
    std::unique_ptr<Platform> platform = std::make_unique<Platform>();
    std::string ended;                     // "space", or the reason the back end gave
    int exitStatus = 0;
    std::string endMessage;                // a fault's line for standard error, if the ending was one
    std::optional<double> elapsedSeconds;  // real-time back ends only
};

// Runs the program on `backend` from start-up until SPACE or the back end
// ends it. A run made beforehand can be watched while it runs (a test's back
// end reads its records); a seed, when given, replaces the clock reading
// that seeds the random source.
void runProgramOn(ProgramRun& run, Backend& backend, std::optional<double> seed = std::nullopt);
ProgramRun runProgramOn(Backend& backend, std::optional<double> seed = std::nullopt);
