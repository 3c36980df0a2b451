// The terminal back end: the whole program in a text terminal (over SSH, on
// the Linux console, inside tmux or screen).
//
// Limits:
// - Standard input and output must both be a terminal. The program runs on
//   the alternate screen with the cursor hidden and autowrap off, in raw mode
//   with the signal keys kept: Ctrl+C ends it (status 130), as do SIGTERM
//   (143), SIGHUP (129) and Ctrl+\ (SIGQUIT, 131). Ctrl+Z is switched off
//   while it runs (it arrives as an ordinary, unused key) because a stopped
//   program would leave the shell in raw mode on the alternate screen.
// - Whatever way the run ends the terminal gets back its modes exactly as
//   they were, the main screen, the cursor, autowrap and default colours: the
//   destructor does it, and for a crash or std::terminate a last-resort copy
//   of the saved modes is restored from the fatal-signal handler.
// - The picture: see terminal_picture.h (braille graphics, text as real
//   characters, 16 colours or 24-bit when COLORTERM says truecolor/24bit).
//   A resize (SIGWINCH) re-fits it at the next frame.
// - Keys: see key_decoder.h. A lone Escape is known as such once no byte has
//   followed it for escapeTimeout. A terminal sends nothing for Shift alone,
//   so a Shift press cannot end a wait for a key here. F12 saves a screenshot
//   (realtime_backend.h) and shows nothing, so as not to disturb the picture.
// - Time, waits and signals as every real-time back end has them
//   (realtime_backend.h); waits sleep in ppoll() on standard input.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/realtime/realtime_backend.h"
#include "backends/terminal/key_decoder.h"
#include "backends/terminal/terminal_backend.h"
#include "backends/terminal/terminal_picture.h"

