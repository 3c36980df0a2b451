// Runs the whole program in-process on the headless back end, the way the
// `--headless` entry does, and keeps everything it held at the end.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "core/scene_state.h"
#include "core/startup.h"
#include "objects/point_set.h"
#include "platform/headless.h"

struct HeadlessRun {
    SceneState scene;
    PointSet points;
    std::unique_ptr<Platform> platform = std::make_unique<Platform>();
    std::string ended;
};

inline KeyScript scriptOf(const std::string& text) {
    auto parsed = parseKeyScript(text);
    if (auto* error = std::get_if<ScriptError>(&parsed)) throw std::runtime_error(error->message);
    return std::get<KeyScript>(std::move(parsed));
}

inline HeadlessRun runHeadless(const std::string& keys, double seed = 1.0) {
    HeadlessRun run;
    HeadlessBackend backend(scriptOf(keys), 0);
    run.platform->backend = &backend;
    run.platform->random.seedOverride = seed;
    try {
        runProgram(run.scene, run.points, *run.platform);
        run.ended = "space";
    } catch (const RunEnded& ended) {
        run.ended = ended.reason;
    }
    run.platform->backend = nullptr;
    return run;
}

// Exact single-precision equality, with the bits shown on failure.
#define EXPECT_FLOAT_BITS(expected, actual) EXPECT_EQ(static_cast<float>(expected), static_cast<float>(actual))
