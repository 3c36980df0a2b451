// The web page's entry (the web build's, in place of main.cpp): runs the
// program on the page. A page has no terminal, no signals and no files, so
// there is nothing to record and no outputs to write, and its command line
// is what the page's test hook gives it (--seed). What it says goes to the
// browser's console, through C stdio: iostreams would bring the C++
// library's locale machinery into the page's program.
#include <cstdio>
#include <memory>
#include <string>

#include "app/backend_registry.h"
#include "app/command_line.h"
#include "app/program_run.h"

namespace {
constexpr int exitUsage = 2;

int report(const Failure& failure, int status) {
    const std::string line = "pointspin: " + failure.message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return status;
}

bool asksForFiles(const Options& options) {
    return options.keysFile || options.pngPath || options.statePath || options.recordPath || options.shotsFolder;
}
}  // namespace

int main(int argc, char** argv) {
    Result<Options> parsed = parseCommandLine(backendOptions(), argc, argv);
    if (const Failure* failure = failureOf(parsed)) return report(*failure, exitUsage);
    const Options options = takeValue(std::move(parsed));
    if (asksForFiles(options)) return report(Failure{"a web page reads and writes no files"}, exitUsage);

    Result<std::unique_ptr<Backend>> opened = openBackend(options);
    if (const Failure* failure = failureOf(opened)) return report(*failure, exitUsage);
    std::unique_ptr<Backend> backend = takeValue(std::move(opened));

    const ProgramRun run = runProgramOn(*backend, options.seed);
    backend.reset();
    if (!run.endMessage.empty()) report(Failure{run.endMessage}, run.exitStatus);
    return run.exitStatus;
}
