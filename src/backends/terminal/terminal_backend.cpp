// The terminal back end: the whole program in a text terminal (over SSH, on
// the Linux console, inside tmux or screen).
//
// Limits:
// - Standard input and output must both be a terminal, and TERM must not be
//   dumb. The program runs on the alternate screen with the cursor hidden
//   and autowrap off, with bracketed paste on (a paste is dropped whole) and
//   mouse reporting on (press and release, SGR form; every report is
//   dropped), so that a paste or the mouse wheel never types keys. It runs in
//   raw mode with the signal keys kept: Ctrl+C ends it (status 130), as do
//   SIGTERM (143), SIGHUP (129) and Ctrl+\ (SIGQUIT, 131).
// - Ctrl+Z (or SIGTSTP) gives the terminal back and stops the program; on
//   `fg` (SIGCONT) it takes the terminal again and repaints in full. A
//   program stopped by SIGSTOP, which cannot be caught, takes the terminal
//   again when it continues.
// - Whatever way the run ends the terminal gets back its modes exactly as
//   they were, the main screen, the cursor, autowrap, paste and mouse
//   modes, and default colours: the destructor does it, and for a crash,
//   std::terminate, exit() or any other signal whose default action ends the
//   program (SIGUSR1, SIGALRM, SIGPIPE, ...) a last-resort copy of the saved
//   modes is restored from the signal handler, which then lets the signal
//   end the program as it would have.
// - The picture: see terminal_picture.h and cell_encoder.h for cells,
//   pixel_frames.h for pixels; what is shown and in which colours, see
//   terminal_settings.h. Whether the terminal shows pixels is asked once it
//   is taken over (terminal_answers.h): the intro, which is text, shows at
//   once, and the picture waits for the answer up to answerTimeout, after
//   which it is shown in cells until an answer comes. The picture is fitted
//   to the shape and size of a cell when the terminal reports it
//   (TIOCGWINSZ pixel size, else the answers to CSI 16 t and CSI 14 t), 1:2
//   otherwise; a resize (SIGWINCH) re-fits it. Before the terminal is given
//   back (or stops), a pixel mode's leave sequence deletes its image.
// - Pacing: at most one frame per display interval (60 a second) goes to
//   the terminal, whatever the play speed; the passes keep their own pace.
//   Output never blocks: while the terminal has not taken the last frame,
//   newer frames wait, and only the latest is sent once it can take more, as
//   the changes from what the terminal shows, so nothing is lost. Keys and
//   signals are handled meanwhile; an ending signal ends the run at once,
//   cutting the frame in flight short at the end of a sequence. A terminal
//   far behind when the run ends or stops has the output it has not read
//   yet dropped (tcflush), so that it is given back at once; it then gets
//   CAN and the end of synchronized output before the restore, which may
//   come between frames there.
// - Keys: see key_decoder.h. A lone Escape is known as such once no byte has
//   followed it for escapeTimeout. A terminal sends nothing for Shift alone,
//   so a Shift press cannot end a wait for a key here. F12 saves a screenshot
//   (realtime_backend.h) and shows nothing, so as not to disturb the picture.
// - Time and waits as every real-time back end has them
//   (realtime_backend.h). Waits sleep in ppoll() on the input (and the
//   output while it waits) with the signals it handles unblocked only there,
//   so any signal ends a sleep at once and the program sleeps for as long as
//   there is nothing to do.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
#include "backends/terminal/terminal_answers.h"
#include "backends/terminal/terminal_backend.h"
#include "backends/terminal/terminal_output.h"
#include "backends/terminal/terminal_picture.h"

