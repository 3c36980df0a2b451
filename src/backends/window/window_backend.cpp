// The window back end: the program in an SDL2 window on an X11 or Wayland
// display, in real time.
//
// Limits:
// - Needs an X11 or Wayland display that answers (DISPLAY or WAYLAND_DISPLAY).
//   SDL's offscreen and dummy drivers are never used, so a run without a
//   display is refused instead of drawing into nothing.
// - Starts in desktop full screen (or, with --windowed, in a window of the
//   largest whole multiple of 640x480 that fits the desktop); Alt+Enter
//   toggles between the two and is not a key of the program.
// - The 640x480 picture is scaled by the largest whole number that fits,
//   nearest neighbour, centred on black. A window smaller than 640x480 gets a
//   nearest-neighbour reduction that still keeps 4:3.
// - Pixels go through the window surface, expanded from palette indices and
//   scaled in one loop on the CPU: no GL renderer, which costs far more on a
//   software-rendered display.
// - A present writes into the surface only the pixels that differ from the
//   picture on the display, looking only inside the ink of the two
//   pictures, and sends the display only the rectangle it wrote.
// - Only whole frames are shown; a frame that comes sooner than a display
//   refresh after the last one waits, and the latest waiting frame is shown
//   at the next look once the display can take it. No pass ever waits for a
//   present.
// - Printable characters come from the system's text input, so they follow
//   the user's keyboard layout; only ASCII and Latin-1 characters are typed.
//   Escape, Enter, Tab, Backspace, F1-F12 and the cursor keys come from the key
//   itself, with or without Shift, Ctrl and Alt; with NumLock off the keypad's
//   digits are the cursor keys. Keys repeat as the system repeats them. A
//   Shift press ends a wait for a key but types nothing. F12 saves a
//   screenshot (realtime_backend.h) and says so in the window's title for
//   two seconds; it is not a key of the program.
// - Time, waits and signals as every real-time back end has them
//   (realtime_backend.h); waits wake for input and the display. Between
//   sleeps the display is asked for events at most every millisecond, so a
//   key typed at delay 0 waits at most that long; the last 50 us of a delay
//   are waited out awake, as no sleep is that short.
// - Closing the window ends the run with status 0. The window is destroyed
//   however the run ends.
// - An X11 display that goes away (the server stops, the connection breaks)
//   ends the run with a one-line message and status 1, and the outputs are
//   written (x11_display.h); nothing is asked of the display after that.
//   With libX11 older than 1.7, which cannot hand that ending over, the
//   program ends at once with the same line and no outputs.
#include <SDL.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <netdb.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/realtime/realtime_backend.h"
#include "backends/window/picture_scaler.h"
#include "backends/window/window_backend.h"
#include "backends/window/x11_display.h"

namespace {
constexpr const char* windowTitle = "pointspin";
constexpr int x11TcpBasePort = 6000;
constexpr int tcpConnectTimeoutMs = 1000;
constexpr int fallbackRefreshRate = 60;
constexpr Uint16 relevantModifiers = KMOD_SHIFT | KMOD_CTRL | KMOD_ALT;
constexpr std::chrono::milliseconds wholeMillisecond{1};
// The display is asked for its events at most this often between sleeps:
// asking costs a few system calls, which at delay 0 would take more time
// than the pass itself, and a key waits at most this long for it.
constexpr std::chrono::milliseconds inputLookInterval{1};
// A sleep shorter than this would oversleep by more than it lasts (the
// kernel's timer slack) and cost more than the wait itself: the rest of a
// pass's delay that is this short is waited out awake.
constexpr std::chrono::microseconds shortestSleep{50};
// How long a new window waits at most for the window manager's frame, and
// how often it looks.
constexpr std::chrono::milliseconds frameWaitLimit{250};
constexpr Uint32 frameLookMilliseconds = 5;
// How long the title tells what the screenshot key did.
constexpr std::chrono::seconds noteShowTime{2};

// ---------------------------------------------------------------------------
// Finding a display.

bool connectsToUnixSocket(std::string_view path, bool abstractName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstractName ? 1 : 0;  // abstract names start with a NUL byte
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) return false;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool connected = connect(socketFd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(socketFd);
    return connected;
}

// A display forwarded over TCP (ssh -X): connect without blocking for long
// on a host that does not answer.
bool connectsToTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool connected = false;
    for (const addrinfo* candidate = found; candidate && !connected; candidate = candidate->ai_next) {
        const int socketFd =
            socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, candidate->ai_protocol);
        if (socketFd < 0) continue;
        if (connect(socketFd, candidate->ai_addr, candidate->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            pollfd writable{socketFd, POLLOUT, 0};
            int socketError = 0;
            socklen_t errorLength = sizeof socketError;
            connected = poll(&writable, 1, tcpConnectTimeoutMs) == 1 &&
                        getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &socketError, &errorLength) == 0 &&
                        socketError == 0;
        }
        close(socketFd);
    }
    freeaddrinfo(found);
    return connected;
}

