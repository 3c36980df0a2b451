// Writing the program's outputs (the PNG, the state, and whatever else a run
// records), all by the same rules:
//
// - "-" is standard output, written as it is.
// - A regular file, or a name not there yet, is replaced whole: the bytes go
//   to a temporary file with a short random name in the same directory,
//   which is synced and renamed over the target with the old file's
//   permissions (a new file gets 0666 less the umask). Readers see the old
//   file or the new one, never half of either; a write that fails removes
//   the temporary file and leaves the old file as it was. A file that cannot
//   be written is not replaced either.
// - A writable file in a directory that is not (or a file reached through
//   /proc, as /dev/stdout) is written in place, which cannot be atomic.
// - A character device or a FIFO is written in place, opened without
//   waiting: a FIFO with no reader is an error, never a hang.
// - Never a block device, never a directory.
// - Names are followed by the rule for links of file_place.h.
// - A write that has to wait (a pipe, a terminal) gives up when an ending
//   signal is noted (platform/ending_signals.h). Signals do not cut a write
//   to a file on disk short: the file is finished, and no temporary file is
//   left either way.
// - An output that grows while the program runs (a recording) is an
//   OutputStream: opened at the start, by the same rules, written piece by
//   piece, and put in place only when it is finished.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "screen/screen.h"

// The name of standard output for an output, of standard input for an input.
inline constexpr std::string_view standardStreamName = "-";

std::optional<Failure> writeOutputFile(const std::string& path, std::string_view bytes);

// An output file written piece by piece. Nothing is in place until
// finish(); a file that is never finished, or whose write failed, is
// dropped and the old one kept (what was written to a device or pipe stays
// written).
class OutputStream {
public:
    static Result<OutputStream> open(const std::string& path);

    OutputStream(OutputStream&& other) noexcept;
    OutputStream& operator=(OutputStream&& other) noexcept;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream();

    std::optional<Failure> write(std::string_view bytes);
    // Puts the file in place; the stream is closed afterwards either way.
    std::optional<Failure> finish();
    // Closes the stream and removes what it wrote to a temporary file.
    void abandon();

    // The output as messages name it.
    const std::string& shownName() const;

    struct Destination;

private:
    explicit OutputStream(std::unique_ptr<Destination> destination);
    std::unique_ptr<Destination> destination_;
};

// An output as the command line names it.
struct NamedOutput {
    std::string_view option;  // "--png"
    std::string path;
};

// Fails when two outputs are the same file, however their names are written:
// the same device and inode, or the same new name in the same directory.
// Outputs that cannot be found are left to fail when they are written.
std::optional<Failure> refuseSameFileTwice(std::span<const NamedOutput> outputs);

// A write past the file size limit (ulimit -f) or into a pipe that has lost
// its reader fails with an error that is reported, instead of a signal that
// ends the program half-way through its outputs.
void reportFailedWritesAsErrors();

// The screen as a PNG in the exact VGA colours.
std::string encodeScreenPng(const GraphicsScreen& screen);
