// The recorder end to end in-process: a headless run recorded, the GIF read
// back with giflib's own decoder and composed frame by frame as a viewer
// composes it, then compared with the frames the back end was handed. Also
// the encoder's changed area, and what happens to long frames and failed
// writes.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recorder/gif_recorder.h"
#include "run_support.h"
#include "stepped_clock_backend.h"

namespace {
struct Shown {
    Picture picture;
    std::int64_t hundredths;
};

// Rounds to the nearest hundredth by adding half a hundredth (5,000,000 ns) before the integer
// division; 25,000,500 ns gives (25,000,500 + 5,000,000) / 10,000,000 = 3, and 14,999,999 ns gives
// 1.
std::int64_t hundredthsOf(std::chrono::nanoseconds time) {
    return (time.count() + 5'000'000) / 10'000'000;
}

// Under the recorder: writes down each frame the back end is handed, with
// its play time.
class FrameLog final : public BackendWrapper {
public:
    using BackendWrapper::BackendWrapper;
    // Takes the wrapped back end's play time at the moment the frame is handed over, before
    // passing it on, so each entry carries the time the picture went on show.
    void present(const GraphicsScreen& screen) override {
        shown.push_back({screen.pixels, hundredthsOf(inner_.playTime())});
        BackendWrapper::present(screen);
    }
    std::vector<Shown> shown;
};

struct DecodedFrame {
    Picture picture;
    int delay;
};

struct Decoded {
    std::vector<DecodedFrame> frames;
    int width = 0, height = 0, colours = 0;
    bool loops = false;
};

// giflib input callback: UserData holds the string and the read offset; it copies at most what
// remains, advances the offset and returns the count, so near the end it returns fewer bytes than
// asked.
int readFromString(GifFileType* gif, GifByteType* bytes, int length) {
    auto* source = static_cast<std::pair<const std::string*, std::size_t>*>(gif->UserData);
    const std::size_t available = source->first->size() - source->second;
    const std::size_t count = std::min<std::size_t>(available, static_cast<std::size_t>(length));
    std::copy_n(source->first->data() + source->second, count, bytes);
    source->second += count;
    return static_cast<int>(count);
}

// Each image drawn over the canvas as the frames before left it, its
// transparent pixels leaving the canvas as it is.
Decoded decodeGif(const std::string& bytes) {
    // The source lives on this stack frame and the callback reads through it, so the handle is
    // closed before the function returns.
    std::pair<const std::string*, std::size_t> source{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, readFromString, &error);
    if (!gif) throw std::runtime_error("DGifOpen failed");
    // DGifSlurp reads every image at once; on failure the handle is closed first so it is released
    // before the throw.
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        throw std::runtime_error("the GIF does not decode");
    }
    Decoded decoded;
    decoded.width = gif->SWidth;
    decoded.height = gif->SHeight;
    decoded.colours = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
    // Looks for an application extension both among the file's own extension blocks and among
    // those saved with the first image, so either placement counts; only the function code is
    // checked, not the block's name.
    for (int i = 0; i < gif->ExtensionBlockCount; ++i) decoded.loops = decoded.loops || gif->ExtensionBlocks[i].Function == APPLICATION_EXT_FUNC_CODE;
    if (gif->ImageCount > 0)
        for (int i = 0; i < gif->SavedImages[0].ExtensionBlockCount; ++i)
            decoded.loops = decoded.loops || gif->SavedImages[0].ExtensionBlocks[i].Function == APPLICATION_EXT_FUNC_CODE;
    // One canvas, zeroed once and never cleared, so each decoded frame is everything drawn so far;
    // this matches the disposal check below, which expects no image to be undone.
    Picture canvas{};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << "image " << i;
        const GifImageDesc& where = image.ImageDesc;
        for (int y = 0; y < where.Height; ++y)
            for (int x = 0; x < where.Width; ++x) {
                // RasterBits covers only the image's own rectangle, row by row; a pixel equal to
                // the transparent index leaves the canvas as it was, and the others land at Left +
                // x, Top + y.
                const int pixel = image.RasterBits[y * where.Width + x];
                if (pixel != control.TransparentColor)
                    canvas[static_cast<std::size_t>((where.Top + y) * screenWidth + where.Left + x)] =
                        static_cast<ColourIndex>(pixel);
            }
        // The canvas is copied as composed up to this image, together with this image's delay.
        decoded.frames.push_back({canvas, control.DelayTime});
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

// A missing or unreadable file yields an empty string, which decodeGif then cannot decode.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
        char folder[] = "/tmp/pointspin-recorder-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        folder_ = folder;
        path_ = folder_ + "/run.gif";
    }
    // The file goes first because rmdir only removes an empty folder.
    void TearDown() override {
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
    }

    OutputStream openFile() { return takeValue(OutputStream::open(path_)); }

    std::string folder_;
    std::string path_;
};

