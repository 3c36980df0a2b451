// The recorder: every frame the program shows, as an animated GIF.
//
// It wraps whatever back end runs and watches its present step. Each frame
// lasts from its present to the next on the back end's play time: real time
// in a window or a terminal, virtual time in a headless run (so a headless
// recording plays at the speed a window shows). Frames shown for less than
// shortestFrameDelay are merged into the next one, which takes over their
// time; a frame equal to the one before only makes it last longer, so a
// pause holds its frame. The last frame lasts at least shortestFrameDelay.
// Frame delays are rounded on the running total, so they add up to the
// recording's length.
//
// Encoding and writing happen on a thread of the recorder's own, off the
// program's path: a present costs a comparison and a copy of the
// framebuffer. Consecutive frames are alike, so the encoder tries both
// forms of a frame (gif_encoder.h) only every formCheckInterval frames and
// gives the frames between the form that was smaller: about half the work
// of trying both every time, for files some 0.6 % larger. The file is written to a temporary file beside the target
// and put in place by finish(); a write that fails stops the recording, not
// the program, and finish() reports it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "output/output_file.h"
#include "platform/backend.h"
#include "platform/failure.h"
#include "recorder/gif_encoder.h"

// What the recorder does when the encoder is behind by a whole queue of
// frames: a headless run waits for it, so that every frame is kept and the
// file is the same on every run; a real-time run never waits and merges
// frames until the queue has room.
enum class RecordingPace { keepEveryFrame, neverWait };

class GifRecorder final : public BackendWrapper {
public:
    GifRecorder(Backend& inner, OutputStream file, RecordingPace pace);
    // Without finish(), the file is dropped.
    ~GifRecorder() override;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    void present(const GraphicsScreen& screen) override;

    // Ends the recording at the back end's play time now, waits for the
    // encoder and puts the file in place; the failure that stopped the
    // recording, if one did.
    std::optional<Failure> finish();

    // Frames queued for the encoder at most: about 19 MB, over a second and
    // a half of frames at the default speed.
    static constexpr std::size_t queueLength = 64;
    static constexpr std::uint64_t formCheckInterval = 8;

private:
    struct Frame {
        std::unique_ptr<Picture> picture;
        int delay;  // hundredths
    };

    std::unique_ptr<Picture> spareOrNothing(bool wait);
    void hand(Frame frame);
    void encodeAll();
    void encode(Frame& frame);
    void stopEncoder(bool complete);

    RecordingPace pace_;

    // The program's side: the frame on show and when it began, in
    // hundredths of the play time.
    std::unique_ptr<Picture> onShow_;
    std::int64_t onShowSince_ = 0;

    // Between the two sides.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> queue_;
    std::vector<std::unique_ptr<Picture>> spare_;
    std::size_t pictures_ = 0;  // made so far, on either side
    bool stopping_ = false;
    bool complete_ = false;

    // The encoder's side.
    OutputStream file_;
    std::unique_ptr<Picture> written_;  // what a viewer shows after the frames written so far
    bool started_ = false;
    std::uint64_t framesSinceFormCheck_ = formCheckInterval;  // the first frame over another checks
    FrameForm smallerForm_ = FrameForm::asIs;
    std::optional<Failure> failure_;
    std::thread encoder_;
};
