// The window back end of a build made without SDL2: never available.
#include "platform/backends.h"

bool displayAvailable() {
    return false;
}

std::unique_ptr<Backend> openWindowBackend(const WindowOptions&, std::string& error) {
    error = "this build has no window; run it with --terminal or --headless";
    return nullptr;
}
