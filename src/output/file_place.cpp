/*
 * Resolves a path one step at a time through O_PATH descriptors, ending with the directory that
 * holds the final name plus that name. Walk keeps the current directory, a stack of steps still to
 * take and a count of links followed. Each symbolic link is read and its target's steps are pushed
 * onto the stack, except on /proc, where the kernel is left to follow it. A link owned by another
 * user inside a sticky, world-writable directory is refused unless that directory's owner owns it.
 */
#include "output/file_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace {
// As many links as the kernel follows in one name before it gives up.
constexpr int linksAtMost = 40;
// statfs's f_type of /proc (PROC_SUPER_MAGIC).
constexpr long procFileSystemType = 0x9fa0;
// Both bits must be set for a directory to count as shared.
constexpr mode_t sharedDirectory = S_ISVTX | S_IWOTH;

Failure reasonOf(int error) {
    return Failure{std::strerror(error)};
}

// The steps of a path in order; empty steps are dropped, and a path that
// ends in '/' ends with ".", the directory itself.
std::vector<std::string> stepsOf(std::string_view path) {
    // Examples: "a//b/" gives a, b and "."; "/" gives just ".".
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) steps.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (path.ends_with('/')) steps.emplace_back(".");
    return steps;
}

bool linkMayBeFollowed(const struct stat& directory, const struct stat& link) {
    if (link.st_uid == geteuid()) return true;
    if ((directory.st_mode & sharedDirectory) != sharedDirectory) return true;
    return link.st_uid == directory.st_uid;
}

bool onProcFileSystem(int fd) {
    struct statfs fileSystem {};
    return fstatfs(fd, &fileSystem) == 0 && fileSystem.f_type == procFileSystemType;
}

class Walk {
public:
    Result<FilePlace> run(const std::string& path);

private:
    // What taking a link did: the walk goes on with its target's steps, or
    // the kernel has to follow it.
    enum class LinkTaken { targetQueued, leftToKernel };

    std::optional<Failure> startAt(bool absolute);
    Result<LinkTaken> takeLink(const std::string& name, int link, const struct stat& linkStatus);

    FileDescriptor directory_;
    std::vector<std::string> pending_;  // the steps still to take, the next one last
    int linksFollowed_ = 0;
};

std::optional<Failure> Walk::startAt(bool absolute) {
    FileDescriptor start(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!start.isOpen()) return reasonOf(errno);
    directory_ = std::move(start);
    return std::nullopt;
}

Result<Walk::LinkTaken> Walk::takeLink(const std::string& name, int link, const struct stat& linkStatus) {
    struct stat directoryStatus {};
    if (fstat(directory_.get(), &directoryStatus) != 0) return reasonOf(errno);
    if (!linkMayBeFollowed(directoryStatus, linkStatus))
        return Failure{"will not follow the link " + shownInMessage(name) +
                       ", which another user owns in a shared (sticky, world-writable) directory"};
    // Links are counted only after the ownership check; the 41st link fails with ELOOP.
    if (++linksFollowed_ > linksAtMost) return reasonOf(ELOOP);
    if (onProcFileSystem(directory_.get())) return LinkTaken::leftToKernel;
    std::array<char, PATH_MAX> target{};
    // An empty name makes readlinkat read the link that the O_PATH descriptor itself refers to; no
    // NUL is added, so only the returned length counts.
    const ssize_t length = readlinkat(link, "", target.data(), target.size());
    if (length < 0) return reasonOf(errno);
    // A result that fills the whole buffer may have been cut short, so it is refused.
    if (static_cast<std::size_t>(length) == target.size()) return reasonOf(ENAMETOOLONG);
    const std::string_view text(target.data(), static_cast<std::size_t>(length));
    if (text.empty()) return reasonOf(ENOENT);
    std::vector<std::string> steps = stepsOf(text);
    // The steps are pushed in reverse so the target's first step comes next, ahead of the path's
    // remaining steps: in "a/b/c" with b linking to "x/y", the stack goes from c to c, y, x.
    pending_.insert(pending_.end(), steps.rbegin(), steps.rend());
    // An absolute target restarts at the root; a relative one goes on from the directory that
    // holds the link.
    if (text.starts_with('/')) {
        if (auto failure = startAt(true)) return *failure;
        // "/" alone leads to the root directory itself.
        if (steps.empty()) pending_.emplace_back(".");
    }
    return LinkTaken::targetQueued;
}

Result<FilePlace> Walk::run(const std::string& path) {
    if (path.empty()) return reasonOf(ENOENT);
    if (auto failure = startAt(path.starts_with('/'))) return *failure;
    const std::vector<std::string> steps = stepsOf(path);
    pending_.assign(steps.rbegin(), steps.rend());
    if (pending_.empty()) pending_.emplace_back(".");
    while (true) {
        const std::string name = std::move(pending_.back());
        pending_.pop_back();
        const bool last = pending_.empty();
        // A "." is skipped unless it is the final step, where it names the current directory
        // itself; ".." gets no special handling and is opened from the current directory.
        if (name == "." && !last) continue;
        // O_NOFOLLOW with O_PATH opens a link itself rather than its target, so fstat below sees
        // the link.
        FileDescriptor step(openat(directory_.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!step.isOpen()) {
            // A name not there yet, where one can be made: nothing new is
            // made in /proc, where /dev/stdout leads when it is closed.
            if (last && errno == ENOENT && !onProcFileSystem(directory_.get()))
                return FilePlace{std::move(directory_), name};
            return reasonOf(errno);
        }
        struct stat status {};
        if (fstat(step.get(), &status) != 0) return reasonOf(errno);
        if (S_ISLNK(status.st_mode)) {
            Result<LinkTaken> taken = takeLink(name, step.get(), status);
            if (const Failure* failure = failureOf(taken)) return *failure;
            if (std::get<LinkTaken>(taken) == LinkTaken::targetQueued) continue;
            // A /proc link as the final step is returned with its third field set.
            if (last) return FilePlace{std::move(directory_), name, true};
            // A /proc link in the middle of the path is reopened without O_NOFOLLOW, so the kernel
            // follows it, and it must lead to a directory.
            FileDescriptor next(openat(directory_.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!next.isOpen()) return reasonOf(errno);
            directory_ = std::move(next);
            continue;
        }
        if (last) return FilePlace{std::move(directory_), name};
        if (!S_ISDIR(status.st_mode)) return reasonOf(ENOTDIR);
        directory_ = std::move(step);
    }
}
}  // namespace

// Descriptors 0 to 2 are moved to the lowest free one from 3 up, with close-on-exec, and the
// original is closed either way; errno from fcntl is restored after the close, so a failed move
// returns -1 with its own reason.
int FileDescriptor::aboveStandardStreams(int fd) {
    constexpr int firstFree = STDERR_FILENO + 1;
    if (fd < 0 || fd >= firstFree) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, firstFree);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool FileDescriptor::close() {
    // The descriptor is cleared before the close, so it is never closed twice even when the close
    // fails; returns true when nothing was open.
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
}

Result<FilePlace> findFilePlace(const std::string& path) {
    return Walk{}.run(path);
}