namespace {
// How long a lone ESC waits for the rest of a sequence: far longer than the
// gap inside one sequence even over a slow link, short enough not to be felt.
constexpr std::chrono::milliseconds escapeTimeout{50};
// How long the rest of a bracketed paste may take to come.
constexpr std::chrono::seconds pasteTimeout{1};
// At most this many frames a second go to the terminal: as many as a display
// shows.
constexpr int framesPerSecond = 60;
constexpr auto frameInterval = std::chrono::nanoseconds{1'000'000'000 / framesPerSecond};
// Giving the terminal back waits this long for it to take what is on its
// way; a terminal still behind then (a slow link: a pty takes more only once
// most of what it holds has been read) has what it has not read yet dropped,
// so that it is given back at once rather than after old frames. Then it is
// waited for up to leaveWriteLimit, as long as one that takes nothing is
// worth waiting for; a signal handler waits the same in looks.
constexpr std::chrono::milliseconds leaveWriteWait{25};
constexpr std::chrono::seconds leaveWriteLimit{1};
constexpr int emergencyWriteLookMilliseconds = 10;
constexpr int emergencyWriteLooks = 100;
constexpr std::size_t readChunk = 4096;
constexpr TerminalSize fallbackSize{80, 24};

// Alternate screen, cursor hidden, autowrap off (the frame encoder writes
// into the last column), bracketed paste, mouse reports in SGR form (so that
// a wheel is not turned into cursor keys); and the way back.
constexpr std::string_view enterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?2004h\x1b[?1000h\x1b[?1006h";
constexpr std::string_view restoreSequence = "\x1b[?1006l\x1b[?1000l\x1b[?2004l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// CAN: ends any escape sequence the terminal is in the middle of.
constexpr std::string_view cancelSequence = "\x18";

// Handled by the back end and, like the ending signals, blocked outside its
// sleeps so that they end a sleep without a race.
constexpr std::array handledSignals = {SIGWINCH, SIGTSTP, SIGCONT};
// The signals whose default action ends the program, besides the ending
// signals of the real-time base (and the real-time signals, added at run
// time): each restores the terminal and then ends the program as it would
// have.
constexpr std::array restoringSignals = {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGTRAP,
                                         SIGSYS,  SIGUSR1, SIGUSR2,   SIGALRM, SIGPIPE, SIGVTALRM,
                                         SIGPROF, SIGIO,   SIGPWR,    SIGSTKFLT, SIGXCPU, SIGXFSZ};

// Set by the handlers, read by the back end between calls.
volatile std::sig_atomic_t resizePending = 0;
volatile std::sig_atomic_t suspendPending = 0;
volatile std::sig_atomic_t continuedPending = 0;

// The last-resort restore: a signal handler can reach nothing else, so what
// it needs lives here while the back end runs.
struct EmergencyRestore {
    termios savedModes{};
    int inputFd = -1;
    int outputFd = -1;
    volatile std::sig_atomic_t armed = 0;
    volatile std::sig_atomic_t synchronizedOpen = 0;
    volatile std::sig_atomic_t modeIndex = -1;  // the row of outputModes in use
    std::terminate_handler previousTerminate = nullptr;
};
EmergencyRestore emergency;

// Only async-signal-safe calls: write(), poll(), tcflush().
void writeInEmergency(std::string_view bytes) {
    for (int looks = 0; !bytes.empty() && looks < emergencyWriteLooks;) {
        const ssize_t written = write(emergency.outputFd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            pollfd output{emergency.outputFd, POLLOUT, 0};
            poll(&output, 1, emergencyWriteLookMilliseconds);
            ++looks;
        } else if (!(written < 0 && errno == EINTR)) {
            return;
        }
    }
}

// CAN ends whatever sequence the terminal was in; synchronized output is
// ended when a frame may be open.
void restoreInEmergency() {
    if (!emergency.armed) return;
    emergency.armed = 0;
    const int savedErrno = errno;
    pollfd output{emergency.outputFd, POLLOUT, 0};
    bool frameMayBeOpen = emergency.synchronizedOpen;
    if (poll(&output, 1, 0) == 0) {
        // Behind: what the terminal has not read yet goes.
        tcflush(emergency.outputFd, TCOFLUSH);
        frameMayBeOpen = true;
    }
    writeInEmergency(cancelSequence);
    if (frameMayBeOpen) writeInEmergency(endSynchronized);
    if (emergency.modeIndex >= 0) writeInEmergency(outputModes[static_cast<std::size_t>(emergency.modeIndex)].leaveSequence);
    writeInEmergency(restoreSequence);
    tcsetattr(emergency.inputFd, TCSANOW, &emergency.savedModes);
    errno = savedErrno;
}

extern "C" void onHandledSignal(int signal) {
    if (signal == SIGWINCH) resizePending = 1;
    if (signal == SIGTSTP) suspendPending = 1;
    if (signal == SIGCONT) continuedPending = 1;
}

extern "C" void onRestoringSignal(int signal) {
    restoreInEmergency();
    // Installed with SA_RESETHAND and SA_NODEFER: raising again gets the
    // default action at once.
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

timespec timespecOf(RealClock::duration length) {
    constexpr long nanosecondsPerSecond = 1'000'000'000;
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(length, RealClock::duration{0})).count();
    return {static_cast<time_t>(nanoseconds / nanosecondsPerSecond), static_cast<long>(nanoseconds % nanosecondsPerSecond)};
}

// A signal's disposition changed for the life of the back end.
struct ChangedHandler {
    int signal;
    struct sigaction previous;
};

class TerminalBackend final : public RealtimeBackend {
public:
    TerminalBackend(RealtimeSettings realtime, TerminalDevice device, TerminalSettings settings)
        : RealtimeBackend(std::move(realtime)), device_(device), settings_(settings),
          mode_(settings.pixels ? settings.pixels : settings.cells) {
        view_.encoding = settings_.cells->cells;
    }
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;
    ~TerminalBackend() override;

    // Takes over the terminal; on failure the destructor gives back what it
    // took.
    std::optional<Failure> start();

protected:
    void show(const GraphicsScreen& screen) override;
    bool takeInput(KeyboardBuffer& keyboard) override;
    bool sleepUntil(RealClock::time_point wakeAt, KeyboardBuffer& keyboard) override;
    bool sleepEndsOnSignal() const override { return true; }

private:
    std::optional<Failure> openOutput();
    void closeOutput();
    void installHandlers();
    void restoreHandlers();
    bool enterScreen();
    void leaveScreen();
    void handleSignals();
    void suspend();
    void readSize();
    void readInput();
    void takeAnswers();
    void useMode(const OutputMode& mode);
    bool pictureWaitsForAnswers() const;
    void sendFrames();
    void writeOutbox();
    void drainWithin(RealClock::duration limit);
    void repaintInFull();

    TerminalDevice device_;
    TerminalSettings settings_;
    const OutputMode* mode_;      // the row in use: cells, or pixels once known
    int writeFd_ = -1;            // the output, non-blocking
    bool ownsWriteFd_ = false;    // opened apart, so the shell's stays blocking
    int savedOutputFlags_ = -1;   // else the output's own flags, to give back
    termios savedModes_{};
    bool modesChanged_ = false;
    bool screenEntered_ = false;
    std::vector<ChangedHandler> changedHandlers_;
    bool handlersInstalled_ = false;
    sigset_t unblockedMask_{};  // the mask outside the back end, used in ppoll()
    bool signalsBlocked_ = false;

    KeyDecoder decoder_;
    DecodedInput decoded_;
    RealClock::time_point lastInputAt_{};

    CellView view_;
    bool shapeFromWindow_ = false;
    PixelSize windowPixels_;      // TIOCGWINSZ's
    TerminalAnswers answers_;
    bool asking_ = false;         // the device attributes have not answered yet
    bool questionsSent_ = false;
    bool sixelSizeAsked_ = false;
    RealClock::time_point askedAt_{};
    ShownScreen shown_;
    // The latest frame presented: the program draws only between the back
    // end's calls, so during them it still holds that frame.
    const GraphicsScreen* latest_ = nullptr;
    bool framePending_ = false;  // the latest frame may differ from what was sent
    TerminalOutbox outbox_;
    RealClock::time_point lastFrameAt_{};
};

std::optional<Failure> TerminalBackend::openOutput() {
    if (const char* name = ttyname(device_.output)) {
        const int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            writeFd_ = fd;
            ownsWriteFd_ = true;
            return std::nullopt;
        }
    }
    // No name to open it by: the output itself, non-blocking until the end.
    savedOutputFlags_ = fcntl(device_.output, F_GETFL);
    if (savedOutputFlags_ < 0 || fcntl(device_.output, F_SETFL, savedOutputFlags_ | O_NONBLOCK) != 0)
        return Failure{std::string("cannot write to the terminal without waiting: ") + std::strerror(errno)};
    writeFd_ = device_.output;
    return std::nullopt;
}

void TerminalBackend::closeOutput() {
    if (ownsWriteFd_) close(writeFd_);
    if (savedOutputFlags_ >= 0) fcntl(device_.output, F_SETFL, savedOutputFlags_);
    writeFd_ = -1;
    ownsWriteFd_ = false;
    savedOutputFlags_ = -1;
}

void TerminalBackend::installHandlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    const auto change = [&](int signal, bool onlyFromDefault) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        // A signal the program was started ignoring stays ignored; one that
        // has a handler of its own keeps it.
        if (previous.sa_handler == SIG_IGN || (onlyFromDefault && previous.sa_handler != SIG_DFL)) return;
        sigaction(signal, &action, nullptr);
        changedHandlers_.push_back({signal, previous});
    };
    // No SA_RESTART: a signal cuts a sleep in ppoll() short.
    action.sa_handler = onHandledSignal;
    for (const int signal : handledSignals) change(signal, false);
    action.sa_handler = onRestoringSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signal : restoringSignals) change(signal, true);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) change(signal, true);
    emergency.previousTerminate = std::set_terminate(onTerminate);
    handlersInstalled_ = true;

    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : endingSignals) sigaddset(&blocked, signal);
    for (const int signal : handledSignals) sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, &unblockedMask_);
    signalsBlocked_ = true;
}