// DISPLAY is [protocol/][host]:number[.screen]. A local display listens on
// /tmp/.X11-unix/X<number> (abstract name first, as Xlib tries it).
bool x11DisplayConnectable(std::string_view display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = display.substr(0, colon);
    std::string_view protocol;
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    const std::string_view numberText = display.substr(colon + 1);
    int number = -1;
    const auto parsed = std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
    if (parsed.ec != std::errc{} || number < 0) return false;
    if (host.empty() || host == "unix" || protocol == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        return connectsToUnixSocket(path, true) || connectsToUnixSocket(path, false);
    }
    return connectsToTcp(std::string(host), x11TcpBasePort + number);
}

// WAYLAND_DISPLAY is a socket name in XDG_RUNTIME_DIR, or an absolute path.
bool waylandDisplayConnectable(std::string_view name) {
    std::string path(name);
    if (!name.starts_with('/')) {
        const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
        if (!runtimeDirectory || !*runtimeDirectory) return false;
        path = std::string(runtimeDirectory) + "/" + path;
    }
    return connectsToUnixSocket(path, false);
}

struct DisplayDriver {
    const char* sdlName;
    const char* environmentVariable;
    bool (*connectable)(std::string_view);
};

// In SDL2's own order of preference: X11 first (XWayland serves it too).
constexpr std::array<DisplayDriver, 2> displayDrivers = {{
    {"x11", "DISPLAY", x11DisplayConnectable},
    {"wayland", "WAYLAND_DISPLAY", waylandDisplayConnectable},
}};

bool driverUsable(const DisplayDriver& driver) {
    const char* value = std::getenv(driver.environmentVariable);
    return value && *value && driver.connectable(value);
}

// Starts SDL's video on the first display that answers; the failure gives
// the SDL error of the last attempt, or says that none answered.
std::optional<Failure> startVideo() {
    // Our own handlers take SIGINT and SIGTERM (SDL's would turn them into a
    // quit event, which reads as a closed window).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window surface is plain memory sent to the display. Left alone, SDL
    // backs it with a GL texture, which on a display without a GPU means
    // software OpenGL and several times the CPU.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    std::string error;
    for (const DisplayDriver& driver : displayDrivers) {
        if (!driverUsable(driver)) continue;
        // Overrides SDL_VIDEODRIVER too: never the offscreen or dummy driver.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.sdlName, SDL_HINT_OVERRIDE);
        if (std::string_view(driver.sdlName) == "x11") letProtocolErrorsPass();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            if (std::string_view(driver.sdlName) == "x11") sayWhyWhenDisplayLost();
            return std::nullopt;
        }
        error = std::string("cannot open the ") + driver.sdlName + " display: " + SDL_GetError();
    }
    if (error.empty()) error = "no X11 or Wayland display to open a window on (DISPLAY, WAYLAND_DISPLAY)";
    return Failure{error + "; run it with --headless"};
}

