// What a frame and everything around it costs, each figure also given as a
// ratio to the floor: clearing the framebuffer with memset, measured in the
// same run.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "backends/terminal/terminal_picture.h"
#include "backends/window/picture_scaler.h"
#include "render/frame.h"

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
// picture (a new window, a resize, an exposure); "turn" writes only what a
// one-degree turn changed, which is what every pass at the default speed
// costs.
struct TwoPictures {
    GraphicsScreen before;
    GraphicsScreen after;
};

TwoPictures oneDegreeApart(float angle) {
    TwoPictures pictures;
    ProgramRun full = makeFullScene(angle);
    drawFrame(full.scene, full.points, pictures.before);
    full.scene.rotationAngle = angle + 1.0f;
    drawFrame(full.scene, full.points, pictures.after);
    return pictures;
}

SurfaceColours rgbColours() {
    SurfaceColours colours{};
    for (std::size_t i = 0; i < vgaPalette.size(); ++i)
        colours[i] = std::uint32_t{vgaPalette[i].red} << 16 | std::uint32_t{vgaPalette[i].green} << 8 | vgaPalette[i].blue;
    return colours;
}

void present(benchmark::State& state, bool onlyChanges) {
    const int scale = static_cast<int>(state.range(0));
    const PictureLayout layout = layOutPicture(screenWidth * scale, screenHeight * scale);
    std::vector<std::uint32_t> surface(static_cast<std::size_t>(layout.surfaceWidth) * layout.surfaceHeight);
    const SurfacePixels target{surface.data(), layout.surfaceWidth * 4, 4};
    const SurfaceColours colours = rgbColours();
    const auto pictures = std::make_unique<TwoPictures>(oneDegreeApart(37.0f));
    expandPicture(layout, colours, pictures->before.pixels, target);
    bool forth = true;
    for (auto _ : state) {
        const GraphicsScreen& next = forth ? pictures->after : pictures->before;
        const GraphicsScreen& shown = forth ? pictures->before : pictures->after;
        expandPicture(layout, colours, next.pixels, target, onlyChanges ? &shown.pixels : nullptr);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
        forth = !forth;
    }
    state.counters["surfaceMegapixels"] = static_cast<double>(surface.size()) / 1e6;
}

void presentFull(benchmark::State& state) {
    present(state, false);
}
void presentTurn(benchmark::State& state) {
    present(state, true);
}
BENCHMARK(presentFull)->Name("present/full/scale")->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(presentTurn)->Name("present/turn/scale")->Arg(1)->Arg(2)->Arg(3);

// The web page's share of a pass at the default speed: the RGBA rows of a
// one-degree turn for the canvas (the browser's own drawing of them is not
// here: tools/web-figures measures the page whole).
void canvasTurn(benchmark::State& state) {
    const auto pictures = std::make_unique<TwoPictures>(oneDegreeApart(37.0f));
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

// The whole terminal path of one pass: the frame, its cells, the bytes.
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

void terminalSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"columns", "rows"})->Args({80, 24})->Args({160, 60})->Args({200, 70});
}
BENCHMARK(terminalRepaint)->Name("terminal/repaint")->Apply(terminalSizes);
BENCHMARK(terminalTurns)->Name("terminal/turn")->Apply(terminalSizes);
BENCHMARK(terminalPath)->Name("terminal/path")->Apply(terminalSizes);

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

// Prints what the console reporter prints, then a summary: every
// benchmark's time per iteration (the median when repeated) as a multiple of
// the floor's, with its byte counters; headless passes also per pass and as
// the time of 10^6 passes.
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
            row.notes.clear();
            for (const auto& [counter, value] : run.counters) {
                if (counter == "items_per_second" || counter == "passesPerSecond") continue;
                char text[64];
                std::snprintf(text, sizeof text, " %s=%.4g", counter.c_str(), static_cast<double>(value));
                row.notes += text;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto floor = rows_.find(floorName);
        if (floor == rows_.end()) return;
        const double floorSeconds = floor->second.seconds;
        std::printf("\n%-46s %14s %10s  %s\n", "benchmark (medians)", "time", "x floor", "counters");
        for (const auto& [name, row] : rows_) {
            std::printf("%-46s %11.3f us %10.2f %s\n", name.c_str(), row.seconds * 1e6, row.seconds / floorSeconds,
                        row.notes.c_str());
            if (name.starts_with("headless/")) {
                const double perPass = row.seconds / passesPerRun;
                std::printf("%-46s %11.3f us %10.2f  10^6 passes=%.2f s\n", "headless/pass", perPass * 1e6,
                            perPass / floorSeconds, perPass * 1e6);
            }
        }
    }

private:
    struct Row {
        double seconds = 0.0;
        std::string notes;
    };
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