void TerminalBackend::restoreHandlers() {
    // Signals that came meanwhile are taken by the back end's handlers,
    // which only note them, before the previous handlers come back.
    if (signalsBlocked_) sigprocmask(SIG_SETMASK, &unblockedMask_, nullptr);
    signalsBlocked_ = false;
    if (!handlersInstalled_) return;
    for (const ChangedHandler& changed : changedHandlers_) sigaction(changed.signal, &changed.previous, nullptr);
    changedHandlers_.clear();
    std::set_terminate(emergency.previousTerminate);
    handlersInstalled_ = false;
}

std::optional<Failure> TerminalBackend::start() {
    if (!isatty(device_.input) || !isatty(device_.output))
        return Failure{"the terminal needs standard input and output to be a terminal; run it with --headless"};
    if (tcgetattr(device_.input, &savedModes_) != 0)
        return Failure{std::string("cannot read the terminal's modes: ") + std::strerror(errno)};
    if (auto failure = openOutput()) return failure;
    resizePending = 0;
    suspendPending = 0;
    continuedPending = 0;
    emergency.inputFd = device_.input;
    emergency.outputFd = writeFd_;
    emergency.modeIndex = static_cast<std::sig_atomic_t>(mode_ - outputModes.data());
    static const bool exitHookSet = std::atexit(restoreAtExit) == 0;
    (void)exitHookSet;
    installHandlers();
    if (!enterScreen()) return Failure{std::string("cannot take over the terminal: ") + std::strerror(errno)};
    return std::nullopt;
}