// ---------------------------------------------------------------------------
// Keys.

// Keys that carry no character: what each one types, with or without Shift,
// Ctrl and Alt. Printable keys are not here: their characters come from text
// input, in the user's layout.
struct KeyTranslation {
    SDL_Keycode key;
    KeyCode code;
};

const std::array<KeyTranslation, 27> keyTable = {{
    {SDLK_ESCAPE, characterKey(AsciiKey::escape)},
    {SDLK_RETURN, characterKey(AsciiKey::enter)},
    {SDLK_KP_ENTER, characterKey(AsciiKey::enter)},
    {SDLK_TAB, characterKey(AsciiKey::tab)},
    {SDLK_BACKSPACE, characterKey(AsciiKey::backspace)},
    {SDLK_F1, extendedKey(ScanCode::f1)},
    {SDLK_F2, extendedKey(ScanCode::f2)},
    {SDLK_F3, extendedKey(ScanCode::f3)},
    {SDLK_F4, extendedKey(ScanCode::f4)},
    {SDLK_F5, extendedKey(ScanCode::f5)},
    {SDLK_F6, extendedKey(ScanCode::f6)},
    {SDLK_F7, extendedKey(ScanCode::f7)},
    {SDLK_F8, extendedKey(ScanCode::f8)},
    {SDLK_F9, extendedKey(ScanCode::f9)},
    {SDLK_F10, extendedKey(ScanCode::f10)},
    {SDLK_F11, extendedKey(ScanCode::f11)},
    {SDLK_F12, extendedKey(ScanCode::f12)},
    {SDLK_HOME, extendedKey(ScanCode::home)},
    {SDLK_UP, extendedKey(ScanCode::up)},
    {SDLK_PAGEUP, extendedKey(ScanCode::pageUp)},
    {SDLK_LEFT, extendedKey(ScanCode::left)},
    {SDLK_RIGHT, extendedKey(ScanCode::right)},
    {SDLK_END, extendedKey(ScanCode::end)},
    {SDLK_DOWN, extendedKey(ScanCode::down)},
    {SDLK_PAGEDOWN, extendedKey(ScanCode::pageDown)},
    {SDLK_INSERT, extendedKey(ScanCode::insert)},
    {SDLK_DELETE, extendedKey(ScanCode::del)},
}};

// With NumLock off the keypad's digits are the cursor keys, as on the PC;
// with it on they type their characters through text input.
SDL_Keycode keypadAsCursorKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_KP_7: return SDLK_HOME;
    case SDLK_KP_8: return SDLK_UP;
    case SDLK_KP_9: return SDLK_PAGEUP;
    case SDLK_KP_4: return SDLK_LEFT;
    case SDLK_KP_6: return SDLK_RIGHT;
    case SDLK_KP_1: return SDLK_END;
    case SDLK_KP_2: return SDLK_DOWN;
    case SDLK_KP_3: return SDLK_PAGEDOWN;
    case SDLK_KP_0: return SDLK_INSERT;
    case SDLK_KP_PERIOD: return SDLK_DELETE;
    default: return key;
    }
}

// The program's code for a key going down, or empty when the key types its
// character through text input or types nothing at all.
KeyCode translateKey(SDL_Keycode key, Uint16 modifiers) {
    if (!(modifiers & KMOD_NUM)) key = keypadAsCursorKey(key);
    for (const KeyTranslation& row : keyTable)
        if (row.key == key) return row.code;
    return {};
}

bool isShiftKey(SDL_Keycode key) {
    return key == SDLK_LSHIFT || key == SDLK_RSHIFT;
}

