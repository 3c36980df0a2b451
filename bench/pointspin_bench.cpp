// What a frame and everything around it costs, each figure also given as a
// ratio to the floor: clearing the framebuffer with memset, measured in the
// same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/scene_state.h"
#include "core/startup.h"
#include "objects/point_set.h"
#include "platform/headless.h"
#include "render/frame.h"

namespace {
constexpr const char* floorName = "floor/memset";

// A scene with every element and the axes on, 13 points, at an angle.
struct FullScene {
    SceneState scene;
    PointSet points;
    std::unique_ptr<Platform> platform = std::make_unique<Platform>();
};

FullScene makeFullScene(float angle) {
    FullScene full;
    auto script = std::get<KeyScript>(parseKeyScript("Enter Up*7 F3 F4 F5"));
    HeadlessBackend backend(std::move(script), 0);
    full.platform->backend = &backend;
    full.platform->random.seedOverride = 1.0;
    try {
        runProgram(full.scene, full.points, *full.platform);
    } catch (const RunEnded&) {
    }
    full.platform->backend = nullptr;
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
    FullScene full = makeFullScene(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        drawFrame(full.scene, full.points, full.platform->screen);
        benchmark::DoNotOptimize(full.platform->screen.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frameAllElements)->Name("drawFrame/13points/angle")->Arg(0)->Arg(37)->Arg(90)->Arg(211);

// Whole headless passes: poll, turn, frame, with the default toggles.
void headlessPasses(benchmark::State& state) {
    constexpr int passesPerRun = 10000;
    for (auto _ : state) {
        auto script = std::get<KeyScript>(parseKeyScript("Enter Idle*" + std::to_string(passesPerRun)));
        HeadlessBackend backend(std::move(script), 0);
        auto platform = std::make_unique<Platform>();
        platform->backend = &backend;
        SceneState scene;
        PointSet points;
        try {
            runProgram(scene, points, *platform);
        } catch (const RunEnded&) {
        }
        benchmark::DoNotOptimize(platform->passes);
    }
    state.SetItemsProcessed(state.iterations() * passesPerRun);
    state.counters["passesPerSecond"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * passesPerRun, benchmark::Counter::kIsRate);
}
BENCHMARK(headlessPasses)->Name("headless/10000passes")->Unit(benchmark::kMillisecond);

// Prints what the console reporter prints, then every benchmark's time per
// iteration as a multiple of the floor's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            times_[run.benchmark_name()] = seconds;
            if (run.aggregate_name == "median" || medians_.count(run.run_name.str()) == 0)
                medians_[run.run_name.str()] = seconds;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto floor = medians_.find(floorName);
        if (floor == medians_.end()) return;
        std::printf("\n%-48s %14s %10s\n", "benchmark", "time", "x floor");
        for (const auto& [name, seconds] : medians_)
            std::printf("%-48s %11.3f us %10.2f\n", name.c_str(), seconds * 1e6, seconds / floor->second);
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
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
