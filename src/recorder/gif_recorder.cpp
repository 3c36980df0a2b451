#include "recorder/gif_recorder.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <utility>

namespace {
constexpr std::int64_t nanosecondsPerHundredth = 10'000'000;

std::int64_t hundredthsOf(std::chrono::nanoseconds time) {
    return (time.count() + nanosecondsPerHundredth / 2) / nanosecondsPerHundredth;
}
}  // namespace

GifRecorder::GifRecorder(Backend& inner, OutputStream file, RecordingPace pace)
    : BackendWrapper(inner), pace_(pace), file_(std::move(file)) {
    // The encoder takes no signals, so that the ones that end a run reach
    // the program's thread and wake its sleeps, and a reader that goes away
    // from a pipe is a failed write rather than the end of the program. A
    // thread starts with the signal mask of the one that makes it.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGPIPE}) sigaddset(&blocked, signal);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    encoder_ = std::thread([this] { encodeAll(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

GifRecorder::~GifRecorder() {
    stopEncoder(false);
}

void GifRecorder::present(const GraphicsScreen& screen) {
    const std::int64_t now = hundredthsOf(inner_.playTime());
    inner_.present(screen);
    if (onShow_ && *onShow_ == screen.pixels) return;
    if (onShow_ && now - onShowSince_ >= shortestFrameDelay) {
        if (auto next = spareOrNothing(pace_ == RecordingPace::keepEveryFrame)) {
            hand(Frame{std::move(onShow_), static_cast<int>(std::min<std::int64_t>(now - onShowSince_, INT32_MAX))});
            onShow_ = std::move(next);
            onShowSince_ = now;
        }
    }
    // Otherwise the new frame takes the place of the one on show, and its
    // time.
    if (!onShow_) {
        onShow_ = spareOrNothing(true);
        onShowSince_ = now;
    }
    *onShow_ = screen.pixels;
}

std::optional<Failure> GifRecorder::finish() {
    const std::int64_t now = hundredthsOf(inner_.playTime());
    if (onShow_) {
        const std::int64_t shown = std::max<std::int64_t>(now - onShowSince_, shortestFrameDelay);
        hand(Frame{std::move(onShow_), static_cast<int>(std::min<std::int64_t>(shown, INT32_MAX))});
    }
    stopEncoder(true);
    return failure_;
}

// A picture to copy a frame into: a spare one, a new one while fewer than
// the queue's length (and the two being shown) exist, or, when `wait`, the
// first one the encoder gives back.
std::unique_ptr<Picture> GifRecorder::spareOrNothing(bool wait) {
    std::unique_lock lock(mutex_);
    constexpr std::size_t beingShown = 2;  // on the program's side and the encoder's
    while (true) {
        if (!spare_.empty()) {
            auto picture = std::move(spare_.back());
            spare_.pop_back();
            return picture;
        }
        if (pictures_ < queueLength + beingShown) {
            ++pictures_;
            return std::make_unique<Picture>();
        }
        if (!wait) return nullptr;
        changed_.wait(lock);
    }
}

void GifRecorder::hand(Frame frame) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(frame));
    }
    changed_.notify_all();
}

void GifRecorder::stopEncoder(bool complete) {
    if (!encoder_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        complete_ = complete;
    }
    changed_.notify_all();
    encoder_.join();
}

void GifRecorder::encodeAll() {
    while (true) {
        Frame frame;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) break;
            frame = std::move(queue_.front());
            queue_.pop_front();
        }
        encode(frame);
        {
            std::lock_guard lock(mutex_);
            if (frame.picture) spare_.push_back(std::move(frame.picture));
        }
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    if (!complete_ || failure_) return;  // the file is dropped with the stream
    if (!started_) failure_ = file_.write(encodeGifStart());
    if (!failure_) failure_ = file_.write(gifTrailer);
    if (!failure_) failure_ = file_.finish();
}

// Writes one frame, in pieces when it is longer than a GIF can hold one;
// after a failed write, nothing more. The frame's picture becomes the one
// written, and the one before goes back to the spares.
void GifRecorder::encode(Frame& frame) {
    if (failure_) return;
    if (!started_) {
        started_ = true;
        if ((failure_ = file_.write(encodeGifStart()))) return;
    }
    const Picture* previous = written_.get();
    for (int left = frame.delay; left > 0 && !failure_;) {
        // No piece shorter than the shortest delay, the last one included.
        int piece = std::min(left, longestFrameDelay);
        if (left > piece && left - piece < shortestFrameDelay) piece -= shortestFrameDelay;
        std::optional<FrameForm> only;
        if (previous) {
            if (framesSinceFormCheck_ < formCheckInterval)
                only = smallerForm_;
            else
                framesSinceFormCheck_ = 0;
            ++framesSinceFormCheck_;
        }
        const EncodedFrame encoded = encodeGifFrame(previous, *frame.picture, piece, only);
        if (previous && !only) smallerForm_ = encoded.form;
        failure_ = file_.write(encoded.bytes);
        previous = frame.picture.get();
        left -= piece;
    }
    std::swap(written_, frame.picture);
}
