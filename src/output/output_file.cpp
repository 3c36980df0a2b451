#include "output/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "output/descriptor_wait.h"
#include "output/file_place.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {
constexpr int rgbChannels = 3;
constexpr mode_t permissionBits = 0777;
constexpr mode_t newFileMode = 0666;  // less the umask
// The temporary file: this prefix and a random tail, short enough for any
// directory whatever the length of the target's own name.
constexpr std::string_view temporaryPrefix = ".pointspin-";
constexpr std::size_t temporaryTailLength = 8;
constexpr int temporaryNameTries = 16;
constexpr int placeTries = 4;  // walks of a name that keeps changing under us
constexpr int inPlaceFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The output as messages name it.
struct Target {
    std::string shownName;
};

Failure cannotWrite(const Target& target, const std::string& reason) {
    return Failure{"cannot write " + target.shownName + ": " + reason};
}

Failure systemFailure(const Target& target, int error) {
    return cannotWrite(target, std::strerror(error));
}

// Writes all bytes to `fd` at its offset. A descriptor that cannot take
// them yet (a pipe, a terminal) is waited for until an ending signal comes.
std::optional<Failure> writeAll(int fd, std::string_view bytes, const Target& target) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN || errno == EINTR) {
            if (!waitForDescriptor(fd, POLLOUT)) return cannotWrite(target, "interrupted by a signal");
        } else {
            return systemFailure(target, errno);
        }
    }
    return std::nullopt;
}

std::optional<Failure> writeInPlace(int fd, std::string_view bytes, const Target& target, bool regularFile) {
    if (regularFile && ftruncate(fd, 0) != 0) return systemFailure(target, errno);
    return writeAll(fd, bytes, target);
}

mode_t modeOfNewFile() {
    const mode_t mask = umask(0);
    umask(mask);
    return newFileMode & ~mask;
}

std::string randomTail() {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<unsigned char, temporaryTailLength> noise{};
    if (getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
        // No entropy source: still unlikely to be guessed, and O_EXCL keeps it safe.
        const auto seed = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                          static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(seed >> (i * 7));
    }
    std::string tail;
    for (const unsigned char byte : noise) tail += letters[byte % letters.size()];
    return tail;
}

struct Temporary {
    FileDescriptor file;
    std::string name;
};

// A new, private, empty file with a random name in `directory`; errno set
// when none could be made.
std::optional<Temporary> createTemporary(int directory) {
    for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
        std::string name = std::string(temporaryPrefix) + randomTail();
        FileDescriptor file(openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.isOpen()) return Temporary{std::move(file), std::move(name)};
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool directoryRefusesUs(int error) {
    return error == EACCES || error == EPERM;
}

// Replaces `place` whole through a temporary file. When the directory does
// not let us (no write permission, or a sticky directory and someone
// else's file) and the old file is open for writing as `existing`, writes
// that in place instead.
std::optional<Failure> replaceFile(const FilePlace& place, std::string_view bytes, mode_t mode, int existing,
                                   const Target& target) {
    std::optional<Temporary> temporary = createTemporary(place.directory.get());
    if (!temporary) {
        const int error = errno;
        if (existing >= 0 && directoryRefusesUs(error)) return writeInPlace(existing, bytes, target, true);
        return cannotWrite(target, std::string("cannot create a file in its directory: ") + std::strerror(error));
    }
    const int directory = place.directory.get();
    const auto discard = [&](const Failure& failure) {
        unlinkat(directory, temporary->name.c_str(), 0);
        return failure;
    };
    if (auto failure = writeAll(temporary->file.get(), bytes, target)) return discard(*failure);
    if (fchmod(temporary->file.get(), mode) != 0 || fsync(temporary->file.get()) != 0 || !temporary->file.close())
        return discard(systemFailure(target, errno));
    if (renameat(directory, temporary->name.c_str(), directory, place.name.c_str()) != 0) {
        const int error = errno;
        unlinkat(directory, temporary->name.c_str(), 0);
        if (existing >= 0 && directoryRefusesUs(error)) return writeInPlace(existing, bytes, target, true);
        return systemFailure(target, error);
    }
    return std::nullopt;
}

// What an open that found nothing to open (ENXIO) ran into.
std::string reasonForNoDevice(const FilePlace& place) {
    struct stat status {};
    const int follow = place.kernelLink ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(place.directory.get(), place.name.c_str(), &status, follow) == 0) {
        if (S_ISFIFO(status.st_mode)) return "it is a pipe with no reader";
        if (S_ISSOCK(status.st_mode)) return "it is a socket";
    }
    return std::strerror(ENXIO);
}

