// Every range and invariant of the scene state and the point set, checked
// before every keyboard read while seeded random key streams drive the
// whole program: command keys, unknown keys, keys typed together, idle runs,
// pauses, help screens and Shift presses.
//
//   POINTSPIN_INVARIANT_PASSES  main-loop passes in all (default 1000000)
//   POINTSPIN_INVARIANT_SEED    seed of the first stream (default: random)
//
// A failure names the stream's seed and the pass; running again with that
// seed as POINTSPIN_INVARIANT_SEED replays the stream from its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "backends/headless/virtual_clock.h"
#include "render/view_transform.h"

namespace {
constexpr std::uint64_t defaultPasses = 1'000'000;
constexpr std::uint64_t passesPerStream = 100'000;
// Moves are allowed while the anchor is inside the limit, so the last one
// passes it by up to one step (plus the rounding of the sums).
constexpr float anchorBound = moveLimit + moveStep + 1e-4f;
// '*' and '/' are allowed while the size is inside its limits: one factor
// past them at most.
constexpr float pictureSizeLowest = pictureSizeMin / pictureSizeFactor;
constexpr float pictureSizeHighest = pictureSizeMax * pictureSizeFactor;

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 10);
}

bool whole(float value) {
    return std::nearbyint(value) == value;
}

bool toggle(float value) {
    return value == 0.0f || value == 1.0f;
}

// One point set differs from the other by a move: every slot of one axis
// shifted by one step in the same direction, from an anchor inside the limit,
// the other axis and z untouched.
bool isMove(const PointSet& before, const PointSet& after) {
    if (after.z != before.z) return false;
    const bool xMoved = after.x != before.x;
    const bool yMoved = after.y != before.y;
    if (xMoved == yMoved) return false;
    const std::vector<float>& from = xMoved ? before.x : before.y;
    const std::vector<float>& to = xMoved ? after.x : after.y;
    if (from.size() != to.size()) return false;
    for (const float direction : {1.0f, -1.0f}) {
        const bool allowed = direction > 0 ? from[0] < moveLimit : from[0] > -moveLimit;
        bool all = allowed;
        for (std::size_t i = 0; all && i < from.size(); ++i)
            all = to[i] == (direction > 0 ? from[i] + moveStep : from[i] - moveStep);
        if (all) return true;
    }
    return false;
}

struct KeyChoice {
    KeyCode key;
    int weight;
};

std::vector<KeyChoice> keyChoices() {
    std::vector<KeyChoice> choices;
    const auto add = [&](const KeyCode& key, int weight) { choices.push_back({key, weight}); };
    // The command keys, SPACE aside.
    for (const char* key : {".", "*", "/", "-", "+", "o", "m", "l", "x", "w", "y", "t"}) add(key, 10);
    // Fewer new objects, so that moves can reach their limits.
    for (const char* key : {"1", "2", "3", "4"}) add(key, 2);
    for (const unsigned char code : {ScanCode::right, ScanCode::left, ScanCode::up, ScanCode::down, ScanCode::f1,
                                     ScanCode::f2, ScanCode::f3, ScanCode::f4, ScanCode::f5})
        add(extendedKey(code), 10);
    add(extendedKey(ScanCode::f9), 2);
    add(extendedKey(ScanCode::f10), 4);
    add("p", 2);
    add(characterKey(AsciiKey::escape), 1);
    // Keys without a command.
    for (const char* key : {"X", "M", "T", "a", "z", "0", "5", "9", "=", "\x7f"}) add(key, 2);
    for (const char key : {AsciiKey::backspace, AsciiKey::tab, AsciiKey::enter}) add(characterKey(key), 2);
    for (const unsigned char code : {ScanCode::f6, ScanCode::f7, ScanCode::f8, ScanCode::f11, ScanCode::f12,
                                     ScanCode::home, ScanCode::end, ScanCode::pageUp, ScanCode::pageDown,
                                     ScanCode::insert, ScanCode::del})
        add(extendedKey(code), 2);
    add(extendedKey(0), 1);
    add(extendedKey(255), 1);
    return choices;
}

