#include "output/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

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

Failure systemError(const std::string& what) {
    return Failure{what + ": " + std::strerror(errno)};
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Writes all bytes to an open descriptor; false with errno set on failure.
bool writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

OutputStream::OutputStream(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}

OutputStream::OutputStream(OutputStream&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), fd_(std::exchange(other.fd_, -1)) {}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
    if (this != &other) {
        abandon();
        path_ = std::move(other.path_);
        temporary_ = std::move(other.temporary_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

OutputStream::~OutputStream() {
    abandon();
}

Result<OutputStream> OutputStream::open(const std::string& path) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) return Failure{"cannot write " + path + ": it is a directory"};
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return systemError("cannot write " + path);
        return OutputStream(path, "", fd);
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return systemError("cannot create a file beside " + path);
    return OutputStream(path, std::move(temporary), fd);
}

std::optional<Failure> OutputStream::write(std::string_view bytes) {
    if (fd_ < 0) return Failure{"cannot write " + path_ + ": it is closed"};
    if (writeAll(fd_, bytes)) return std::nullopt;
    const Failure problem = systemError("cannot write " + path_);
    abandon();
    return problem;
}

std::optional<Failure> OutputStream::finish() {
    if (fd_ < 0) return Failure{"cannot write " + path_ + ": it is closed"};
    if (temporary_.empty()) {
        const int status = close(std::exchange(fd_, -1));
        if (status != 0) return systemError("cannot write " + path_);
        return std::nullopt;
    }
    // mkstemp makes the file private; an output file gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    if (close(std::exchange(fd_, -1)) != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const Failure problem = systemError("cannot write " + path_);
        unlink(temporary_.c_str());
        temporary_.clear();
        return problem;
    }
    temporary_.clear();
    return std::nullopt;
}

void OutputStream::abandon() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

std::optional<Failure> writeFileAtomically(const std::string& path, std::string_view bytes) {
    Result<OutputStream> opened = OutputStream::open(path);
    if (const Failure* failure = failureOf(opened)) return *failure;
    OutputStream stream = takeValue(std::move(opened));
    if (auto failure = stream.write(bytes)) return failure;
    return stream.finish();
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