bool isFullScreenToggle(const SDL_Keysym& keysym) {
    const Uint16 held = keysym.mod & relevantModifiers;
    return (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && (held & KMOD_ALT) && !(held & KMOD_CTRL);
}

constexpr unsigned char asciiEnd = 0x80;

// The characters of a text-input event, one key each. ASCII types itself;
// the rest of Latin-1 its one byte; anything else is dropped. Returns
// whether any character was typed (kept or dropped by a full buffer).
bool typeText(std::string_view utf8, KeyboardBuffer& keyboard) {
    bool typed = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i++]);
        std::size_t continuation = 0;
        while (i + continuation < utf8.size() && isUtf8Continuation(static_cast<unsigned char>(utf8[i + continuation])))
            ++continuation;
        std::optional<unsigned char> byte;
        if (lead < asciiEnd && continuation == 0) {
            byte = lead;
        } else if (continuation == 1) {
            byte = latin1OfUtf8Pair(lead, static_cast<unsigned char>(utf8[i]));
        }
        i += continuation;
        if (!byte) continue;
        typeKey(keyboard, characterKey(static_cast<char>(*byte)));
        typed = true;
    }
    return typed;
}

// ---------------------------------------------------------------------------
// The picture.

// The picture's place on the current surface and the surface's colours;
// the expansion itself is in picture_scaler.
struct SurfaceLayout {
    SDL_Surface* surface = nullptr;
    PictureLayout picture;
    SurfaceColours colours{};
};

void layOut(SurfaceLayout& layout, SDL_Surface* surface) {
    layout.surface = surface;
    layout.picture = layOutPicture(surface->w, surface->h);
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    for (std::size_t index = 0; index < surfaceColourCount; ++index)
        layout.colours[index] =
            index < vgaPalette.size()
                ? SDL_MapRGB(surface->format, vgaPalette[index].red, vgaPalette[index].green, vgaPalette[index].blue)
                : black;
}

// ---------------------------------------------------------------------------
// The back end.

SDL_Rect usableDesktop() {
    SDL_Rect usable{0, 0, screenWidth, screenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) usable = SDL_Rect{0, 0, desktop.w, desktop.h};
    }
    return usable;
}

// The size of the window when it is not full screen: the largest whole
// multiple of the picture that fits the desktop's usable area together with
// the window manager's frame, at least 1x.
SDL_Rect windowedSize(int frameWidth, int frameHeight) {
    const SDL_Rect usable = usableDesktop();
    const int scale =
        std::max(1, std::min((usable.w - frameWidth) / screenWidth, (usable.h - frameHeight) / screenHeight));
    return SDL_Rect{0, 0, screenWidth * scale, screenHeight * scale};
}

// The frame is known only once the window manager has taken the window,
// which takes a moment, and never without a window manager (or on Wayland,
// where the window draws its own): wait for it a little, then shrink the
// window if the frame does not fit beside it.
void fitFramedWindow(SDL_Window* window) {
    const auto giveUp = RealClock::now() + frameWaitLimit;
    int top = 0, left = 0, bottom = 0, right = 0;
    while (true) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return;
        if (top != 0 || left != 0 || bottom != 0 || right != 0) break;
        if (RealClock::now() >= giveUp) return;
        SDL_Delay(frameLookMilliseconds);
    }
    const SDL_Rect size = windowedSize(left + right, top + bottom);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width == size.w && height == size.h) return;
    SDL_SetWindowSize(window, size.w, size.h);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}


class WindowBackend final : public RealtimeBackend {
public:
    WindowBackend(SDL_Window* window, bool fullScreen, std::chrono::nanoseconds refreshInterval,
                  RealtimeSettings settings)
        : RealtimeBackend(std::move(settings)), window_(window), fullScreen_(fullScreen),
          refreshInterval_(refreshInterval) {
        SDL_ShowCursor(fullScreen_ ? SDL_DISABLE : SDL_ENABLE);
        SDL_StartTextInput();
    }