// How far the streams went, to show that they reach every limit.
struct Reach {
    float lowest[6] = {1e9f, 1e9f, 1e9f, 1e9f, 1e9f, 1e9f};
    float highest[6] = {-1e9f, -1e9f, -1e9f, -1e9f, -1e9f, -1e9f};
    std::uint64_t newObjects = 0;
    std::uint64_t automatic = 0;  // made in a pass without a key
    std::uint64_t moves = 0;

    void see(int index, float value) {
        lowest[index] = std::min(lowest[index], value);
        highest[index] = std::max(highest[index], value);
    }
};
constexpr const char* reachNames[6] = {"delayCount", "visionAngle", "pictureSize", "anchor x", "pointCount",
                                       "rotationStep"};

// What a stream asks of its runs: where it stands and how to report.
struct Stream {
    std::uint64_t seed;
    std::uint64_t passesWanted;
    std::uint64_t passesDone = 0;  // in earlier runs of this stream
    std::mt19937_64 random;
    Reach& reach;
    bool failed = false;
};

// Types the stream's random keys, and checks the program's records before
// every keyboard read. Ends the run when the stream has had its passes.
class RandomKeyBackend final : public Backend {
public:
    RandomKeyBackend(Stream& stream, const SceneState& scene, const PointSet& points, const Platform& platform)
        : stream_(stream), scene_(scene), points_(points), platform_(platform), choices_(keyChoices()) {
        std::vector<int> weights;
        for (const KeyChoice& choice : choices_) weights.push_back(choice.weight);
        pick_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
        clock_ = virtualClockAt(static_cast<std::int64_t>(stream_.random() % hundredthsPerDay));
    }

    void present(const GraphicsScreen&) override {}

    void collectKeys(KeyboardBuffer& keyboard) override {
        checkInvariants(keyboard);
        if (stream_.passesDone + platform_.passes >= stream_.passesWanted) throw RunEnded{0, "passes"};
        typeStep(keyboard);
    }

    void waitForKeyPress(KeyboardBuffer& keyboard) override {
        while (!typeStep(keyboard)) {
        }
    }

    float secondsSinceMidnight() override { return readVirtualClock(clock_); }

    void idleBetweenClockReadings(KeyboardBuffer&, float) override {}
    void waitIterations(std::uint32_t, KeyboardBuffer&) override {}
    std::chrono::nanoseconds playTime() const override { return {}; }

private:
    std::uint64_t chance() { return stream_.random() % 1000; }

    KeyCode randomKey() { return choices_[pick_(stream_.random)].key; }

    // One step of typing; returns whether anything was pressed (Shift too).
    bool typeStep(KeyboardBuffer& keyboard) {
        if (idleLeft_ > 0) {
            --idleLeft_;
            return false;
        }
        if (heldLeft_ > 0) {
            // A key held down: its repeats, one per step, drive it to its limit.
            --heldLeft_;
            typeKey(keyboard, heldKey_);
            return true;
        }
        const std::uint64_t roll = chance();
        bool pressed = true;
        if (roll < 350) {
            typeKey(keyboard, randomKey());
        } else if (roll < 380) {
            // Several keys at once, often more than the buffer holds.
            const std::uint64_t count = 2 + stream_.random() % 24;
            for (std::uint64_t i = 0; i < count; ++i) typeKey(keyboard, randomKey());
        } else if (roll < 395) {
            // A Shift press alone: no key, but it ends a pause.
        } else if (roll < 398) {
            // A long idle run: the object turns, automatic generation is due.
            idleLeft_ = stream_.random() % 3000;
            pressed = false;
        } else if (roll < 430) {
            heldKey_ = randomKey();
            heldLeft_ = stream_.random() % 80;
            typeKey(keyboard, heldKey_);
        } else if (roll < 431 && stream_.random() % 5 == 0) {
            // SPACE, rarely: the program ends and the stream starts it again.
            typeKey(keyboard, characterKey(AsciiKey::space));
        } else {
            pressed = false;
        }
        check(keyboard.waiting.size() <= KeyboardBuffer::capacity, "keyboard buffer above its capacity");
        return pressed;
    }