// Raw mode, the alternate screen and the input modes, and the questions
// about the terminal; then a full picture. False when the terminal cannot
// be set or written.
bool TerminalBackend::enterScreen() {
    emergency.savedModes = savedModes_;
    termios raw = savedModes_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    // The frame encoder moves down a row with a bare line feed.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    emergency.armed = 1;
    if (tcsetattr(device_.input, TCSANOW, &raw) != 0) {
        emergency.armed = 0;
        return false;
    }
    modesChanged_ = true;
    screenEntered_ = true;
    outbox_.append(enterSequence);
    outbox_.append(mode_->enterSequence);
    readSize();
    if (!questionsSent_ && (settings_.askForPixels || mode_->name == "sixel")) {
        // Which pixels the terminal shows, or (sixel named by --cells) the
        // largest image it takes; the device attributes last, as their
        // answer closes the questions.
        sixelSizeAsked_ = !settings_.askForPixels;
        outbox_.append(sixelSizeAsked_ ? largestSixelQuery : kittyGraphicsQuery);
        outbox_.append(deviceAttributesQuery);
        questionsSent_ = true;
        asking_ = true;
        askedAt_ = RealClock::now();
    }
    repaintInFull();
    return outbox_.writeSome(writeFd_) != WriteOutcome::failed;
}

