// Finding the file a name leads to by the program's rule for links, so that
// nothing is read or written through a link that another user planted.
//
// The rule is the one the kernel applies when fs.protected_symlinks is on,
// kept here whatever the kernel's setting: a link is followed only when the
// user running the program owns it, or the directory that holds it is not
// both sticky and world-writable (as /tmp is), or the link's owner also owns
// that directory. The walk opens each directory on the way without following
// links (O_PATH | O_NOFOLLOW) and takes the next step from the open
// descriptor, so nothing can change between a check and the use; a link's
// target is walked the same way, step by step. The links of /proc
// (/dev/stdout, /dev/fd/N), which lead to open files rather than to names,
// are followed by the kernel once the rule allows them.
#pragma once

#include <string>
#include <utility>

#include "platform/failure.h"

// An open file descriptor, closed when it goes. It never takes the number of
// a standard stream that was closed (0, 1, 2): a name such as /dev/stdout
// must then lead nowhere, not to one of the program's own files.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(aboveStandardStreams(fd)) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Closes it now; false (errno set) when closing reported an error.
    bool close();

private:
    static int aboveStandardStreams(int fd);
    void reset();
    int fd_ = -1;
};

// Where a name leads: the directory that holds its last step, open, and the
// name of that step in it, which need not exist yet and is not a link that
// the walk could follow. `kernelLink`: the last step is a link of /proc, to
// be opened through the kernel only (and written in place, never replaced).
struct FilePlace {
    FileDescriptor directory;
    std::string name;
    bool kernelLink = false;
};

// Follows `path` to its last step. The failure gives only the reason (which
// link was refused, or what was missing), for the caller to name the file.
Result<FilePlace> findFilePlace(const std::string& path);
