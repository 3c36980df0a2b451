// The terminal back end (not written yet).
#include "platform/backends.h"

bool terminalAvailable() {
    return false;
}

std::unique_ptr<Backend> openTerminalBackend(std::string& error) {
    error = "the terminal back end is not available yet; run it with --headless";
    return nullptr;
}
