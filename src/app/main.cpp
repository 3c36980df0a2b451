// The program's entry: reads the command line, opens the back end, runs the
// program and writes what the run was asked to record. The one place that
// prints a failure and chooses the exit status.
//
// Every ending writes the outputs: SPACE, the end of a script, a closed
// window, a lost display or terminal, and SIGINT, SIGTERM, SIGHUP or SIGQUIT,
// which are noted for the whole program (platform/ending_signals.h) so that
// one that comes while the outputs are written lets the write in progress
// finish or give up cleanly, never leaving a temporary file.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend_registry.h"
#include "app/command_line.h"
#include "app/program_run.h"
#include "app/state_report.h"
#include "app/version.h"
#include "output/output_file.h"
#include "platform/ending_signals.h"
#include "recorder/gif_recorder.h"

namespace {
constexpr int exitUsage = 2;
constexpr int exitOutputFailed = 1;

// Standard output and error through C stdio, not iostreams, as the web
// page's entry does (app/page_main.cpp): one way to write them in both.
bool writeAll(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

int report(const Failure& failure, int status) {
    writeAll(stderr, "pointspin: " + failure.message + "\n");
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
    if (options.recordPath) outputs.push_back({"--record", *options.recordPath});
    return outputs;
}

bool isFolder(const std::string& path) {
    struct stat found {};
    return stat(path.c_str(), &found) == 0 && S_ISDIR(found.st_mode);
}

// The recording's file, opened before the back end takes the display or
// the terminal, so that a bad path is said at once; the program then runs
// without recording.
Result<std::optional<OutputStream>> openRecording(const Options& options) {
    if (!options.recordPath) return std::optional<OutputStream>();
    Result<OutputStream> opened = OutputStream::open(*options.recordPath);
    if (const Failure* failure = failureOf(opened)) return *failure;
    return std::optional<OutputStream>(takeValue(std::move(opened)));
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
        writeAll(stdout, usageText(backendOptions()));
        return 0;
    }
    if (options.version) {
        writeAll(stdout, std::string("pointspin ") + programVersion + "\n");
        return 0;
    }
    if (const auto failure = refuseSameFileTwice(outputsOf(options))) return reportBeforeRun(*failure);
    if (options.shotsFolder && !isFolder(*options.shotsFolder))
        return reportBeforeRun(
            Failure{"option --shots needs a directory, not '" + shownInMessage(*options.shotsFolder) + "'"});

    Result<std::optional<OutputStream>> recording = openRecording(options);
    bool recordingFailed = false;
    if (const Failure* failure = failureOf(recording)) {
        report(*failure, exitOutputFailed);
        recordingFailed = true;
        recording = std::optional<OutputStream>();
    }
    std::optional<OutputStream>& recordingFile = std::get<std::optional<OutputStream>>(recording);

    Result<std::unique_ptr<Backend>> opened = openBackend(options);
    if (const Failure* failure = failureOf(opened)) return reportBeforeRun(*failure);
    std::unique_ptr<Backend> backend = takeValue(std::move(opened));

    // The recorder, when there is one, watches the back end at its present
    // step; a headless run waits for it, a real-time one never does.
    std::optional<GifRecorder> recorder;
    if (recordingFile)
        recorder.emplace(*backend, std::move(*recordingFile),
                         options.backend == headlessBackendName ? RecordingPace::keepEveryFrame
                                                                : RecordingPace::neverWait);
    Backend& runOn = recorder ? static_cast<Backend&>(*recorder) : *backend;

    // The program's two records live in the run for its whole length.
    const ProgramRun run = runProgramOn(runOn, options.seed);
    const std::optional<Failure> recordingFailure = recorder ? recorder->finish() : std::nullopt;
    recorder.reset();
    // The display or terminal is given back before anything is said or
    // written.
    backend.reset();
    if (!run.endMessage.empty()) report(Failure{run.endMessage}, run.exitStatus);
    if (recordingFailure) recordingFailed = report(*recordingFailure, exitOutputFailed) != 0;

    // A signal that ended the run, or came after it ended, sets the status;
    // one that comes while the outputs are written sets it again.
    int status = recordingFailed ? exitOutputFailed : run.exitStatus;
    if (const int signal = takeEndingSignal()) status = signalExitBase + signal;
    status = writeOutputs(options, run, status);
    if (const int signal = endingSignalNoted()) status = signalExitBase + signal;
    return status;
}
