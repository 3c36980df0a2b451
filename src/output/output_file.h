// Writing the program's output files so that no reader ever sees half of
// one: the bytes go to a temporary file beside the target, which is then
// renamed into place. A device or pipe (/dev/null, /dev/stdout, a FIFO)
// cannot be replaced by a rename, and must not be: it is written in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "screen/screen.h"

// An output file written piece by piece, for outputs that grow while the
// program runs. Nothing is in place until finish(); a file that is never
// finished, or whose write failed, is dropped and the old one kept.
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
    // Closes the stream and removes what it wrote (a device is left alone).
    void abandon();

    const std::string& path() const { return path_; }

private:
    OutputStream(std::string path, std::string temporary, int fd);

    std::string path_;
    std::string temporary_;  // empty when written in place
    int fd_ = -1;
};

std::optional<Failure> writeFileAtomically(const std::string& path, std::string_view bytes);

// The screen as a PNG in the exact VGA colours.
std::string encodeScreenPng(const GraphicsScreen& screen);
