// What a frame and everything around it costs, each figure also given as a
// ratio to the floor: clearing the framebuffer with memset, measured in the
// same run.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "backends/browser/canvas_picture.h"
#include "backends/headless/headless_backend.h"
#include "backends/terminal/cell_encoder.h"
#include "backends/terminal/kitty_encoder.h"
#include "backends/terminal/picture_cells.h"
#include "backends/terminal/sixel_encoder.h"
#include "backends/terminal/terminal_backend.h"
#include "backends/terminal/terminal_picture.h"
#include "backends/window/picture_scaler.h"
#include "recorder/gif_encoder.h"
#include "recorder/gif_recorder.h"
#include "render/frame.h"
#include "stepped_clock_backend.h"

namespace {
constexpr const char* floorName = "floor/memset";

ProgramRun runScript(const std::string& keys, std::optional<double> seed = std::nullopt) {
    HeadlessBackend backend(std::get<KeyScript>(parseKeyScript(keys)), 0);
    return runProgramOn(backend, seed);
}

// A scene with every element and the axes on, 13 points, at an angle.
ProgramRun makeFullScene(float angle) {
    ProgramRun full = runScript("Enter Up*7 F3 F4 F5", 1.0);
    full.scene.rotationAngle = angle;
    return full;
}

void floorMemset(benchmark::State& state) {
    GraphicsScreen screen;
    for (auto _ : state) {
        std::memset(screen.pixels.data(), 0, screen.pixels.size());
        benchmark::DoNotOptimize(screen.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(floorMemset)->Name(floorName);

void frameAllElements(benchmark::State& state) {
    ProgramRun full = makeFullScene(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        drawFrame(full.scene, full.points, full.platform->screen);
        benchmark::DoNotOptimize(full.platform->screen.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frameAllElements)->Name("drawFrame/13points/angle")->Arg(0)->Arg(37)->Arg(90)->Arg(211);

// Presenting: the framebuffer expanded through the palette and scaled into
// a 32-bit surface, exactly as the window does it. "full" writes the whole
// picture (a new window, a resize, an exposure); "turn" writes what a
// one-degree turn changed, looking only inside the ink of the picture shown
// and of the next one, which is what every pass at the default speed costs.
// "cold" does the same with every cache emptied before each present, as a
// present finds them after the pass's sleep on a busy machine.
struct TwoPictures {
    GraphicsScreen before;
    GraphicsScreen after;
};

std::unique_ptr<TwoPictures> oneDegreeApart(float angle) {
    auto pictures = std::make_unique<TwoPictures>();
    ProgramRun full = makeFullScene(angle);
    drawFrame(full.scene, full.points, full.platform->screen);
    pictures->before = full.platform->screen;
    full.scene.rotationAngle = angle + 1.0f;
    drawFrame(full.scene, full.points, full.platform->screen);
    pictures->after = full.platform->screen;
    return pictures;
}

SurfaceColours rgbColours() {
    SurfaceColours colours{};
    for (std::size_t i = 0; i < vgaPalette.size(); ++i)
        colours[i] = std::uint32_t{vgaPalette[i].red} << 16 | std::uint32_t{vgaPalette[i].green} << 8 | vgaPalette[i].blue;
    return colours;
}

// A surface with the picture on it, and what the window keeps beside it:
// the framebuffer it shows and that framebuffer's ink.
struct Presenter {
    PictureLayout layout;
    std::vector<std::uint32_t> surface;
    SurfaceColours colours = rgbColours();
    std::unique_ptr<std::array<ColourIndex, screenWidth * screenHeight>> shown =
        std::make_unique<std::array<ColourIndex, screenWidth * screenHeight>>();
    PixelRect shownInk = wholeScreen;

    Presenter(int width, int height)
        : layout(layOutPicture(width, height)), surface(static_cast<std::size_t>(width) * height) {}

    SurfacePixels target() { return SurfacePixels{surface.data(), layout.surfaceWidth * 4, 4}; }

    void presentWhole(const GraphicsScreen& screen) {
        expandPicture(layout, colours, screen.pixels, target());
        *shown = screen.pixels;
        shownInk = screen.ink;
    }

    void presentChanges(const GraphicsScreen& screen) {
        expandPicture(layout, colours, screen.pixels, target(), shown.get(), unite(shownInk, screen.ink));
        shownInk = screen.ink;
    }
};

// Reads twice what every cache holds (32 MB of L3 on the machines measured),
// so that nothing of a present's data is left in any of them.
void emptyCaches() {
    constexpr std::size_t evictionBytes = std::size_t{64} << 20;
    static const std::vector<std::uint64_t> eviction(evictionBytes / sizeof(std::uint64_t), 1);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < eviction.size(); i += 64 / sizeof(std::uint64_t)) sum += eviction[i];
    benchmark::DoNotOptimize(sum);
}

void present(benchmark::State& state, int width, int height, bool onlyChanges, bool cold) {
    Presenter presenter(width, height);
    const auto pictures = oneDegreeApart(37.0f);
    presenter.presentWhole(pictures->before);
    bool forth = true;
    for (auto _ : state) {
        const GraphicsScreen& next = forth ? pictures->after : pictures->before;
        if (cold) emptyCaches();
        const auto start = std::chrono::steady_clock::now();
        if (onlyChanges) presenter.presentChanges(next);
        else presenter.presentWhole(next);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(presenter.surface.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        forth = !forth;
    }
    state.counters["surfaceMegapixels"] = static_cast<double>(presenter.surface.size()) / 1e6;
}

void presentFull(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    present(state, screenWidth * scale, screenHeight * scale, false, false);
}
void presentTurn(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    present(state, screenWidth * scale, screenHeight * scale, true, false);
}
// Full screen on a 1920x1080 display: the picture at 2x, letterboxed.
constexpr int fullHdWidth = 1920, fullHdHeight = 1080;
void presentTurnFullHd(benchmark::State& state) {
    present(state, fullHdWidth, fullHdHeight, true, false);
}
void presentTurnFullHdCold(benchmark::State& state) {
    present(state, fullHdWidth, fullHdHeight, true, true);
}
BENCHMARK(presentFull)->Name("present/full/scale")->Arg(1)->Arg(2)->Arg(3)->UseManualTime();
BENCHMARK(presentTurn)->Name("present/turn/scale")->Arg(1)->Arg(2)->Arg(3)->UseManualTime();
BENCHMARK(presentTurnFullHd)->Name("present/turn/1920x1080")->UseManualTime();
BENCHMARK(presentTurnFullHdCold)->Name("present/turn/1920x1080/cold")->UseManualTime()->Iterations(200);

// The web page's share of a pass at the default speed: the RGBA rows of a
// one-degree turn for the canvas (the browser's own drawing of them is not
// here: tools/web-figures measures the page whole).
void canvasTurn(benchmark::State& state) {
    const std::unique_ptr<TwoPictures> pictures = oneDegreeApart(37.0f);
    auto canvas = std::make_unique<CanvasPicture>();
    updateCanvasPicture(*canvas, pictures->before.pixels);
    bool forth = true;
    int rows = 0;
    for (auto _ : state) {
        const RowBand band = updateCanvasPicture(*canvas, (forth ? pictures->after : pictures->before).pixels);
        rows = band.last - band.first;
        benchmark::DoNotOptimize(canvas->rgba.data());
        benchmark::ClobberMemory();
        forth = !forth;
    }
    state.counters["rowsSent"] = rows;
}
BENCHMARK(canvasTurn)->Name("canvas/turn");

// The terminal: a whole turn of 360 one-degree steps of the full scene,
// as braille cells of one terminal size.
struct TerminalTurn {
    TerminalSize size;
    std::vector<std::vector<TerminalCell>> cells;  // one per degree
};

TerminalTurn terminalTurn(TerminalSize size) {
    TerminalTurn turn{size, {}};
    ProgramRun full = makeFullScene(0.0f);
    for (int degree = 0; degree < 360; ++degree) {
        full.scene.rotationAngle = static_cast<float>(degree);
        drawFrame(full.scene, full.points, full.platform->screen);
        turn.cells.push_back(composeCells(full.platform->screen, size));
    }
    return turn;
}

TerminalSize sizeOf(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A full repaint: the bytes that bring a cleared terminal to the picture.
void terminalRepaint(benchmark::State& state) {
    const TerminalSize size = sizeOf(state);
    ProgramRun full = makeFullScene(37.0f);
    drawFrame(full.scene, full.points, full.platform->screen);
    std::size_t bytes = 0;
    for (auto _ : state) {
        ShownCells shown;
        const std::string out = encodeFrame(full.platform->screen, size, ColourDepth::ansi16, shown);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// One-degree turns: bytes (min, median, max over the whole turn), bytes per
// changed cell, and the median turn as a share of a repaint; the time is
// that of encoding one turn from its cells.
void terminalTurns(benchmark::State& state) {
    const TerminalTurn turn = terminalTurn(sizeOf(state));
    std::vector<double> bytes, perCell, repaints, glyphShares;
    ShownCells shown;
    encodeChanges(turn.cells.back(), turn.size, ColourDepth::ansi16, shown);
    for (std::size_t degree = 0; degree < turn.cells.size(); ++degree) {
        const std::vector<TerminalCell>& previous = turn.cells[(degree + turn.cells.size() - 1) % turn.cells.size()];
        const std::vector<TerminalCell>& next = turn.cells[degree];
        // The glyphs alone: what any encoding that sends each changed cell's
        // character must send, against the same for a repaint.
        std::size_t changed = 0;
        double glyphsChanged = 0.0, glyphsShown = 0.0;
        for (std::size_t i = 0; i < next.size(); ++i) {
            const double length = next[i].glyph < 0x80 ? 1.0 : 3.0;  // ASCII blank or braille
            if (next[i] != previous[i]) ++changed, glyphsChanged += length;
            if (next[i].glyph != U' ') glyphsShown += length;
        }
        glyphShares.push_back(glyphsChanged / glyphsShown);
        const double sent = static_cast<double>(encodeChanges(next, turn.size, ColourDepth::ansi16, shown).size());
        ShownCells fresh;
        repaints.push_back(static_cast<double>(encodeChanges(next, turn.size, ColourDepth::ansi16, fresh).size()));
        bytes.push_back(sent);
        if (changed > 0) perCell.push_back(sent / static_cast<double>(changed));
    }
    std::size_t degree = 0;
    for (auto _ : state) {
        const std::string out = encodeChanges(turn.cells[degree], turn.size, ColourDepth::ansi16, shown);
        benchmark::DoNotOptimize(out.data());
        degree = (degree + 1) % turn.cells.size();
    }
    state.counters["bytesMin"] = *std::min_element(bytes.begin(), bytes.end());
    state.counters["bytesMedian"] = median(bytes);
    state.counters["bytesMax"] = *std::max_element(bytes.begin(), bytes.end());
    state.counters["perChangedCell"] = median(perCell);
    state.counters["perChangedCellMax"] = *std::max_element(perCell.begin(), perCell.end());
    state.counters["ofRepaint%"] = 100.0 * median(bytes) / median(repaints);
    state.counters["glyphsOfRepaint%"] = 100.0 * median(glyphShares);
}

// The whole terminal path of one pass: the frame, its cells, the bytes, as
// the back end has them made (encodeFrame, which reuses the last frame's
// cells).
void terminalPath(benchmark::State& state) {
    const TerminalSize size = sizeOf(state);
    ProgramRun full = makeFullScene(0.0f);
    ShownCells shown;
    int degree = 0;
    for (auto _ : state) {
        full.scene.rotationAngle = static_cast<float>(degree);
        drawFrame(full.scene, full.points, full.platform->screen);
        const std::string out = encodeFrame(full.platform->screen, size, ColourDepth::ansi16, shown);
        benchmark::DoNotOptimize(out.data());
        degree = (degree + 1) % 360;
    }
}

// The frame and its cells, without the bytes: the path's first two parts
// (the difference from terminal/path is the encoder's), with the vector
// scan of the pixels and with the portable one.
void terminalCells(benchmark::State& state, PixelScan scan) {
    const CellView view{sizeOf(state), {}, &brailleCells, {}, {}};
    ProgramRun full = makeFullScene(0.0f);
    const std::size_t count = static_cast<std::size_t>(view.size.columns) * static_cast<std::size_t>(view.size.rows);
    std::vector<TerminalCell> cells(count);
    int degree = 0;
    for (auto _ : state) {
        full.scene.rotationAngle = static_cast<float>(degree);
        drawFrame(full.scene, full.points, full.platform->screen);
        std::fill(cells.begin(), cells.end(), TerminalCell{});
        composeGraphicsCells(full.platform->screen, view, cells, scan);
        benchmark::DoNotOptimize(cells.data());
        degree = (degree + 1) % 360;
    }
}

void terminalSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"columns", "rows"})->Args({80, 24})->Args({160, 60})->Args({200, 70});
}
BENCHMARK(terminalRepaint)->Name("terminal/repaint")->Apply(terminalSizes);
BENCHMARK(terminalTurns)->Name("terminal/turn")->Apply(terminalSizes);
BENCHMARK(terminalPath)->Name("terminal/path")->Apply(terminalSizes);
BENCHMARK_CAPTURE(terminalCells, vector, PixelScan::vector)->Name("terminal/frameAndCells")->Apply(terminalSizes);
BENCHMARK_CAPTURE(terminalCells, portable, PixelScan::portable)
    ->Name("terminal/frameAndCells/portable")
    ->ArgNames({"columns", "rows"})
    ->Args({80, 24})
    ->Args({160, 60});

// The pixel protocols on the turning object: 360 one-degree frames of the
// default view of seed 1's object, each encoded whole as the terminal gets
// it, at 1x, 2x and 3x; bytes per frame (median and largest) and the time
// to encode one.
struct PixelTurn {
    std::vector<GraphicsScreen> frames;
};

const PixelTurn& pixelTurn() {
    static const PixelTurn turn = [] {
        PixelTurn made;
        ProgramRun run = runScript("Enter", 1.0);
        for (int degree = 0; degree < 360; ++degree) {
            run.scene.rotationAngle = static_cast<float>(degree);
            drawFrame(run.scene, run.points, run.platform->screen);
            made.frames.push_back(run.platform->screen);
        }
        return made;
    }();
    return turn;
}

template <typename Encode>
void pixelFrames(benchmark::State& state, Encode encode) {
    const PixelTurn& turn = pixelTurn();
    std::vector<double> bytes;
    for (const GraphicsScreen& frame : turn.frames) bytes.push_back(static_cast<double>(encode(frame).size()));
    std::size_t degree = 0;
    for (auto _ : state) {
        const std::string out = encode(turn.frames[degree]);
        benchmark::DoNotOptimize(out.data());
        degree = (degree + 1) % turn.frames.size();
    }
    state.counters["bytesMedian"] = median(bytes);
    state.counters["bytesMax"] = *std::max_element(bytes.begin(), bytes.end());
}

void kittyFrames(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    pixelFrames(state, [scale](const GraphicsScreen& frame) { return encodeKittyImage(frame, {scale, 0, 0, 0, 0}); });
}

void sixelFrames(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    pixelFrames(state, [scale](const GraphicsScreen& frame) {
        return encodeSixelImage(frame, {scale, 0, 0, screenWidth * scale, screenHeight * scale, 0, 0});
    });
}
BENCHMARK(kittyFrames)->Name("terminal/kitty/scale")->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(sixelFrames)->Name("terminal/sixel/scale")->Arg(1)->Arg(2)->Arg(3);

// The real terminal back end on a pty that is read as fast as it comes, at
// delay 0 ('l' ten times): what reaches the terminal in a second. The
// passes run as fast as they can; at most 60 frames a second are sent.
class PtyReader {
public:
    explicit PtyReader(int master) : master_(master), thread_([this] { read(); }) {}
    ~PtyReader() {
        stop_ = true;
        thread_.join();
    }
    std::size_t bytes() const { return bytes_; }
    std::size_t frames() const { return frames_; }

private:
    void read() {
        constexpr std::string_view frameStart = "\x1b[?2026h";
        std::string tail;
        char buffer[65536];
        while (!stop_) {
            pollfd input{master_, POLLIN, 0};
            if (poll(&input, 1, 10) <= 0) continue;
            const ssize_t count = ::read(master_, buffer, sizeof buffer);
            if (count <= 0) return;
            // Frames counted across reads: keep the end of the last one.
            std::string seen = tail;
            seen.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t at = seen.find(frameStart); at != std::string::npos; at = seen.find(frameStart, at + 1))
                ++frames_;
            tail = seen.substr(seen.size() - std::min(seen.size(), frameStart.size() - 1));
            bytes_ += static_cast<std::size_t>(count);
        }
    }

    int master_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> bytes_{0};
    std::atomic<std::size_t> frames_{0};
    std::thread thread_;
};

// Ends the run `measured` after the delay has reached 0, noting what the
// reader had then.
class DelayZeroRun final : public BackendWrapper {
public:
    DelayZeroRun(Backend& inner, const ProgramRun& run, const PtyReader& reader, std::chrono::duration<double> measured)
        : BackendWrapper(inner), run_(run), reader_(reader), measured_(measured) {}

    void collectKeys(KeyboardBuffer& keyboard) override {
        const auto now = std::chrono::steady_clock::now();
        if (!start_ && run_.scene.delayCount == 0.0f) {
            start_ = now;
            startBytes_ = reader_.bytes();
            startFrames_ = reader_.frames();
            startPasses_ = run_.platform->passes;
        }
        if (start_ && now - *start_ >= measured_) {
            seconds_ = std::chrono::duration<double>(now - *start_).count();
            bytes_ = reader_.bytes() - startBytes_;
            frames_ = reader_.frames() - startFrames_;
            passes_ = run_.platform->passes - startPasses_;
            throw RunEnded{0, "measured"};
        }
        BackendWrapper::collectKeys(keyboard);
    }

    double seconds_ = 0.0;
    std::size_t bytes_ = 0, frames_ = 0;
    std::uint64_t passes_ = 0;

private:
    const ProgramRun& run_;
    const PtyReader& reader_;
    std::chrono::duration<double> measured_;
    std::optional<std::chrono::steady_clock::time_point> start_;
    std::size_t startBytes_ = 0, startFrames_ = 0;
    std::uint64_t startPasses_ = 0;
};

void terminalAtDelayZero(benchmark::State& state) {
    constexpr std::chrono::seconds measured{2};
    const TerminalSize size = sizeOf(state);
    for (auto _ : state) {
        int master = -1, slave = -1;
        winsize window{static_cast<unsigned short>(size.rows), static_cast<unsigned short>(size.columns), 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &window) != 0) {
            state.SkipWithError("no pty");
            return;
        }
        {
            PtyReader reader(master);
            // Typed before the program starts: a key for the intro, then the
            // speed down to delay 0.
            std::string keys = "a";
            keys.append(10, 'l');
            if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
                state.SkipWithError("cannot type into the pty");
                return;
            }
            Result<std::unique_ptr<Backend>> opened =
                openTerminalBackendOn({}, {slave, slave}, TerminalSettings{&outputModeNamed("braille"), nullptr, false, ColourDepth::ansi16});
            if (failureOf(opened)) {
                state.SkipWithError(failureOf(opened)->message.c_str());
                return;
            }
            std::unique_ptr<Backend> terminal = takeValue(std::move(opened));
            ProgramRun run;
            DelayZeroRun timed(*terminal, run, reader, measured);
            runProgramOn(run, timed, 1.0);
            terminal.reset();
            state.SetIterationTime(timed.seconds_);
            state.counters["bytesPerSecond"] = static_cast<double>(timed.bytes_) / timed.seconds_;
            state.counters["framesPerSecond"] = static_cast<double>(timed.frames_) / timed.seconds_;
            state.counters["bytesPerFrame"] = static_cast<double>(timed.bytes_) / static_cast<double>(timed.frames_);
            state.counters["passesASecond"] = static_cast<double>(timed.passes_) / timed.seconds_;
        }
        close(slave);
        close(master);
    }
}
BENCHMARK(terminalAtDelayZero)
    ->Name("terminal/delay0")
    ->ArgNames({"columns", "rows"})
    ->Args({80, 24})
    ->Args({200, 70})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Whole headless passes: poll, turn, frame, with the default toggles.
constexpr int passesPerRun = 10000;

void headlessPasses(benchmark::State& state) {
    const std::string keys = "Enter Idle*" + std::to_string(passesPerRun);
    for (auto _ : state) {
        const ProgramRun run = runScript(keys);
        benchmark::DoNotOptimize(run.platform->passes);
    }
    state.SetItemsProcessed(state.iterations() * passesPerRun);
    state.counters["passesPerSecond"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * passesPerRun, benchmark::Counter::kIsRate);
}
BENCHMARK(headlessPasses)->Name("headless/10000passes")->Unit(benchmark::kMillisecond);

// Recording: 400 frames of a turning object, as the recorder writes them
// (on its own thread, trying both forms of a frame every eighth frame), the
// frames taken from a headless run and handed on 25 ms apart. CPU time per
// frame and bytes per frame, and the file's size.
constexpr int recordedFrames = 400;

// The frames the back end is handed once the object is shown.
class ObjectFrames final : public BackendWrapper {
public:
    using BackendWrapper::BackendWrapper;
    void present(const GraphicsScreen& screen) override {
        if (screen.graphicsDrawn) frames.push_back(screen.pixels);
        BackendWrapper::present(screen);
    }
    std::vector<Picture> frames;
};

std::vector<Picture> framesOf(const std::string& keys) {
    HeadlessBackend headless(std::get<KeyScript>(parseKeyScript(keys)), 0);
    ObjectFrames frames(headless);
    runProgramOn(frames, 1.0);
    return std::move(frames.frames);
}

void recordFrames(benchmark::State& state, const std::string& keys) {
    const std::vector<Picture> frames = framesOf(keys);
    const std::string path = "/tmp/pointspin-bench-" + std::to_string(getpid()) + ".gif";
    auto screen = std::make_unique<GraphicsScreen>();
    std::size_t bytes = 0;
    for (auto _ : state) {
        SteppedClockBackend clock;
        GifRecorder recorder(clock, std::get<OutputStream>(OutputStream::open(path)), RecordingPace::keepEveryFrame);
        for (const Picture& frame : frames) {
            screen->pixels = frame;
            recorder.present(*screen);
            clock.now += busyWaitIterationDuration * 50001;
        }
        if (recorder.finish()) state.SkipWithError("the recording was not written");
        struct stat written {};
        stat(path.c_str(), &written);
        bytes = static_cast<std::size_t>(written.st_size);
    }
    std::remove(path.c_str());
    const auto count = static_cast<double>(frames.size());
    state.counters["frames"] = count;
    state.counters["bytesPerFrame"] = static_cast<double>(bytes) / count;
    state.counters["fileMB"] = static_cast<double>(bytes) / 1e6;
    // Microseconds of CPU per frame, both threads: the iteration's process
    // CPU time over its frames (a figure the load of other programs does
    // not change much).
    state.counters["cpuUsPerFrame"] = benchmark::Counter(static_cast<double>(state.iterations()) * count / 1e6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::string turning = " Idle*" + std::to_string(recordedFrames - 1);
BENCHMARK_CAPTURE(recordFrames, defaultView, "Enter" + turning)
    ->Name("record/400frames/default")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(recordFrames, everyElement, "Enter F3 F4 F5" + turning)
    ->Name("record/400frames/everyElement")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(recordFrames, everyElement13, "Enter Up*7 F3 F4 F5" + turning)
    ->Name("record/400frames/everyElement13points")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One frame of the object in both forms, as every eighth frame is: the
// most a frame costs the encoder.
void encodeBothForms(benchmark::State& state) {
    const std::vector<Picture> frames = framesOf("Enter" + turning);
    std::size_t i = 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const EncodedFrame encoded = encodeGifFrame(&frames[i - 1], frames[i], 3);
        bytes += encoded.bytes.size();
        i = i + 1 < frames.size() ? i + 1 : 1;
    }
    state.counters["bytesPerFrame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(encodeBothForms)->Name("record/encode/bothForms/default");

// What a present costs the program's own thread while recording: the frame
// compared with the one on show and copied.
void recordPresentCopy(benchmark::State& state) {
    const std::vector<Picture> frames = framesOf("Enter Idle*2");
    Picture onShow = frames[0];
    for (auto _ : state) {
        const bool same = onShow == frames[1];
        benchmark::DoNotOptimize(same);
        onShow = frames[1];
        benchmark::DoNotOptimize(onShow.data());
        benchmark::ClobberMemory();
        onShow = frames[0];
    }
}
BENCHMARK(recordPresentCopy)->Name("record/present/compareAndCopy");

// The goals: a figure's time as a multiple of the floor, the time of 10^6
// headless passes, or a counter, at most the given value. A goal applies to
// every benchmark whose name starts with its prefix.
struct Goal {
    const char* prefix;
    enum Measure { ratio, millionPasses, counter } measure;
    const char* counterName;  // for counters
    double limit;
};

const Goal goals[] = {
    {"drawFrame/13points/", Goal::ratio, nullptr, 2.0},
    {"headless/pass", Goal::ratio, nullptr, 1.5},
    {"headless/pass", Goal::millionPasses, nullptr, 10.0},
    {"terminal/path/columns:80/rows:24", Goal::ratio, nullptr, 10.0},
    {"terminal/path/columns:160/rows:60", Goal::ratio, nullptr, 15.0},
    {"terminal/turn/", Goal::counter, "perChangedCell", 6.0},
};

// Prints what the console reporter prints, then a summary: every
// benchmark's time per iteration (the median when repeated) as a multiple of
// the floor's, with its counters; headless passes also per pass and as the
// time of 10^6 passes; and beside each figure that has a goal, the goal and
// whether it was met.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = run.run_name.str();
            // A repeated benchmark: its median replaces the repetitions.
            if (!median && medianSeen_.count(name)) continue;
            if (median) medianSeen_.insert(name);
            Row& row = rows_[name];
            row.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            row.counters.clear();
            for (const auto& [counter, value] : run.counters) {
                if (counter == "items_per_second" || counter == "passesPerSecond") continue;
                row.counters[counter] = static_cast<double>(value);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto floor = rows_.find(floorName);
        if (floor == rows_.end()) return;
        const double floorSeconds = floor->second.seconds;
        std::printf("\n%-42s %14s %9s  %-34s %s\n", "benchmark (medians)", "time", "x floor", "goal", "counters");
        for (const auto& [name, row] : rows_) {
            // A run of fixed length: its counters are the figures.
            if (name.starts_with("terminal/delay0")) {
                std::string notes;
                for (const auto& [counter, value] : row.counters) {
                    char text[64];
                    std::snprintf(text, sizeof text, " %s=%.4g", counter.c_str(), value);
                    notes += text;
                }
                std::printf("%-42s %14s %9s  %-34s%s\n", name.c_str(), "-", "-", "-", notes.c_str());
                continue;
            }
            printRow(name, row.seconds, row.seconds / floorSeconds, row.counters);
            if (name.starts_with("headless/")) {
                const double perPass = row.seconds / passesPerRun;
                printRow("headless/pass", perPass, perPass / floorSeconds, {{"10^6 passes (s)", perPass * 1e6}});
            }
        }
    }

private:
    struct Row {
        double seconds = 0.0;
        std::map<std::string, double> counters;
    };

    static void printRow(const std::string& name, double seconds, double ratio,
                         const std::map<std::string, double>& counters) {
        std::string judged;
        for (const Goal& goal : goals) {
            if (!name.starts_with(goal.prefix)) continue;
            double value = ratio;
            char text[64];
            if (goal.measure == Goal::ratio) {
                std::snprintf(text, sizeof text, "<= %.1fx", goal.limit);
            } else if (goal.measure == Goal::millionPasses) {
                value = seconds * 1e6;
                std::snprintf(text, sizeof text, "10^6 passes < %.0f s", goal.limit);
            } else {
                const auto found = counters.find(goal.counterName);
                if (found == counters.end()) continue;
                value = found->second;
                std::snprintf(text, sizeof text, "%s <= %.0f", goal.counterName, goal.limit);
            }
            const bool met = goal.measure == Goal::millionPasses ? value < goal.limit : value <= goal.limit;
            judged += std::string(judged.empty() ? "" : "; ") + text + (met ? " met" : " missed");
        }
        std::string notes;
        for (const auto& [counter, value] : counters) {
            char text[64];
            std::snprintf(text, sizeof text, " %s=%.4g", counter.c_str(), value);
            notes += text;
        }
        std::printf("%-42s %11.3f us %9.2f  %-34s%s\n", name.c_str(), seconds * 1e6, ratio,
                    judged.empty() ? "-" : judged.c_str(), notes.c_str());
    }

    std::map<std::string, Row> rows_;
    std::set<std::string> medianSeen_;
};
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