// What the GIF should hold, by the recorder's rules: equal frames extend
// the one on show, one shown for under 2 hundredths gives way to the next
// (which keeps its start), the last lasts at least 2.
std::vector<DecodedFrame> expectedFrames(const std::vector<Shown>& shown, std::int64_t end) {
    // A picture equal to the last kept one is dropped; one arriving less than shortestFrameDelay
    // after the last kept start replaces that picture but keeps its start time. With kept at 10
    // and a new picture at 11, the 10 entry shows the new picture.
    std::vector<Shown> kept;
    for (const Shown& frame : shown) {
        if (!kept.empty() && kept.back().picture == frame.picture) continue;
        if (!kept.empty() && frame.hundredths - kept.back().hundredths < shortestFrameDelay)
            kept.back().picture = frame.picture;
        else
            kept.push_back(frame);
    }
    std::vector<DecodedFrame> frames;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Each delay runs to the next kept start, or to the run's end for the last frame, and is
        // raised to at least 2. Kept at 10 and 12 with end 13 give 2 and max(1, 2) = 2; only the
        // last delay can need that raise.
        const std::int64_t until = i + 1 < kept.size() ? kept[i + 1].hundredths : end;
        frames.push_back({kept[i].picture, static_cast<int>(std::max<std::int64_t>(until - kept[i].hundredths, 2))});
    }
    return frames;
}

TEST_F(RecorderTest, AHeadlessRunReadsBackFrameForFrameWithItsVirtualTiming) {
    const struct {
        const char* description;
        const char* keys;
    } cases[] = {
        {"the intro's blinks, then preset 3 turning at the default speed", "Idle*3 Enter 3 Idle*60"},
        {"every element and 13 points", "Enter Up*7 F3 F4 F5 Idle*40"},
        {"at the fastest speed most frames last under 2 hundredths and merge", "Enter l*10 Idle*300 m*4 Idle*20"},
        {"key passes take no time; a pause and the help screen", "Enter x*5 Idle*10 p Idle*3 y Esc Idle*2 Enter Idle*10"},
        {"a random object each pass of F9: every frame changes everything", "Enter F9*8 Idle*8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        HeadlessBackend headless(scriptOf(c.keys), 0);
        FrameLog log(headless);
        std::int64_t end = 0;
        {
            GifRecorder recorder(log, openFile(), RecordingPace::keepEveryFrame);
            runProgramOn(recorder, 1.0);
            end = hundredthsOf(headless.playTime());
            ASSERT_FALSE(recorder.finish());
        }
        const Decoded decoded = decodeGif(readFile(path_));
        EXPECT_EQ(decoded.width, screenWidth);
        EXPECT_EQ(decoded.height, screenHeight);
        EXPECT_EQ(decoded.colours, Colour::count);
        EXPECT_TRUE(decoded.loops);
        const std::vector<DecodedFrame> expected = expectedFrames(log.shown, end);
        ASSERT_EQ(decoded.frames.size(), expected.size());
        int total = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(decoded.frames[i].picture == expected[i].picture) << "frame " << i;
            EXPECT_EQ(decoded.frames[i].delay, expected[i].delay) << "frame " << i;
            EXPECT_GE(decoded.frames[i].delay, shortestFrameDelay) << "frame " << i;
            total += decoded.frames[i].delay;
        }
        // The delays add up to the run's virtual length, from the first
        // frame to the end, and the last frame's hold when it was shown for
        // under 2 hundredths.
        const std::int64_t length = end - log.shown.front().hundredths;
        const std::int64_t lastShown = length - (total - decoded.frames.back().delay);
        EXPECT_EQ(total, length + std::max<std::int64_t>(0, shortestFrameDelay - lastShown));
        EXPECT_TRUE(decoded.frames.back().picture == log.shown.back().picture) << "the GIF ends on the last picture";
    }
}