// Writes what `fd`, just opened at `place`, turns out to be.
std::optional<Failure> writeOpened(const FilePlace& place, FileDescriptor fd, std::string_view bytes,
                                   const Target& target) {
    struct stat status {};
    if (fstat(fd.get(), &status) != 0) return systemFailure(target, errno);
    if (S_ISBLK(status.st_mode)) return cannotWrite(target, "it is a block device");
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) return writeInPlace(fd.get(), bytes, target, false);
    if (!S_ISREG(status.st_mode)) return cannotWrite(target, "it is not a file, a pipe or a character device");
    if (place.kernelLink) return writeInPlace(fd.get(), bytes, target, true);
    return replaceFile(place, bytes, status.st_mode & permissionBits, fd.get(), target);
}

std::optional<Failure> writeAt(const std::string& path, std::string_view bytes, const Target& target) {
    for (int attempt = 0; attempt < placeTries; ++attempt) {
        Result<FilePlace> found = findFilePlace(path);
        if (const Failure* failure = failureOf(found)) return cannotWrite(target, failure->message);
        const FilePlace place = takeValue(std::move(found));
        // The walk followed every link it could; one found here appeared
        // since, and is walked again.
        const int follow = place.kernelLink ? 0 : O_NOFOLLOW;
        FileDescriptor fd(openat(place.directory.get(), place.name.c_str(), inPlaceFlags | follow));
        if (fd.isOpen()) return writeOpened(place, std::move(fd), bytes, target);
        switch (errno) {
        case ELOOP:
            continue;
        case ENOENT:
            if (place.kernelLink) return systemFailure(target, ENOENT);
            return replaceFile(place, bytes, modeOfNewFile(), -1, target);
        case ENXIO:
            return cannotWrite(target, reasonForNoDevice(place));
        case EISDIR:
            return cannotWrite(target, "it is a directory");
        default:
            return systemFailure(target, errno);
        }
    }
    return cannotWrite(target, "its name kept changing while it was written");
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string newName;  // in the directory device/inode, for a file not there yet
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identify(const std::string& path) {
    struct stat status {};
    if (path == standardStreamName) {
        if (fstat(STDOUT_FILENO, &status) != 0) return std::nullopt;
        return FileIdentity{status.st_dev, status.st_ino, {}};
    }
    Result<FilePlace> found = findFilePlace(path);
    if (failureOf(found)) return std::nullopt;
    const FilePlace& place = std::get<FilePlace>(found);
    const int follow = place.kernelLink ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(place.directory.get(), place.name.c_str(), &status, follow) == 0)
        return FileIdentity{status.st_dev, status.st_ino, {}};
    if (errno != ENOENT || place.kernelLink || fstat(place.directory.get(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, place.name};
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
}  // namespace

std::optional<Failure> writeOutputFile(const std::string& path, std::string_view bytes) {
    if (path == standardStreamName) return writeAll(STDOUT_FILENO, bytes, Target{"standard output"});
    return writeAt(path, bytes, Target{shownInMessage(path)});
}

std::optional<Failure> refuseSameFileTwice(std::span<const NamedOutput> outputs) {
    std::vector<std::optional<FileIdentity>> identities;
    for (const NamedOutput& output : outputs) identities.push_back(identify(output.path));
    for (std::size_t second = 0; second < outputs.size(); ++second)
        for (std::size_t first = 0; first < second; ++first)
            if (identities[first] && identities[first] == identities[second])
                return Failure{"options " + std::string(outputs[first].option) + " and " +
                               std::string(outputs[second].option) + " name the same file"};
    return std::nullopt;
}

void reportFailedWritesAsErrors() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

std::string encodeScreenPng(const GraphicsScreen& screen) {
    std::vector<unsigned char> rgb(screen.pixels.size() * rgbChannels);
    for (std::size_t i = 0; i < screen.pixels.size(); ++i) {
        const Rgb colour = vgaPalette[screen.pixels[i] % Colour::count];
        rgb[i * rgbChannels] = colour.red;
        rgb[i * rgbChannels + 1] = colour.green;
        rgb[i * rgbChannels + 2] = colour.blue;
    }
    std::string png;
    stbi_write_png_to_func(appendBytes, &png, screenWidth, screenHeight, rgbChannels, rgb.data(),
                           screenWidth * rgbChannels);
    return png;
}