    void check(bool holds, const char* what) {
        if (holds) return;
        std::ostringstream message;
        const std::uint64_t pass = stream_.passesDone + platform_.passes;
        message << "invariant broken: " << what << "\n  seed " << stream_.seed << ", after pass " << pass
                << " (replay: POINTSPIN_INVARIANT_SEED=" << stream_.seed << " POINTSPIN_INVARIANT_PASSES=" << pass
                << ")"
                << "\n  key of the pass " << testing::PrintToString(scene_.keyPressed) << ", delayCount "
                << scene_.delayCount << ", visionAngle " << scene_.visionAngle << ", pictureSize "
                << scene_.pictureSize << ", rotationAngle " << scene_.rotationAngle << ", anchor "
                << points_.x[0] << "," << points_.y[0];
        ADD_FAILURE() << message.str();
        stream_.failed = true;
        throw RunEnded{1, "invariant"};
    }

    void checkInvariants(const KeyboardBuffer& keyboard) {
        check(keyboard.waiting.size() <= KeyboardBuffer::capacity, "keyboard buffer above its capacity");
        // The intro screen at start-up reads keys before the defaults exist.
        if (scene_.delayStep == 0.0f || points_.x.size() != 14) return;
        const SceneState& s = scene_;
        check(s.piValue == 4.0f * std::atan(1.0f), "piValue changed");
        check(s.windowHalfWidth == 320 && s.windowHalfHeight == 240, "logical window changed");
        check(s.turnsPerCycle == 3 && s.delayMax == 100000 && s.delayMin == 0 && s.delayStep == 5000,
              "a fixed field changed");
        check(whole(s.pointCount) && s.pointCount >= pointCountMin && s.pointCount <= pointCapacity,
              "pointCount outside 3..13 or not whole");
        check(whole(s.rotationStep) && s.rotationStep >= rotationStepMin && s.rotationStep <= rotationStepMax,
              "rotationStep outside 1..15 or not whole");
        check(s.delayCount >= s.delayMin && s.delayCount <= s.delayMax && std::fmod(s.delayCount, s.delayStep) == 0,
              "delayCount not a multiple of 5000 in 0..100000");
        check(s.visionAngle >= visionAngleMin && s.visionAngle <= visionAngleMax &&
                  std::fmod(s.visionAngle, visionAngleStep) == 0,
              "visionAngle not a multiple of 5 in -180..180");
        check(s.pictureSize > pictureSizeLowest && s.pictureSize < pictureSizeHighest,
              "pictureSize more than one step past its limits");
        check(whole(s.objectSelector) && s.objectSelector >= 0 && s.objectSelector <= 4, "objectSelector outside 0..4");
        for (const float t : {s.polylineToggle, s.radiiToggle, s.projectionToggle, s.projectionRadiiToggle,
                              s.zLinesToggle, s.axesToggle, s.autoGenerate})
            check(toggle(t), "a toggle other than 0 or 1");
        check(s.rotationDirection == 1 || s.rotationDirection == -1, "rotationDirection not +1 or -1");
        check(whole(s.rotationAngle) && std::fabs(s.rotationAngle) < 1080, "rotationAngle not whole or not below 1080");
        check(std::fabs(points_.x[0]) <= anchorBound && std::fabs(points_.y[0]) <= anchorBound,
              "anchor past the move bounds");
        stream_.reach.see(0, s.delayCount);
        stream_.reach.see(1, s.visionAngle);
        stream_.reach.see(2, s.pictureSize);
        stream_.reach.see(3, points_.x[0]);
        stream_.reach.see(4, s.pointCount);
        stream_.reach.see(5, s.rotationStep);
        if (seen_) {
            checkPoints();
            // Right after '+' or '-' (a key pass keeps the angle unless an
            // automatic generation took the pass instead).
            const bool visionKey = s.keyPressed == "+" || s.keyPressed == "-";
            if (visionKey && s.rotationAngle == previous_.rotationAngle) {
                SceneState fresh = s;
                computeVisionFactors(fresh);
                check(fresh.visionSinScaled == s.visionSinScaled && fresh.visionCosScaled == s.visionCosScaled,
                      "vision factors differ from a fresh computation after '+' or '-'");
            }
        }
        seen_ = true;
        previous_ = s;
        previousPoints_ = points_;
        previousRandom_ = platform_.random;
    }