TEST_F(RecorderTest, ADefaultSpeedRunGivesFramesOfTwoAndThreeHundredths) {
    HeadlessBackend headless(scriptOf("Enter Idle*40"), 0);
    {
        GifRecorder recorder(headless, openFile(), RecordingPace::keepEveryFrame);
        runProgramOn(recorder, 1.0);
        ASSERT_FALSE(recorder.finish());
    }
    const Decoded decoded = decodeGif(readFile(path_));
    // The intro, from its first present (after the phase's first two clock
    // readings) to the object's first frame, then 40 passes of 25.0005 ms.
    ASSERT_EQ(decoded.frames.size(), 42u);
    EXPECT_EQ(decoded.frames[0].delay, 50);
    int turning = 0;
    // The first frame (the intro) and the last are left out; only the turning frames are summed.
    for (std::size_t i = 1; i + 1 < decoded.frames.size(); ++i) {
        EXPECT_TRUE(decoded.frames[i].delay == 2 || decoded.frames[i].delay == 3) << decoded.frames[i].delay;
        turning += decoded.frames[i].delay;
    }
    EXPECT_EQ(turning, 100) << "40 passes are a second";
}

GraphicsScreen screenFilled(ColourIndex colour) {
    GraphicsScreen screen;
    screen.pixels.fill(colour);
    return screen;
}

// A GIF delay is a 16-bit count of hundredths, at most 65535. 65536 cannot be 65535 + 1, since no
// piece may be under 2, so it becomes 65533 + 3; 140,000 is 65535 + 65535 + 8930.
TEST_F(RecorderTest, FramesLongerThanAGifDelayAreSplitWithoutLosingTime) {
    using std::chrono::seconds;
    const struct {
        const char* description;
        std::chrono::nanoseconds length;
        std::vector<int> delays;
    } cases[] = {
        {"exactly the longest delay", seconds(655) + std::chrono::milliseconds(350), {65535}},
        {"one hundredth more: no piece under 2", seconds(655) + std::chrono::milliseconds(360), {65533, 3}},
        {"over twice the longest", seconds(1400), {65535, 65535, 8930}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        SteppedClockBackend clocked;
        {
            GifRecorder recorder(clocked, openFile(), RecordingPace::keepEveryFrame);
            // The clock starts at its default, the length is set directly, and one more second
            // follows the red frame, which gives the trailing delay of 100.
            recorder.present(screenFilled(Colour::blue));
            clocked.now = c.length;
            recorder.present(screenFilled(Colour::red));
            clocked.now += seconds(1);
            ASSERT_FALSE(recorder.finish());
        }
        const Decoded decoded = decodeGif(readFile(path_));
        std::vector<int> delays;
        for (const DecodedFrame& frame : decoded.frames) delays.push_back(frame.delay);
        std::vector<int> expected = c.delays;
        expected.push_back(100);
        EXPECT_EQ(delays, expected);
        // Only the leading pieces are checked for blue; the last is the red frame.
        for (std::size_t i = 0; i + 2 < decoded.frames.size(); ++i)
            EXPECT_TRUE(decoded.frames[i].picture == screenFilled(Colour::blue).pixels);
        EXPECT_TRUE(decoded.frames.back().picture == screenFilled(Colour::red).pixels);
    }
}

TEST_F(RecorderTest, AFailedWriteStopsTheRecordingAndIsReported) {
    // /dev/full takes the file, as a device is written in place, and fails
    // every write.
    Result<OutputStream> full = OutputStream::open("/dev/full");
    ASSERT_FALSE(failureOf(full));
    HeadlessBackend headless(scriptOf("Enter Idle*20"), 0);
    GifRecorder recorder(headless, takeValue(std::move(full)), RecordingPace::keepEveryFrame);
    const ProgramRun run = runProgramOn(recorder, 1.0);
    // A failed write is held back until finish, so all 20 passes still run.
    EXPECT_EQ(run.platform->passes, 20u) << "the program runs on";
    const std::optional<Failure> failure = recorder.finish();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "cannot write /dev/full: No space left on device");
}

