// The F12 screenshot of the real-time back ends, apart from the rest of the
// base because it writes a file: the web build, whose page writes none,
// leaves it out (its back end never calls it).
#include <ctime>

#include "backends/realtime/realtime_backend.h"
#include "output/screenshot.h"

bool RealtimeBackend::typeOrTakeScreenshot(KeyboardBuffer& keyboard, const KeyCode& key) {
    if (!isScreenshotKey(key)) {
        typeKey(keyboard, key);
        return true;
    }
    takeScreenshot();
    return false;
}

std::string RealtimeBackend::takeScreenshot() {
    if (!onShow_) return "nothing on show to save";
    const Result<std::string> saved = saveScreenshot(*onShow_, settings_.shotsFolder, std::time(nullptr));
    if (const Failure* failure = failureOf(saved)) return failure->message;
    return "saved " + std::get<std::string>(saved);
}