    ~WindowBackend() override {
        // A lost display takes the window with it, and SDL's teardown would
        // talk to it: the process ends soon after, which frees the rest.
        if (displayWasLost()) return;
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

protected:
    void show(const GraphicsScreen& screen) override {
        latest_ = &screen;
        framePending_ = true;
        showIfDue();
        endIfDisplayLost();
    }

    bool takeInput(KeyboardBuffer& keyboard) override {
        bool keyWentDown = false;
        const auto now = RealClock::now();
        if (now - lastInputLook_ >= inputLookInterval) {
            lastInputLook_ = now;
            SDL_Event event;
            while (!displayWasLost() && SDL_PollEvent(&event)) keyWentDown |= handleEvent(event, keyboard);
        }
        showIfDue();
        endIfDisplayLost();
        endNoteIfDue();
        return keyWentDown;
    }

    // Sleeps until `wakeAt`, or sooner when a waiting frame can be shown, or
    // until the next event, which it handles. SDL waits in whole
    // milliseconds; the rest of a millisecond is slept without looking.
    bool sleepUntil(RealClock::time_point wakeAt, KeyboardBuffer& keyboard) override {
        if (framePending_ || needsPicture_) wakeAt = std::min(wakeAt, lastPresent_ + refreshInterval_);
        if (noteUntil_) wakeAt = std::min(wakeAt, *noteUntil_);
        const auto remaining = wakeAt - RealClock::now();
        if (remaining < shortestSleep) return false;
        if (remaining >= wholeMillisecond) {
            const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(remaining);
            SDL_Event event;
            const bool woken = SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds.count()));
            endIfDisplayLost();
            // Waiting has taken whatever input there was.
            lastInputLook_ = RealClock::now();
            return woken && handleEvent(event, keyboard);
        }
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining);
        const timespec pause{0, static_cast<long>(nanoseconds.count())};
        nanosleep(&pause, nullptr);
        return false;
    }