// The recorder is destroyed without finish. The path must not exist, and rmdir succeeding proves
// no temporary file is left beside it either; the folder is then remade so TearDown has one to
// remove.
TEST_F(RecorderTest, AnUnfinishedRecordingLeavesNoFile) {
    HeadlessBackend headless(scriptOf("Enter Idle*5"), 0);
    {
        GifRecorder recorder(headless, openFile(), RecordingPace::keepEveryFrame);
        runProgramOn(recorder, 1.0);
    }
    EXPECT_NE(access(path_.c_str(), F_OK), 0);
    EXPECT_EQ(rmdir(folder_.c_str()), 0) << "no temporary file left";
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
}

// The area is left, top, width and height in pixels: changes at columns 10 and 300 and rows 5 and
// 200 give width 300 - 10 + 1 = 291 and height 200 - 5 + 1 = 196.
TEST(GifEncoder, TheChangedAreaIsTheSmallestRectangleAroundEveryChange) {
    struct Change {
        int column, row;
    };
    const struct {
        const char* description;
        std::vector<Change> changes;
        FrameArea area;
    } cases[] = {
        {"nothing changed", {}, {}},
        {"the first pixel", {{0, 0}}, {0, 0, 1, 1}},
        {"the last pixel", {{639, 479}}, {639, 479, 1, 1}},
        {"two opposite corners: everything", {{0, 479}, {639, 0}}, {0, 0, 640, 480}},
        {"a pixel left of one lower down", {{10, 5}, {300, 200}}, {10, 5, 291, 196}},
        {"the leftmost change on the last row", {{400, 100}, {3, 101}, {500, 101}}, {3, 100, 498, 2}},
    };
    for (const auto& c : cases) {
        Picture before{};
        Picture after{};
        // Each listed change turns one pixel white over an all-zero picture; nothing else differs.
        for (const Change& change : c.changes) after[static_cast<std::size_t>(change.row * screenWidth + change.column)] = Colour::white;
        EXPECT_EQ(changedArea(before, after), c.area) << c.description;
    }
}

TEST(GifEncoder, AFrameThatChangesEveryColourIsDrawnWithoutTransparency) {
    // Every colour among the changed pixels leaves none to mark unchanged
    // ones: the frame is then the whole rectangle as it is.
    Picture before{};
    Picture after{};
    // Indices 1 to 15 repeat across the picture against an all-zero before, and pixel 0 goes from
    // white to black, so every changed pixel differs and colours 1 to 15 plus black all appear
    // among them.
    for (std::size_t i = 0; i < after.size(); ++i) after[i] = static_cast<ColourIndex>((i % 15) + 1);
    after[0] = Colour::black;
    before[0] = Colour::white;
    // The stream is assembled by hand: the header, a first frame with no previous picture, a
    // second frame measured against the first, then the trailer.
    const std::string stream =
        encodeGifStart() + encodeGifFrame(nullptr, before, 2).bytes + encodeGifFrame(&before, after, 2).bytes +
        std::string(gifTrailer);
    const Decoded decoded = decodeGif(stream);
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_TRUE(decoded.frames[0].picture == before);
    EXPECT_TRUE(decoded.frames[1].picture == after);
}
}  // namespace
