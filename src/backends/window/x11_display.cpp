#include "backends/window/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {
// Set from inside an Xlib call, read by the back end after it: one thread.
bool lost = false;
Display* watched = nullptr;

extern "C" void keepRunningWithoutDisplay(Display*, void*) {
    lost = true;
}

// Xlib calls this first for any connection that breaks, then the
// connection's exit handler: ours for the watched one, which returns;
// Xlib's own for any other (SDL keeps a second connection for itself, and
// the window's is not watched before the window exists), which ends the
// process, so the reason is given here.
extern "C" int onDisplayLost(Display* display) {
    lost = true;
    if (display != nullptr && display == watched) return 0;
    constexpr char message[] = "pointspin: the display went away\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

// SDL loads Xlib at run time; the program does not link it.
template <typename Function>
Function* xlibFunction(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}
}  // namespace

void sayWhyWhenDisplayLost() {
    if (auto* setHandler = xlibFunction<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler")) setHandler(onDisplayLost);
}

void watchDisplayLoss(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    auto* setExitHandler = xlibFunction<decltype(XSetIOErrorExitHandler)>("XSetIOErrorExitHandler");
    if (!setExitHandler) return;
    setExitHandler(info.info.x11.display, keepRunningWithoutDisplay, nullptr);
    watched = info.info.x11.display;
}

bool displayWasLost() {
    return lost;
}
