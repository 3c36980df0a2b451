// Runs the whole program in-process on the headless back end, the way the
// `--headless` entry does, and keeps everything it held at the end.
#pragma once

#include <stdexcept>
#include <string>

#include "app/program_run.h"
#include "backends/headless/headless_backend.h"

using HeadlessRun = ProgramRun;

inline KeyScript scriptOf(const std::string& text) {
    Result<KeyScript> parsed = parseKeyScript(text);
    if (const Failure* failure = failureOf(parsed)) throw std::runtime_error(failure->message);
    return takeValue(std::move(parsed));
}

inline HeadlessRun runHeadless(const std::string& keys, double seed = 1.0) {
    HeadlessBackend backend(scriptOf(keys), 0);
    return runProgramOn(backend, seed);
}

// Exact single-precision equality, with the bits shown on failure.
#define EXPECT_FLOAT_BITS(expected, actual) EXPECT_EQ(static_cast<float>(expected), static_cast<float>(actual))
