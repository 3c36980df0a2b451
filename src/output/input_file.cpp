/*
 * Reads an input the user names, keeping the link rule of findFilePlace. readInputFile walks the
 * name to its directory and last step, then opens that step without following links, except for a
 * /proc link. A link that appears between the walk and the open fails with ELOOP, and the name is
 * walked again, up to placeTries times. readOpened allows only regular files, FIFOs and character
 * devices. readAll then reads at most limit + 1 bytes.
 */
#include "output/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "output/descriptor_wait.h"
#include "output/file_place.h"
#include "output/output_file.h"

namespace {
constexpr std::size_t readChunk = 64 * 1024;
constexpr int placeTries = 4;  // walks of a name that keeps changing under us
// O_NONBLOCK lets a FIFO open without waiting for a writer; readAll then waits through
// waitForDescriptor on EAGAIN.
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

struct Source {
    std::string what;  // "key script NAME" or "key script from standard input"
};

Failure cannotRead(const Source& source, const std::string& reason) {
    return Failure{"cannot read " + source.what + ": " + reason};
}

// Reads until the end or past `limit`. `fifo`: a named pipe, where an end
// before anything came means that nobody writes into it.
Result<std::string> readAll(int fd, std::size_t limit, bool fifo, const Source& source) {
    std::string text;
    std::array<char, readChunk> chunk{};
    while (text.size() <= limit) {
        // Each read asks for no more than limit + 1 bytes in all. With limit 10 and nothing read,
        // it asks for min(65536, 11) = 11 bytes, and the loop stops once 11 are held.
        const ssize_t count = read(fd, chunk.data(), std::min(chunk.size(), limit + 1 - text.size()));
        if (count > 0) {
            text.append(chunk.data(), static_cast<std::size_t>(count));
        } else if (count == 0) {
            if (fifo && text.empty()) return cannotRead(source, "it is a pipe with no writer");
            break;
        } else if (errno == EAGAIN || errno == EINTR) {
            // A false result from waitForDescriptor is reported as a signal interruption.
            if (!waitForDescriptor(fd, POLLIN)) return cannotRead(source, "interrupted by a signal");
        } else {
            return cannotRead(source, std::strerror(errno));
        }
    }
    return text;
}

// The descriptor is taken by value, so it closes when reading ends.
Result<std::string> readOpened(FileDescriptor fd, std::size_t limit, const Source& source) {
    struct stat status {};
    if (fstat(fd.get(), &status) != 0) return cannotRead(source, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return cannotRead(source, "it is a directory");
    if (S_ISBLK(status.st_mode)) return cannotRead(source, "it is a block device");
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode))
        return cannotRead(source, "it is not a file, a pipe or a character device");
    return readAll(fd.get(), limit, S_ISFIFO(status.st_mode), source);
}
}  // namespace

Result<std::string> readInputFile(const std::string& path, std::size_t limit, std::string_view what) {
    if (path == standardStreamName)
        return readAll(STDIN_FILENO, limit, false, Source{std::string(what) + " from standard input"});
    const Source source{std::string(what) + " " + shownInMessage(path)};
    for (int attempt = 0; attempt < placeTries; ++attempt) {
        Result<FilePlace> found = findFilePlace(path);
        if (const Failure* failure = failureOf(found)) return cannotRead(source, failure->message);
        const FilePlace& place = std::get<FilePlace>(found);
        const int follow = place.kernelLink ? 0 : O_NOFOLLOW;
        FileDescriptor fd(openat(place.directory.get(), place.name.c_str(), readFlags | follow));
        if (fd.isOpen()) return readOpened(std::move(fd), limit, source);
        // A link found here appeared after the walk: walk again.
        if (errno != ELOOP) return cannotRead(source, std::strerror(errno));
    }
    // Reached only after every walk ended in ELOOP.
    return cannotRead(source, "its name kept changing while it was read");
}