    // Between two reads the points stay, move, or are made anew: z changes
    // only with a whole new object.
    void checkPoints() {
        if (points_.x == previousPoints_.x && points_.y == previousPoints_.y && points_.z == previousPoints_.z)
            return;
        if (isMove(previousPoints_, points_)) {
            ++stream_.reach.moves;
            return;
        }
        ++stream_.reach.newObjects;
        if (scene_.keyPressed.empty()) ++stream_.reach.automatic;
        PointSet fresh;
        sizePointSet(fresh, pointCapacity);
        RandomSource random = previousRandom_;
        generateObject(scene_, fresh, random);
        check(points_.z == fresh.z, "z changed other than by a new object");
        check(points_.x == fresh.x && points_.y == fresh.y, "points changed other than by a move or a new object");
    }

    Stream& stream_;
    const SceneState& scene_;
    const PointSet& points_;
    const Platform& platform_;
    std::vector<KeyChoice> choices_;
    std::discrete_distribution<std::size_t> pick_;
    VirtualClock clock_;
    std::uint64_t idleLeft_ = 0;
    KeyCode heldKey_;
    std::uint64_t heldLeft_ = 0;
    bool seen_ = false;
    SceneState previous_;
    PointSet previousPoints_;
    RandomSource previousRandom_;
};

// Runs the program again and again (SPACE ends a run) until the stream has
// had its passes; returns the number of runs.
int runStream(Stream& stream) {
    int runs = 0;
    while (!stream.failed && stream.passesDone < stream.passesWanted) {
        ProgramRun run;
        const double seed = static_cast<double>(stream.random() % 100000) / 8.0;
        RandomKeyBackend backend(stream, run.scene, run.points, *run.platform);
        runProgramOn(run, backend, seed);
        stream.passesDone += run.platform->passes;
        ++runs;
    }
    return runs;
}

TEST(Invariants, HoldUnderRandomKeyStreams) {
    const std::uint64_t passes = environmentNumber("POINTSPIN_INVARIANT_PASSES", defaultPasses);
    const std::uint64_t firstSeed = environmentNumber("POINTSPIN_INVARIANT_SEED", std::random_device{}());
    std::uint64_t done = 0;
    int runs = 0;
    Reach reach;
    for (std::uint64_t seed = firstSeed; done < passes; ++seed) {
        Stream stream{seed, std::min(passesPerStream, passes - done), 0, std::mt19937_64(seed), reach};
        runs += runStream(stream);
        done += stream.passesDone;
        if (stream.failed) return;
    }
    std::printf("%llu passes in %d runs, seeds from %llu; %llu moves, %llu new objects (%llu automatic)\n",
                static_cast<unsigned long long>(done), runs, static_cast<unsigned long long>(firstSeed),
                static_cast<unsigned long long>(reach.moves), static_cast<unsigned long long>(reach.newObjects),
                static_cast<unsigned long long>(reach.automatic));
    for (int i = 0; i < 6; ++i) std::printf("  %s %g to %g\n", reachNames[i], reach.lowest[i], reach.highest[i]);
    RecordProperty("passes", std::to_string(done));
    RecordProperty("firstSeed", std::to_string(firstSeed));
}
}  // namespace