private:
    static void endIfDisplayLost() {
        if (displayWasLost()) throw RunEnded{1, "display", "the display went away"};
    }

    // Returns whether a key went down: one that types a code, or Shift.
    bool handleEvent(const SDL_Event& event, KeyboardBuffer& keyboard) {
        switch (event.type) {
        case SDL_QUIT:
            throw RunEnded{0, "closed"};
        case SDL_WINDOWEVENT:
            handleWindowEvent(event.window);
            return false;
        case SDL_KEYDOWN: {
            const SDL_Keysym& keysym = event.key.keysym;
            if (isFullScreenToggle(keysym)) {
                if (!event.key.repeat) toggleFullScreen();
                return false;
            }
            if (isShiftKey(keysym.sym)) return true;
            const KeyCode code = translateKey(keysym.sym, keysym.mod);
            if (code.empty()) return false;
            if (isScreenshotKey(code)) {
                if (!event.key.repeat) showNote(takeScreenshot());
                return false;
            }
            typeKey(keyboard, code);
            return true;
        }
        case SDL_TEXTINPUT:
            return typeText(event.text.text, keyboard);
        default:
            return false;
        }
    }

    void handleWindowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            throw RunEnded{0, "closed"};
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            layout_.surface = nullptr;
            needsPicture_ = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            needsPicture_ = true;
            break;
        default:
            break;
        }
    }

    void toggleFullScreen() {
        fullScreen_ = !fullScreen_;
        SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!fullScreen_) fitFramedWindow(window_);
        SDL_ShowCursor(fullScreen_ ? SDL_DISABLE : SDL_ENABLE);
        layout_.surface = nullptr;
        needsPicture_ = true;
    }

    // A short note in the title, in place of the program's name for a while.
    void showNote(const std::string& note) {
        SDL_SetWindowTitle(window_, (std::string(windowTitle) + ": " + note).c_str());
        noteUntil_ = RealClock::now() + noteShowTime;
    }

    void endNoteIfDue() {
        if (!noteUntil_ || RealClock::now() < *noteUntil_) return;
        SDL_SetWindowTitle(window_, windowTitle);
        noteUntil_.reset();
    }

    // Puts the latest frame on the display if it is waiting or the window
    // needs its picture again, unless the last present was less than a
    // refresh ago.
    void showIfDue() {
        if (!latest_ || (!framePending_ && !needsPicture_) || displayWasLost()) return;
        const auto now = RealClock::now();
        if (now - lastPresent_ < refreshInterval_) return;
        putOnDisplay(*latest_, now);
    }

    void putOnDisplay(const GraphicsScreen& screen, RealClock::time_point now) {
        // Counted from the attempt, so that a window that cannot take the
        // picture is asked again a refresh later, not at once.
        lastPresent_ = now;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;  // no surface while the window has no area: nothing to show
        const bool newLayout = surface != layout_.surface || surface->w != layout_.picture.surfaceWidth ||
                               surface->h != layout_.picture.surfaceHeight;
        // A full present redraws everything; otherwise only what differs
        // from the picture on the display, which can only be inside the ink
        // of that picture or of this one: outside both, both are black.
        const bool full = newLayout || needsPicture_;
        if (full) {
            layOut(layout_, surface);
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        }
        const PixelRect changing = full ? wholeScreen : unite(inkOnDisplay_, screen.ink);
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        const PictureArea written =
            expandPicture(layout_.picture, layout_.colours, screen.pixels,
                          SurfacePixels{surface->pixels, surface->pitch, surface->format->BytesPerPixel},
                          full ? nullptr : &onDisplay_, changing);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (full) {
            SDL_UpdateWindowSurface(window_);
        } else if (written.width > 0 && written.height > 0) {
            const SDL_Rect rect{written.x, written.y, written.width, written.height};
            SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
        }
        // A partial present has brought the copy of the display up to date
        // as it went.
        if (full) onDisplay_ = screen.pixels;
        inkOnDisplay_ = screen.ink;
        needsPicture_ = false;
        framePending_ = false;
    }

    SDL_Window* window_;
    bool fullScreen_;
    std::chrono::nanoseconds refreshInterval_;
    SurfaceLayout layout_;
    // The framebuffer of the last present: the program draws only between
    // the back end's calls, so during them it still holds that frame.
    const GraphicsScreen* latest_ = nullptr;
    bool framePending_ = false;  // the latest frame may differ from the display
    std::array<ColourIndex, screenWidth * screenHeight> onDisplay_{};
    PixelRect inkOnDisplay_;  // outside it, the picture on the display is black
    bool needsPicture_ = true;
    RealClock::time_point lastPresent_{};
    std::optional<RealClock::time_point> noteUntil_;  // when the title's note ends
    RealClock::time_point lastInputLook_{};
};

std::chrono::nanoseconds refreshIntervalOf(SDL_Window* window) {
    SDL_DisplayMode mode;
    int rate = fallbackRefreshRate;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) rate = mode.refresh_rate;
    return std::chrono::nanoseconds(std::chrono::seconds(1)) / rate;
}
}  // namespace

bool displayAvailable() {
    return std::any_of(displayDrivers.begin(), displayDrivers.end(), driverUsable);
}

Result<std::unique_ptr<Backend>> openWindowBackend(const WindowSettings& settings) {
    if (auto failure = startVideo()) return *failure;
    const SDL_Rect size = windowedSize(0, 0);
    // Created at the windowed size even when full screen, so that Alt+Enter
    // comes back to it.
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (!settings.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window =
        SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
    if (!window) {
        Failure failure{std::string("cannot open a window: ") + SDL_GetError()};
        SDL_Quit();
        return failure;
    }
    watchDisplayLoss(window);
    if (settings.windowed) fitFramedWindow(window);
    return std::make_unique<WindowBackend>(window, !settings.windowed, refreshIntervalOf(window), settings.realtime);
}
