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
constexpr std::size_t copyChunk = 1 << 16;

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

// A new, private, empty file with a random name in `directory`, open for
// reading too (to copy it into the old file when it cannot be renamed over
// it); errno set when none could be made.
std::optional<Temporary> createTemporary(int directory) {
    for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
        std::string name = std::string(temporaryPrefix) + randomTail();
        FileDescriptor file(openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.isOpen()) return Temporary{std::move(file), std::move(name)};
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool directoryRefusesUs(int error) {
    return error == EACCES || error == EPERM;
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

// Copies what the temporary file holds into the old file, from the start.
std::optional<Failure> copyInto(int existing, int temporary, const Target& target) {
    if (ftruncate(existing, 0) != 0 || lseek(temporary, 0, SEEK_SET) != 0) return systemFailure(target, errno);
    std::array<char, copyChunk> chunk{};
    while (true) {
        const ssize_t count = read(temporary, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return systemFailure(target, errno);
        if (count == 0) return std::nullopt;
        if (auto failure = writeAll(existing, std::string_view(chunk.data(), static_cast<std::size_t>(count)), target))
            return failure;
    }
}
}  // namespace

// Where the bytes of an output go, and how it is put in place at the end.
struct OutputStream::Destination {
    Target target;
    int fd = -1;              // written to: `file`, or standard output
    FileDescriptor file;
    // Replacing a file: `file` is a temporary file in `directory`, renamed
    // over `placeName` with `mode` at the end; `existing` is the old file,
    // open for writing, for a directory that refuses the rename.
    FileDescriptor directory;
    std::string temporaryName;
    std::string placeName;
    mode_t mode = 0;
    FileDescriptor existing;
    bool open = true;
};

namespace {
using Destination = OutputStream::Destination;

std::unique_ptr<Destination> inPlace(Target target, FileDescriptor file) {
    auto destination = std::make_unique<Destination>();
    destination->target = std::move(target);
    destination->fd = file.get();
    destination->file = std::move(file);
    return destination;
}

// A replacement through a temporary file beside the target. When the
// directory does not let us make one and the old file is open for writing
// as `existing`, that is written in place instead.
Result<std::unique_ptr<Destination>> replacing(FilePlace place, mode_t mode, FileDescriptor existing,
                                               const Target& target) {
    std::optional<Temporary> temporary = createTemporary(place.directory.get());
    if (!temporary) {
        const int error = errno;
        if (existing.isOpen() && directoryRefusesUs(error)) {
            if (ftruncate(existing.get(), 0) != 0) return systemFailure(target, errno);
            return inPlace(target, std::move(existing));
        }
        return cannotWrite(target, std::string("cannot create a file in its directory: ") + std::strerror(error));
    }
    auto destination = std::make_unique<Destination>();
    destination->target = target;
    destination->fd = temporary->file.get();
    destination->file = std::move(temporary->file);
    destination->directory = std::move(place.directory);
    destination->temporaryName = std::move(temporary->name);
    destination->placeName = std::move(place.name);
    destination->mode = mode;
    destination->existing = std::move(existing);
    return destination;
}

// Decides by what `fd`, just opened at `place`, turns out to be.
Result<std::unique_ptr<Destination>> destinationOfOpened(FilePlace place, FileDescriptor fd, const Target& target) {
    struct stat status {};
    if (fstat(fd.get(), &status) != 0) return systemFailure(target, errno);
    if (S_ISBLK(status.st_mode)) return cannotWrite(target, "it is a block device");
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) return inPlace(target, std::move(fd));
    if (!S_ISREG(status.st_mode)) return cannotWrite(target, "it is not a file, a pipe or a character device");
    if (place.kernelLink) {
        if (ftruncate(fd.get(), 0) != 0) return systemFailure(target, errno);
        return inPlace(target, std::move(fd));
    }
    return replacing(std::move(place), status.st_mode & permissionBits, std::move(fd), target);
}

Result<std::unique_ptr<Destination>> destinationOf(const std::string& path, const Target& target) {
    for (int attempt = 0; attempt < placeTries; ++attempt) {
        Result<FilePlace> found = findFilePlace(path);
        if (const Failure* failure = failureOf(found)) return cannotWrite(target, failure->message);
        FilePlace place = takeValue(std::move(found));
        // The walk followed every link it could; one found here appeared
        // since, and is walked again.
        const int follow = place.kernelLink ? 0 : O_NOFOLLOW;
        FileDescriptor fd(openat(place.directory.get(), place.name.c_str(), inPlaceFlags | follow));
        if (fd.isOpen()) return destinationOfOpened(std::move(place), std::move(fd), target);
        switch (errno) {
        case ELOOP:
            continue;
        case ENOENT:
            if (place.kernelLink) return systemFailure(target, ENOENT);
            return replacing(std::move(place), modeOfNewFile(), FileDescriptor(), target);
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

// Renames the finished temporary file over the target, or copies it into
// the old file where the directory refuses the rename (a sticky directory
// and someone else's file).
std::optional<Failure> putInPlace(Destination& to) {
    const int directory = to.directory.get();
    const int temporary = to.file.get();
    if (fchmod(temporary, to.mode) != 0 || fsync(temporary) != 0) return systemFailure(to.target, errno);
    if (renameat(directory, to.temporaryName.c_str(), directory, to.placeName.c_str()) == 0) {
        to.temporaryName.clear();
        return to.file.close() ? std::nullopt : std::optional<Failure>(systemFailure(to.target, errno));
    }
    const int error = errno;
    if (to.existing.isOpen() && directoryRefusesUs(error)) return copyInto(to.existing.get(), temporary, to.target);
    return systemFailure(to.target, error);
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

Result<OutputStream> OutputStream::open(const std::string& path) {
    if (path == standardStreamName) {
        auto destination = std::make_unique<Destination>();
        destination->target = Target{"standard output"};
        destination->fd = STDOUT_FILENO;
        return OutputStream(std::move(destination));
    }
    Result<std::unique_ptr<Destination>> found = destinationOf(path, Target{shownInMessage(path)});
    if (const Failure* failure = failureOf(found)) return *failure;
    return OutputStream(takeValue(std::move(found)));
}

OutputStream::OutputStream(std::unique_ptr<Destination> destination) : destination_(std::move(destination)) {}
OutputStream::OutputStream(OutputStream&& other) noexcept = default;

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
    if (this != &other) {
        abandon();
        destination_ = std::move(other.destination_);
    }
    return *this;
}

OutputStream::~OutputStream() {
    abandon();
}

const std::string& OutputStream::shownName() const {
    return destination_->target.shownName;
}

std::optional<Failure> OutputStream::write(std::string_view bytes) {
    if (!destination_ || !destination_->open) return Failure{"cannot write " + shownName() + ": it is closed"};
    auto failure = writeAll(destination_->fd, bytes, destination_->target);
    if (failure) abandon();
    return failure;
}

std::optional<Failure> OutputStream::finish() {
    if (!destination_ || !destination_->open) return Failure{"cannot write " + shownName() + ": it is closed"};
    std::optional<Failure> failure;
    if (!destination_->temporaryName.empty()) {
        failure = putInPlace(*destination_);
    } else if (destination_->file.isOpen() && !destination_->file.close()) {
        failure = systemFailure(destination_->target, errno);
    }
    abandon();
    return failure;
}

void OutputStream::abandon() {
    if (!destination_ || !destination_->open) return;
    Destination& to = *destination_;
    to.open = false;
    to.file = FileDescriptor();
    if (!to.temporaryName.empty()) unlinkat(to.directory.get(), to.temporaryName.c_str(), 0);
    to.temporaryName.clear();
    to.existing = FileDescriptor();
    to.directory = FileDescriptor();
}

std::optional<Failure> writeOutputFile(const std::string& path, std::string_view bytes) {
    Result<OutputStream> opened = OutputStream::open(path);
    if (const Failure* failure = failureOf(opened)) return *failure;
    OutputStream stream = takeValue(std::move(opened));
    if (auto failure = stream.write(bytes)) return failure;
    return stream.finish();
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
