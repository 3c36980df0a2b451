// The program's entry: reads the command line, opens the back end, runs the
// program and writes what the run was asked to record. The one place that
// prints a failure and chooses the exit status.
#include <sys/stat.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/backend_registry.h"
#include "app/command_line.h"
#include "app/program_run.h"
#include "app/state_report.h"
#include "output/output_file.h"
#include "recorder/gif_recorder.h"

namespace {
constexpr int exitUsage = 2;
constexpr int exitOutputFailed = 1;

int report(const Failure& failure, int status) {
    std::cerr << "pointspin: " << failure.message << "\n";
    return status;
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
// does not keep the others from being written. The recording is already
// written (or failed, which `recordingFailed` says).
int writeOutputs(const Options& options, const ProgramRun& run, bool recordingFailed) {
    int status = recordingFailed ? exitOutputFailed : run.exitStatus;
    if (options.pngPath) {
        if (const auto failure = writeFileAtomically(*options.pngPath, encodeScreenPng(run.platform->screen)))
            status = report(*failure, exitOutputFailed);
    }
    if (options.statePath) {
        const std::string json = renderStateJson(run);
        if (*options.statePath == "-") {
            std::cout << json << std::flush;
            if (!std::cout) status = report(Failure{"cannot write the state to standard output"}, exitOutputFailed);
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
        std::cout << usageText(backendOptions());
        return 0;
    }

    if (options.shotsFolder && !isFolder(*options.shotsFolder))
        return report(Failure{"option --shots needs a directory, not '" + *options.shotsFolder + "'"}, exitUsage);

    Result<std::optional<OutputStream>> recording = openRecording(options);
    bool recordingFailed = false;
    if (const Failure* failure = failureOf(recording)) {
        report(*failure, exitOutputFailed);
        recordingFailed = true;
        recording = std::optional<OutputStream>();
    }
    std::optional<OutputStream>& recordingFile = std::get<std::optional<OutputStream>>(recording);
    Result<std::unique_ptr<Backend>> opened = openBackend(options);
    if (const Failure* failure = failureOf(opened)) return report(*failure, exitUsage);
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
    if (recordingFailure) recordingFailed = report(*recordingFailure, exitOutputFailed) != 0;
    return writeOutputs(options, run, recordingFailed);
}