namespace {
constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;

// How long a lone ESC waits for the rest of a sequence: far longer than the
// gap inside one sequence even over a slow link, short enough not to be felt.
constexpr std::chrono::milliseconds escapeTimeout{50};
// How long a write waits at most for a terminal that takes no more output
// before it looks at signals again.
constexpr std::chrono::milliseconds writeLookInterval{100};
constexpr std::size_t readChunk = 256;
constexpr TerminalSize fallbackSize{80, 24};

// Alternate screen, cursor hidden, autowrap off (the frame encoder writes
// into the last column); and the way back, synchronized output ended first.
constexpr std::string_view enterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr char restoreSequence[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr std::array fatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Set by the handler, read by the back end between calls.
volatile std::sig_atomic_t resizePending = 0;

// The last-resort restore of a crash: a signal handler can reach nothing
// else, so the saved modes live here while the back end runs.
struct EmergencyRestore {
    termios savedModes{};
    volatile std::sig_atomic_t armed = 0;
    std::terminate_handler previousTerminate = nullptr;
};
EmergencyRestore emergency;

void restoreInEmergency() {
    if (!emergency.armed) return;
    emergency.armed = 0;
    // Only async-signal-safe calls: write() and tcsetattr().
    [[maybe_unused]] const ssize_t written = write(outputFd, restoreSequence, sizeof restoreSequence - 1);
    tcsetattr(inputFd, TCSANOW, &emergency.savedModes);
}

extern "C" void onResize(int) {
    resizePending = 1;
}

extern "C" void onFatalSignal(int signal) {
    restoreInEmergency();
    // Installed with SA_RESETHAND: raising again gets the default action.
    std::raise(signal);
}

[[noreturn]] void onTerminate() {
    restoreInEmergency();
    if (emergency.previousTerminate) emergency.previousTerminate();
    std::abort();
}

void restoreAtExit() {
    restoreInEmergency();
}

class TerminalBackend final : public RealtimeBackend {
public:
    explicit TerminalBackend(RealtimeSettings settings) : RealtimeBackend(std::move(settings)) {}
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;
    ~TerminalBackend() override;

    // Takes over the terminal; on failure gives back what it took.
    std::optional<Failure> start();

protected:
    void show(const GraphicsScreen& screen) override;
    bool takeInput(KeyboardBuffer& keyboard) override;
    bool sleepUntil(RealClock::time_point wakeAt, KeyboardBuffer& keyboard) override;

private:
    void installHandlers();
    void restoreHandlers();
    void restoreTerminal();
    void send(const GraphicsScreen& screen);
    bool writeAll(std::string_view bytes);
    static TerminalSize currentSize();

    termios savedModes_{};
    bool modesChanged_ = false;
    bool screenEntered_ = false;
    bool handlersInstalled_ = false;
    std::array<struct sigaction, fatalSignals.size()> previousFatal_{};
    struct sigaction previousResize_ {};

    KeyDecoder decoder_;
    RealClock::time_point lastInputAt_{};
    std::vector<KeyCode> decoded_;

    ColourDepth depth_ = ColourDepth::ansi16;
    TerminalSize size_;
    ShownCells cellsShown_;
    // The last frame shown, to skip frames that did not change and to show
    // it again after a resize.
    std::unique_ptr<GraphicsScreen> lastFrame_;
};

TerminalSize TerminalBackend::currentSize() {
    winsize size{};
    if (ioctl(outputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return fallbackSize;
    return {size.ws_col, size.ws_row};
}

void TerminalBackend::installHandlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a resize cuts a sleep in ppoll() short.
    action.sa_handler = onResize;
    sigaction(SIGWINCH, &action, &previousResize_);
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) sigaction(fatalSignals[i], &action, &previousFatal_[i]);
    emergency.previousTerminate = std::set_terminate(onTerminate);
    handlersInstalled_ = true;
}

void TerminalBackend::restoreHandlers() {
    if (!handlersInstalled_) return;
    sigaction(SIGWINCH, &previousResize_, nullptr);
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) sigaction(fatalSignals[i], &previousFatal_[i], nullptr);
    std::set_terminate(emergency.previousTerminate);
    handlersInstalled_ = false;
}

std::optional<Failure> TerminalBackend::start() {
    if (!isatty(inputFd) || !isatty(outputFd))
        return Failure{"the terminal needs standard input and output to be a terminal; run it with --headless"};
    if (tcgetattr(inputFd, &savedModes_) != 0)
        return Failure{std::string("cannot read the terminal's modes: ") + std::strerror(errno)};
    resizePending = 0;
    emergency.savedModes = savedModes_;
    static const bool exitHookSet = std::atexit(restoreAtExit) == 0;
    (void)exitHookSet;
    installHandlers();

    termios raw = savedModes_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    emergency.armed = 1;
    if (tcsetattr(inputFd, TCSANOW, &raw) != 0) {
        emergency.armed = 0;
        return Failure{std::string("cannot put the terminal in raw mode: ") + std::strerror(errno)};
    }
    modesChanged_ = true;
    screenEntered_ = true;
    if (!writeAll(enterSequence)) return Failure{"cannot write to the terminal"};

    const char* colourTerm = std::getenv("COLORTERM");
    const std::string_view colours = colourTerm ? colourTerm : "";
    depth_ = colours == "truecolor" || colours == "24bit" ? ColourDepth::trueColour : ColourDepth::ansi16;
    size_ = currentSize();
    return std::nullopt;
}

void TerminalBackend::restoreTerminal() {
    if (screenEntered_) writeAll(std::string_view(restoreSequence, sizeof restoreSequence - 1));
    if (modesChanged_) tcsetattr(inputFd, TCSANOW, &savedModes_);
    screenEntered_ = false;
    modesChanged_ = false;
    emergency.armed = 0;
}

TerminalBackend::~TerminalBackend() {
    restoreTerminal();
    restoreHandlers();
}

bool TerminalBackend::writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(outputFd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            pollfd output{outputFd, POLLOUT, 0};
            poll(&output, 1, static_cast<int>(writeLookInterval.count()));
        } else if (written < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

void TerminalBackend::show(const GraphicsScreen& screen) {
    const bool same = lastFrame_ && lastFrame_->graphicsDrawn == screen.graphicsDrawn &&
                      lastFrame_->pixels == screen.pixels && lastFrame_->textCells == screen.textCells;
    if (same) return;
    if (!lastFrame_) lastFrame_ = std::make_unique<GraphicsScreen>();
    lastFrame_->pixels = screen.pixels;
    lastFrame_->textCells = screen.textCells;
    lastFrame_->graphicsDrawn = screen.graphicsDrawn;
    send(*lastFrame_);
}

void TerminalBackend::send(const GraphicsScreen& screen) {
    const std::string bytes = encodeFrame(screen, size_, depth_, cellsShown_);
    if (!writeAll(bytes)) throw RunEnded{signalExitBase + SIGHUP, "hangup"};
}

// Reads whatever input is there without waiting and types the keys it
// gives; returns whether any key came. A resize re-fits the picture here.
bool TerminalBackend::takeInput(KeyboardBuffer& keyboard) {
    if (resizePending) {
        resizePending = 0;
        size_ = currentSize();
        // The terminal may have reflowed or cleared what it showed.
        cellsShown_ = ShownCells{};
        if (lastFrame_) send(*lastFrame_);
    }
    decoded_.clear();
    while (true) {
        pollfd input{inputFd, POLLIN, 0};
        const int ready = poll(&input, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (!(input.revents & POLLIN)) throw RunEnded{signalExitBase + SIGHUP, "hangup"};
        std::array<char, readChunk> bytes{};
        const ssize_t count = read(inputFd, bytes.data(), bytes.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) throw RunEnded{signalExitBase + SIGHUP, "hangup"};
        decodeKeys(decoder_, std::string_view(bytes.data(), static_cast<std::size_t>(count)), decoded_);
        lastInputAt_ = RealClock::now();
    }
    if (hasPendingInput(decoder_) && RealClock::now() - lastInputAt_ >= escapeTimeout)
        flushPendingKeys(decoder_, decoded_);
    bool typed = false;
    for (const KeyCode& key : decoded_) typed = typeOrTakeScreenshot(keyboard, key) || typed;
    return typed;
}

// Sleeps in ppoll() on the input until `wakeAt`, or until the time a
// pending lone ESC becomes the Escape key; input and signals wake it.
bool TerminalBackend::sleepUntil(RealClock::time_point wakeAt, KeyboardBuffer&) {
    if (hasPendingInput(decoder_)) wakeAt = std::min(wakeAt, lastInputAt_ + escapeTimeout);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(wakeAt - RealClock::now(), RealClock::duration{0}));
    constexpr long nanosecondsPerSecond = 1'000'000'000;
    const timespec timeout{static_cast<time_t>(nanoseconds.count() / nanosecondsPerSecond),
                           static_cast<long>(nanoseconds.count() % nanosecondsPerSecond)};
    pollfd input{inputFd, POLLIN, 0};
    ppoll(&input, 1, &timeout, nullptr);
    return false;
}
}  // namespace

bool terminalAvailable() {
    return isatty(inputFd) && isatty(outputFd);
}

Result<std::unique_ptr<Backend>> openTerminalBackend(RealtimeSettings settings) {
    auto backend = std::make_unique<TerminalBackend>(std::move(settings));
    // On failure the destructor gives back what start took.
    if (auto failure = backend->start()) return *failure;
    return std::unique_ptr<Backend>(std::move(backend));
}
