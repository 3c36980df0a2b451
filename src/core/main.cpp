// The program's entry: reads the command line, picks the back end, runs the
// program and writes what a run was asked to record.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "core/command_line.h"
#include "core/scene_state.h"
#include "core/startup.h"
#include "core/state_report.h"
#include "objects/point_set.h"
#include "platform/backends.h"
#include "platform/headless.h"
#include "platform/output_file.h"

namespace {
// The exit status for a bad command line or a back end that cannot be opened; exitOutputFailed
// marks an output that could not be written.
constexpr int exitUsage = 2;
constexpr int exitOutputFailed = 1;
// 1 MiB, the largest key script file accepted.
constexpr std::size_t largestKeysFile = 1 << 20;

// The status is returned so a caller can print the message and pick the exit code in one
// expression.
int failWith(const std::string& message, int status) {
    std::cerr << "pointspin: " << message << "\n";
    return status;
}

// The script's text, from --keys or --keys-file; sets `error` on failure.
std::string readScriptText(const Options& options, std::string& error) {
    if (!options.keysFile) return options.keys.value_or("");
    std::ifstream file(*options.keysFile, std::ios::binary);
    if (!file) {
        error = "cannot read key script " + *options.keysFile;
        return {};
    }
    std::string text;
    // One byte more than the limit is read. A file of exactly 1 MiB fits, while any larger one
    // fills the buffer and is caught by the size test below.
    text.resize(largestKeysFile + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read sets only eof and fail, so only bad() counts as a read error; gcount then gives
    // the bytes actually read.
    if (file.bad()) {
        error = "cannot read key script " + *options.keysFile;
        return {};
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    // The text is still returned, but openHeadless looks at error first and stops.
    if (text.size() > largestKeysFile) error = "key script " + *options.keysFile + " is larger than 1 MiB";
    return text;
}

std::unique_ptr<Backend> openHeadless(const Options& options, std::string& error) {
    const std::string text = readScriptText(options, error);
    if (!error.empty()) return nullptr;
    auto parsed = parseKeyScript(text);
    if (auto* problem = std::get_if<ScriptError>(&parsed)) {
        error = problem->message;
        return nullptr;
    }
    constexpr double hundredthsPerSecond = 100.0;
    // The clock start becomes whole hundredths, rounded to nearest: 12.345 seconds gives 1234.5 +
    // 0.5, truncated to 1235. Without --clock the start is 0.
    const auto start = static_cast<std::int64_t>(options.clockSeconds.value_or(0.0) * hundredthsPerSecond + 0.5);
    return std::make_unique<HeadlessBackend>(std::get<KeyScript>(std::move(parsed)), start);
}

std::unique_ptr<Backend> openBackend(const Options& options, std::string& error) {
    switch (options.backend) {
    case BackendChoice::headless:
        return openHeadless(options, error);
    case BackendChoice::window:
        return openWindowBackend(WindowOptions{options.windowed}, error);
    case BackendChoice::terminal:
        return openTerminalBackend(error);
    case BackendChoice::automatic:
        break;
    }
    // With no choice made, a window is preferred, then the terminal; the headless back end is
    // picked only by --headless.
    if (displayAvailable()) return openWindowBackend(WindowOptions{options.windowed}, error);
    if (terminalAvailable()) return openTerminalBackend(error);
    error = "no display and no terminal to show the program on; run it with --headless (see --help)";
    return nullptr;
}

// Writes the outputs the run was asked for; each failure is reported and
// does not keep the others from being written.
int writeOutputs(const Options& options, const Platform& platform, const SceneState& scene, const PointSet& points,
                 const RunSummary& summary, int status) {
    // Each output is attempted whatever happened to the others. A failure sets the status to
    // exitOutputFailed; otherwise the run's own status passes through.
    if (options.pngPath) {
        const std::string problem = writeFileAtomically(*options.pngPath, encodeScreenPng(platform.screen));
        if (!problem.empty()) status = failWith(problem, exitOutputFailed);
    }
    if (options.statePath) {
        const std::string json = renderStateJson(scene, points, summary);
        // '-' sends the JSON to standard output. It is flushed so that a failed write shows in the
        // stream state checked next.
        if (*options.statePath == "-") {
            std::cout << json << std::flush;
            if (!std::cout) status = failWith("cannot write the state to standard output", exitOutputFailed);
        } else if (const std::string problem = writeFileAtomically(*options.statePath, json); !problem.empty()) {
            status = failWith(problem, exitOutputFailed);
        }
    }
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parseCommandLine(argc, argv);
    if (const auto* problem = std::get_if<CommandLineError>(&parsed))
        return failWith(problem->message + " (see --help)", exitUsage);
    const Options& options = std::get<Options>(parsed);
    // Help is answered before any back end is opened, so it works without a display or terminal.
    if (options.help) {
        std::cout << usageText();
        return 0;
    }

    std::string error;
    std::unique_ptr<Backend> backend = openBackend(options, error);
    if (!backend) return failWith(error, exitUsage);

    // The program's two records live here for the whole run.
    auto platform = std::make_unique<Platform>();
    // The platform reaches the back end through this raw pointer; ownership stays with backend.
    platform->backend = backend.get();
    platform->random.seedOverride = options.seed;
    SceneState scene;
    PointSet points;
    RunSummary summary;
    int status = 0;
    try {
        runProgram(scene, points, *platform);
        // A normal return from runProgram is recorded as ending by Space, with status 0. Other
        // endings arrive as RunEnded, which carries its own reason and exit status.
        summary.ended = "space";
    } catch (const RunEnded& ended) {
        summary.ended = ended.reason;
        status = ended.exitStatus;
    }
    summary.passes = platform->passes;
    // The elapsed time is read here, before the back end is released below.
    summary.elapsedSeconds = backend->elapsedSeconds();
    // The display or terminal is given back before anything is written.
    backend.reset();
    return writeOutputs(options, *platform, scene, points, summary, status);
}
