// The program's entry: reads the command line, opens the back end, runs the
// program and writes what the run was asked to record. The one place that
// prints a failure and chooses the exit status.
#include <cstdio>
#include <memory>
#include <string>

#include "app/backend_registry.h"
#include "app/command_line.h"
#include "app/program_run.h"
#include "app/state_report.h"
#include "output/output_file.h"

namespace {
constexpr int exitUsage = 2;
constexpr int exitOutputFailed = 1;

// Standard output and error through C stdio, not iostreams: the web build
// would otherwise carry all of the C++ library's locale machinery.
bool writeAll(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

int report(const Failure& failure, int status) {
    writeAll(stderr, "pointspin: " + failure.message + "\n");
    return status;
}

// Writes the outputs the run was asked for; each failure is reported and
// does not keep the others from being written.
int writeOutputs(const Options& options, const ProgramRun& run) {
    int status = run.exitStatus;
    if (options.pngPath) {
        if (const auto failure = writeFileAtomically(*options.pngPath, encodeScreenPng(run.platform->screen)))
            status = report(*failure, exitOutputFailed);
    }
    if (options.statePath) {
        const std::string json = renderStateJson(run);
        if (*options.statePath == "-") {
            if (!writeAll(stdout, json))
                status = report(Failure{"cannot write the state to standard output"}, exitOutputFailed);
        } else if (const auto failure = writeFileAtomically(*options.statePath, json)) {
            status = report(*failure, exitOutputFailed);
        }
    }
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    Result<Options> parsed = parseCommandLine(backendOptions(), argc, argv);
    if (const Failure* failure = failureOf(parsed)) return report(Failure{failure->message + " (see --help)"}, exitUsage);
    const Options options = takeValue(std::move(parsed));
    if (options.help) {
        writeAll(stdout, usageText(backendOptions()));
        return 0;
    }

    Result<std::unique_ptr<Backend>> opened = openBackend(options);
    if (const Failure* failure = failureOf(opened)) return report(*failure, exitUsage);
    std::unique_ptr<Backend> backend = takeValue(std::move(opened));

    // The program's two records live in the run for its whole length.
    const ProgramRun run = runProgramOn(*backend, options.seed);
    // The display or terminal is given back before anything is written.
    backend.reset();
    return writeOutputs(options, run);
}
