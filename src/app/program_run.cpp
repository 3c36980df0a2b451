/*
 * Runs the program on a back end and records how it ended: a normal return counts as SPACE with
 * status 0, and a thrown RunEnded supplies reason, status and message.
 */
#include "app/program_run.h"

#include "core/startup.h"

void runProgramOn(ProgramRun& run, Backend& backend, std::optional<double> seed) {
    Platform& platform = *run.platform;
    platform.backend = &backend;
    platform.random.seedOverride = seed;
    try {
        runProgram(run.scene, run.points, platform);
        run.ended = "space";
        run.exitStatus = 0;
    } catch (const RunEnded& ended) {
        run.ended = ended.reason;
        run.exitStatus = ended.exitStatus;
        run.endMessage = ended.message;
    }
    run.elapsedSeconds = backend.elapsedSeconds();
    // The platform outlives this call inside ProgramRun while the back end may not, so it is left
    // holding no pointer to it.
    platform.backend = nullptr;
}

ProgramRun runProgramOn(Backend& backend, std::optional<double> seed) {
    ProgramRun run;
    runProgramOn(run, backend, seed);
    return run;
}
