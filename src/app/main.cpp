// The program's entry: reads the command line, opens the back end, runs the
// program and writes what the run was asked to record. The one place that
// prints a failure and chooses the exit status.
//
// Every ending writes the outputs: SPACE, the end of a script, a closed
// window, a lost display or terminal, and SIGINT, SIGTERM, SIGHUP or SIGQUIT,
// which are noted for the whole program (platform/ending_signals.h) so that
// one that comes while the outputs are written lets the write in progress
// finish or give up cleanly, never leaving a temporary file.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/backend_registry.h"
#include "app/command_line.h"
#include "app/program_run.h"
#include "app/state_report.h"
#include "app/version.h"
#include "output/output_file.h"
#include "platform/ending_signals.h"

namespace {
constexpr int exitUsage = 2;
constexpr int exitOutputFailed = 1;

int report(const Failure& failure, int status) {
    std::cerr << "pointspin: " << failure.message << "\n";
    return status;
}

// Ends the program before the run; a signal that came meanwhile gives the
// status it would have given the run.
int reportBeforeRun(const Failure& failure) {
    const int signal = endingSignalNoted();
    return report(failure, signal ? signalExitBase + signal : exitUsage);
}

std::vector<NamedOutput> outputsOf(const Options& options) {
    std::vector<NamedOutput> outputs;
    if (options.pngPath) outputs.push_back({"--png", *options.pngPath});
    if (options.statePath) outputs.push_back({"--state", *options.statePath});
    return outputs;
}

// Writes the outputs the run was asked for; each failure is reported and
// does not keep the others from being written.
int writeOutputs(const Options& options, const ProgramRun& run, int status) {
    if (options.pngPath) {
        if (const auto failure = writeOutputFile(*options.pngPath, encodeScreenPng(run.platform->screen)))
            status = report(*failure, exitOutputFailed);
    }
    if (options.statePath) {
        if (const auto failure = writeOutputFile(*options.statePath, renderStateJson(run)))
            status = report(*failure, exitOutputFailed);
    }
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    reportFailedWritesAsErrors();
    const EndingSignalWatch endingSignals;

    Result<Options> parsed = parseCommandLine(backendOptions(), argc, argv);
    if (const Failure* failure = failureOf(parsed)) return report(Failure{failure->message + " (see --help)"}, exitUsage);
    const Options options = takeValue(std::move(parsed));
    if (options.help) {
        std::cout << usageText(backendOptions()) << std::flush;
        return 0;
    }
    if (options.version) {
        std::cout << "pointspin " << programVersion << "\n" << std::flush;
        return 0;
    }
    if (const auto failure = refuseSameFileTwice(outputsOf(options))) return reportBeforeRun(*failure);

    Result<std::unique_ptr<Backend>> opened = openBackend(options);
    if (const Failure* failure = failureOf(opened)) return reportBeforeRun(*failure);
    std::unique_ptr<Backend> backend = takeValue(std::move(opened));

    // The program's two records live in the run for its whole length.
    const ProgramRun run = runProgramOn(*backend, options.seed);
    // The display or terminal is given back before anything is written.
    backend.reset();
    if (!run.endMessage.empty()) report(Failure{run.endMessage}, run.exitStatus);

    // A signal that ended the run, or came after it ended, sets the status;
    // one that comes while the outputs are written sets it again.
    int status = run.exitStatus;
    if (const int signal = takeEndingSignal()) status = signalExitBase + signal;
    status = writeOutputs(options, run, status);
    if (const int signal = endingSignalNoted()) status = signalExitBase + signal;
    return status;
}
