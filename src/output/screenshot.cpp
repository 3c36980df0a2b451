#include "output/screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "output/output_file.h"

namespace {
// Enough for a folder's worth of shots in one second; past it, give up
// rather than look forever.
constexpr int mostShotsPerSecond = 100;

Failure systemError(const std::string& what, int error) {
    return Failure{what + ": " + std::strerror(error)};
}

// The folder as the user named it, without the slash added to join names.
std::string cannotSaveIn(const std::string& prefix) {
    const std::string folder = prefix.size() > 1 && prefix.back() == '/' ? prefix.substr(0, prefix.size() - 1) : prefix;
    return "cannot save a screenshot in " + (folder.empty() ? std::string(".") : folder);
}

// Writes the bytes to a new private file in `prefix`'s folder; returns its
// name.
Result<std::string> writeTemporary(const std::string& prefix, const std::string& bytes) {
    std::string temporary = prefix + ".pointspin-shot-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return systemError(cannotSaveIn(prefix), errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const Failure problem = systemError(cannotSaveIn(prefix), errno);
            close(fd);
            unlink(temporary.c_str());
            return problem;
        }
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private; a picture gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (close(fd) != 0) {
        const Failure problem = systemError(cannotSaveIn(prefix), errno);
        unlink(temporary.c_str());
        return problem;
    }
    return temporary;
}
}  // namespace

std::string screenshotName(std::time_t when, int sameSecond) {
    std::tm local{};
    localtime_r(&when, &local);
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), "pointspin-%Y%m%d-%H%M%S", &local);
    std::string name = text.data();
    if (sameSecond > 1) {
        name += '-';
        name += std::to_string(sameSecond);
    }
    name += ".png";
    return name;
}

Result<std::string> saveScreenshot(const GraphicsScreen& screen, const std::string& folder, std::time_t when) {
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // Written whole to a temporary file first, then linked under the first
    // free name: a reader never sees half a picture, and an earlier shot of
    // the same second is never replaced.
    Result<std::string> written = writeTemporary(prefix, encodeScreenPng(screen));
    if (const Failure* failure = failureOf(written)) return *failure;
    const std::string temporary = takeValue(std::move(written));
    for (int n = 1; n <= mostShotsPerSecond; ++n) {
        const std::string path = prefix + screenshotName(when, n);
        if (link(temporary.c_str(), path.c_str()) == 0) {
            unlink(temporary.c_str());
            return path;
        }
        const int error = errno;
        if (error == EEXIST) continue;
        // A file system without hard links: a rename, once the name is
        // known to be free.
        if ((error == EPERM || error == EOPNOTSUPP) && access(path.c_str(), F_OK) != 0 &&
            std::rename(temporary.c_str(), path.c_str()) == 0)
            return path;
        unlink(temporary.c_str());
        return systemError("cannot save " + path, error);
    }
    unlink(temporary.c_str());
    return Failure{"cannot save a screenshot: " + std::to_string(mostShotsPerSecond) + " already this second"};
}