// Cuts the frame in flight short, gives the screen and modes back.
void TerminalBackend::leaveScreen() {
    if (screenEntered_) {
        outbox_.cutShort();
        outbox_.append(mode_->leaveSequence);
        outbox_.append(restoreSequence);
        drainWithin(leaveWriteWait);
        if (!outbox_.empty()) {
            // Far behind: the terminal has not read what is queued for it
            // yet; dropped, it may stop anywhere, even between frames.
            tcflush(writeFd_, TCOFLUSH);
            outbox_ = TerminalOutbox{};
            outbox_.append(cancelSequence);
            outbox_.append(endSynchronized);
            outbox_.append(mode_->leaveSequence);
            outbox_.append(restoreSequence);
            drainWithin(leaveWriteLimit);
        }
        outbox_ = TerminalOutbox{};
        screenEntered_ = false;
    }
    if (modesChanged_) tcsetattr(device_.input, TCSANOW, &savedModes_);
    modesChanged_ = false;
    emergency.armed = 0;
    emergency.synchronizedOpen = 0;
}

TerminalBackend::~TerminalBackend() {
    leaveScreen();
    restoreHandlers();
    closeOutput();
}

// The size, and the shape of a cell when the terminal gives it; when it
// does not, the terminal is asked and its answer comes with the input.
void TerminalBackend::readSize() {
    winsize window{};
    view_.size = fallbackSize;
    if (ioctl(device_.output, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0)
        view_.size = {window.ws_col, window.ws_row};
    windowPixels_ = {window.ws_xpixel, window.ws_ypixel};
    if (const auto shape = cellShapeOfWindow(view_.size, window.ws_xpixel, window.ws_ypixel)) {
        view_.shape = *shape;
        shapeFromWindow_ = true;
    } else if (!shapeFromWindow_) {
        outbox_.append(cellSizeQuery);
        if (mode_->cells == nullptr || settings_.askForPixels) outbox_.append(windowPixelsQuery);
    }
    view_.cellPixels = cellPixelsOf(view_.size, windowPixels_, answers_);
}

void TerminalBackend::repaintInFull() {
    shown_ = ShownScreen{};
    framePending_ = latest_ != nullptr;
}

void TerminalBackend::handleSignals() {
    if (suspendPending) {
        suspendPending = 0;
        suspend();
    }
    if (continuedPending) {
        // Stopped by SIGSTOP and continued: whatever ran meanwhile may have
        // changed the modes and the screen, so both are set again.
        continuedPending = 0;
        outbox_.cutShort();
        outbox_.append(mode_->cutSequence);
        if (!enterScreen()) throw RunEnded{signalExitBase + SIGHUP, "hangup"};
    }
    if (resizePending) {
        resizePending = 0;
        // The frame in flight was for the old size, and the terminal may
        // have reflowed or cleared what it showed.
        outbox_.cutShort();
        outbox_.append(mode_->cutSequence);
        readSize();
        repaintInFull();
    }
}

// Gives the terminal back and stops the program as Ctrl+Z stops any other;
// on `fg` takes it again with the modes the shell has then.
void TerminalBackend::suspend() {
    leaveScreen();
    struct sigaction stopping {}, ours {};
    stopping.sa_handler = SIG_DFL;
    sigemptyset(&stopping.sa_mask);
    sigaction(SIGTSTP, &stopping, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    std::raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stopped here until SIGCONT
    sigprocmask(SIG_BLOCK, &only, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // The SIGCONT that woke the program is answered here, not again later.
    sigemptyset(&only);
    sigaddset(&only, SIGCONT);
    const timespec now{0, 0};
    while (sigtimedwait(&only, nullptr, &now) == SIGCONT) {
    }
    continuedPending = 0;
    tcgetattr(device_.input, &savedModes_);
    if (!enterScreen()) throw RunEnded{signalExitBase + SIGHUP, "hangup"};
}

void TerminalBackend::writeOutbox() {
    const WriteOutcome outcome = outbox_.writeSome(writeFd_);
    emergency.synchronizedOpen = outbox_.synchronizedOutputOpen();
    if (outcome == WriteOutcome::failed) throw RunEnded{signalExitBase + SIGHUP, "hangup"};
}

// Writes what is on its way, waiting for the terminal up to `limit`.
void TerminalBackend::drainWithin(RealClock::duration limit) {
    const auto deadline = RealClock::now() + limit;
    while (outbox_.writeSome(writeFd_) == WriteOutcome::blocked) {
        emergency.synchronizedOpen = outbox_.synchronizedOutputOpen();
        const auto remaining = deadline - RealClock::now();
        if (remaining <= RealClock::duration::zero()) return;
        pollfd output{writeFd_, POLLOUT, 0};
        const timespec timeout = timespecOf(remaining);
        ppoll(&output, 1, &timeout, nullptr);
    }
    emergency.synchronizedOpen = outbox_.synchronizedOutputOpen();
}

// The output onward: what is on its way first; then, once it has gone and a
// display interval has passed since the last frame, the latest frame.
void TerminalBackend::sendFrames() {
    if (!outbox_.empty()) writeOutbox();
    if (!outbox_.empty() || !framePending_ || !latest_) return;
    // The picture waits for the terminal to say how it can show it; text
    // looks the same every way.
    if (pictureWaitsForAnswers()) return;
    const auto now = RealClock::now();
    if (now - lastFrameAt_ < frameInterval) return;
    framePending_ = false;
    lastFrameAt_ = now;
    outbox_.append(mode_->encodeFrame(*latest_, view_, settings_.depth, shown_));
    writeOutbox();
}

void TerminalBackend::show(const GraphicsScreen& screen) {
    latest_ = &screen;
    framePending_ = true;
    sendFrames();
}

// Reads whatever input is there without waiting; keys and replies are kept
// apart in decoded_.
void TerminalBackend::readInput() {
    while (true) {
        pollfd input{device_.input, POLLIN, 0};
        const timespec noWait{0, 0};
        // Signals that came meanwhile are taken here.
        const int ready = ppoll(&input, 1, &noWait, &unblockedMask_);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (!(input.revents & POLLIN)) throw RunEnded{signalExitBase + SIGHUP, "hangup"};
        std::array<char, readChunk> bytes{};
        const ssize_t count = read(device_.input, bytes.data(), bytes.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) throw RunEnded{signalExitBase + SIGHUP, "hangup"};
        decodeInput(decoder_, std::string_view(bytes.data(), static_cast<std::size_t>(count)), decoded_);
        lastInputAt_ = RealClock::now();
    }
    const auto patience = insidePaste(decoder_) ? RealClock::duration{pasteTimeout} : RealClock::duration{escapeTimeout};
    if (hasPendingInput(decoder_) && RealClock::now() - lastInputAt_ >= patience) flushPendingKeys(decoder_, decoded_);
}

void TerminalBackend::takeAnswers() {
    for (const TerminalReply& reply : decoded_.replies) {
        const auto shape = cellShapeOfReply(reply);
        if (shape && !shapeFromWindow_ && *shape != view_.shape) {
            view_.shape = *shape;
            framePending_ = latest_ != nullptr;
        }
        if (!takeAnswer(reply, answers_)) continue;
        const PixelSize cell = cellPixelsOf(view_.size, windowPixels_, answers_);
        if (cell != view_.cellPixels || answers_.largestSixel != view_.largestImage) {
            view_.cellPixels = cell;
            view_.largestImage = answers_.largestSixel;
            framePending_ = latest_ != nullptr;
        }
        if (!asking_ || !answers_.attributesCame) continue;
        const PixelProtocol protocol = pixelProtocolOf(answers_);
        if (protocol == PixelProtocol::sixel && !sixelSizeAsked_) {
            // One more round for a sixel terminal: the largest image it
            // takes (others may complain of the question).
            sixelSizeAsked_ = true;
            answers_.attributesCame = false;
            outbox_.append(largestSixelQuery);
            outbox_.append(deviceAttributesQuery);
            askedAt_ = RealClock::now();
            continue;
        }
        asking_ = false;
        // A late answer still counts: the picture changes over.
        if (protocol != PixelProtocol::none && settings_.askForPixels)
            useMode(outputModeNamed(protocol == PixelProtocol::kitty ? "kitty" : "sixel"));
    }
}

void TerminalBackend::useMode(const OutputMode& mode) {
    mode_ = &mode;
    emergency.modeIndex = static_cast<std::sig_atomic_t>(mode_ - outputModes.data());
    outbox_.append(mode_->enterSequence);
    framePending_ = latest_ != nullptr;
}

bool TerminalBackend::pictureWaitsForAnswers() const {
    return latest_ && latest_->graphicsDrawn && asking_ && RealClock::now() - askedAt_ < answerTimeout;
}

bool TerminalBackend::takeInput(KeyboardBuffer& keyboard) {
    handleSignals();
    decoded_.keys.clear();
    decoded_.replies.clear();
    readInput();
    takeAnswers();
    bool typed = false;
    for (const KeyCode& key : decoded_.keys) typed = typeOrTakeScreenshot(keyboard, key) || typed;
    handleSignals();
    sendFrames();
    return typed;
}

// Sleeps in ppoll() until `wakeAt`, the time a pending ESC or paste runs
// out, the next frame's turn, or until the terminal takes more output, which
// it then gets; input and signals wake it and are handled by takeInput.
bool TerminalBackend::sleepUntil(RealClock::time_point wakeAt, KeyboardBuffer&) {
    if (hasPendingInput(decoder_))
        wakeAt = std::min(wakeAt, lastInputAt_ + (insidePaste(decoder_) ? RealClock::duration{pasteTimeout}
                                                                         : RealClock::duration{escapeTimeout}));
    if (framePending_ && pictureWaitsForAnswers())
        wakeAt = std::min(wakeAt, askedAt_ + std::chrono::duration_cast<RealClock::duration>(answerTimeout));
    else if (framePending_ && outbox_.empty())
        wakeAt = std::min(wakeAt, lastFrameAt_ + std::chrono::duration_cast<RealClock::duration>(frameInterval));
    std::array<pollfd, 2> watched = {{{device_.input, POLLIN, 0}, {writeFd_, POLLOUT, 0}}};
    const nfds_t count = outbox_.empty() ? 1 : 2;
    const timespec timeout = timespecOf(wakeAt - RealClock::now());
    const int ready = ppoll(watched.data(), count, &timeout, &unblockedMask_);
    if (ready > 0 && count == 2 && watched[1].revents != 0) sendFrames();
    return false;
}
}  // namespace

bool terminalAvailable() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

Result<std::unique_ptr<Backend>> openTerminalBackendOn(RealtimeSettings realtime, TerminalDevice device,
                                                       TerminalSettings settings) {
    auto backend = std::make_unique<TerminalBackend>(std::move(realtime), device, settings);
    // On failure the destructor gives back what start took.
    if (auto failure = backend->start()) return *failure;
    return std::unique_ptr<Backend>(std::move(backend));
}

Result<std::unique_ptr<Backend>> openTerminalBackend(RealtimeSettings realtime, std::optional<std::string> modeName) {
    Result<TerminalSettings> settings = chooseTerminalSettings(readTerminalEnvironment(), modeName);
    if (const Failure* failure = failureOf(settings)) return *failure;
    return openTerminalBackendOn(std::move(realtime), {STDIN_FILENO, STDOUT_FILENO}, takeValue(std::move(settings)));
}
