// The point set: random and preset generation, moves and their bounds.
#include <gtest/gtest.h>

#include "core/main_loop.h"
#include "objects/presets.h"
#include "run_support.h"

namespace {
// After Down*3 the set has 14 slots: slot 0 is the anchor at the origin, and slots 1 to 13 hold
// random coordinates in [-2, 2).
TEST(RandomObject, FillsEverySlotInRangeWithAnchorAtOrigin) {
    const HeadlessRun run = runHeadless("Enter Down*3");
    const PointSet& p = run.points;
    ASSERT_EQ(p.x.size(), 14u);
    EXPECT_EQ(p.x[0], 0.0f);
    EXPECT_EQ(p.y[0], 0.0f);
    EXPECT_EQ(p.z[0], 0.0f);
    for (std::size_t i = 1; i <= 13; ++i) {
        for (const float v : {p.x[i], p.y[i], p.z[i]}) {
            EXPECT_GE(v, -2.0f);
            EXPECT_LT(v, 2.0f);
        }
    }
}

// Seed 42 run twice gives identical objects, and seed 43 gives a different one.
TEST(RandomObject, SameSeedSameObjectAndCoordinatesAreExactMultiples) {
    const HeadlessRun a = runHeadless("Enter", 42.0), b = runHeadless("Enter", 42.0), c = runHeadless("Enter", 43.0);
    EXPECT_EQ(a.points.x, b.points.x);
    EXPECT_EQ(a.points.z, b.points.z);
    EXPECT_NE(a.points.x, c.points.x);
    // 4r - 2 with r a multiple of 2^-24 is a multiple of 2^-22.
    for (const float v : a.points.y) EXPECT_EQ(v * 4194304.0f, std::nearbyint(v * 4194304.0f));
}

// replay is a copy of the generator taken before generation. Drawing three values per point from
// it reproduces the points only if each point's x, y and z are drawn together before the next
// point's.
TEST(RandomObject, DrawsXYZOfOnePointBeforeTheNext) {
    RandomSource random;
    seedRandom(random, 7.0);
    RandomSource replay = random;
    SceneState scene;
    PointSet points;
    sizePointSet(points, 13);
    generateObject(scene, points, random);
    for (std::size_t i = 1; i <= 13; ++i) {
        EXPECT_EQ(points.x[i], 4 * nextRandom(replay) - 2);
        EXPECT_EQ(points.y[i], 4 * nextRandom(replay) - 2);
        EXPECT_EQ(points.z[i], 4 * nextRandom(replay) - 2);
    }
}

TEST(Presets, LoadTheirRecordsExactly) {
    struct Case {
        float preset;
        int point;  // 1 to 13
        PresetPoint expected;
    };
    const Case cases[] = {
        {1, 1, {-1, -1, -1}}, {1, 13, {0, -1, -1}}, {2, 1, {2, 1, 0}},     {2, 3, {0, 2, -0.5f}},
        {2, 13, {2, 1, 0}},   {3, 1, {0, 1, -1}},   {3, 13, {0, 1, -1}},   {3, 8, {2, 0, 0}},
        {4, 7, {1, 1.29999995232f, 1}},             {4, 2, {1, 0, 0.60000002384f}},
        {4, 10, {1, 0.30000001192f, 0}},            {4, 3, {1, -0.5f, 0.6f}},
    };
    for (const Case& c : cases) {
        // point is 1-based in the table, so the preset record is point - 1.
        const PresetPoint got = loadPreset(c.preset)[static_cast<std::size_t>(c.point - 1)];
        EXPECT_FLOAT_BITS(c.expected.x, got.x) << "preset " << c.preset << " point " << c.point;
        EXPECT_FLOAT_BITS(c.expected.y, got.y) << "preset " << c.preset << " point " << c.point;
        EXPECT_FLOAT_BITS(c.expected.z, got.z) << "preset " << c.preset << " point " << c.point;
    }
    // Every record of preset 4 has x exactly 1.
    for (const PresetPoint& p : loadPreset(4)) EXPECT_EQ(p.x, 1.0f);
}

// Comparing whole vectors, slot 0 included, shows that loading preset 2 after preset 4 and two
// moves also puts the anchor back at the origin.
TEST(Presets, KeysLoadThemIntoSlotsOneToThirteenAndUndoMoves) {
    const HeadlessRun first = runHeadless("Enter 2");
    const HeadlessRun again = runHeadless("Enter 2 4 x y 2");
    EXPECT_EQ(first.points.x, again.points.x);
    EXPECT_EQ(first.points.y, again.points.y);
    EXPECT_EQ(first.points.z, again.points.z);
    const PresetPoints preset2 = loadPreset(2);
    for (std::size_t i = 1; i <= 13; ++i) EXPECT_EQ(first.points.y[i], preset2[i - 1].y);
    EXPECT_EQ(first.points.x[0], 0.0f);
}

// Each move adds or subtracts 0.1 in float, so error builds up: 30 moves reach 2.9999993 rather
// than 3, and 31 reach 3.0999992. A 32nd move in the same direction is refused. axis is a member
// pointer selecting which coordinate vector to check.
TEST(Moves, ThirtyOneStepsEachWayThenTheBoundHolds) {
    struct Case {
        const char* key;
        std::vector<float> PointSet::*axis;
        float anchorAfter31;
    };
    const Case cases[] = {
        {"x", &PointSet::x, 3.0999992f},
        {"w", &PointSet::x, -3.0999992f},
        {"y", &PointSet::y, 3.0999992f},
        {"t", &PointSet::y, -3.0999992f},
    };
    for (const Case& c : cases) {
        const HeadlessRun at30 = runHeadless(std::string("Enter ") + c.key + "*30");
        const HeadlessRun at31 = runHeadless(std::string("Enter ") + c.key + "*31");
        const HeadlessRun at32 = runHeadless(std::string("Enter ") + c.key + "*32");
        // The sign of anchorAfter31 chooses the expected value after 30 moves.
        EXPECT_FLOAT_BITS(c.anchorAfter31 > 0 ? 2.9999993f : -2.9999993f, (at30.points.*c.axis)[0]) << c.key;
        EXPECT_FLOAT_BITS(c.anchorAfter31, (at31.points.*c.axis)[0]) << c.key;
        EXPECT_EQ(at31.points.*c.axis, at32.points.*c.axis) << c.key << ": the 32nd move must do nothing";
        // Moves along x or y leave every z exactly as generated.
        EXPECT_EQ(at31.points.z, runHeadless("Enter").points.z) << c.key << " must not touch z";
    }
}

TEST(Moves, OppositeDirectionIsAlwaysTakenAtTheBound) {
    // At the bound, one move back takes 3.0999992 down to 2.9999993.
    const HeadlessRun run = runHeadless("Enter x*32 w");
    EXPECT_FLOAT_BITS(2.9999993f, run.points.x[0]);
}

TEST(Moves, ShiftHiddenPointsTooAndAGenerationResetsTheAnchor) {
    const HeadlessRun fresh = runHeadless("Enter Down*3");
    const HeadlessRun moved = runHeadless("Enter Down*3 x Up*10");
    // The move reaches slot 13 as well, adding exactly 0.1f to it.
    EXPECT_EQ(moved.points.x[13], fresh.points.x[13] + 0.1f);
    EXPECT_EQ(moved.scene.pointCount, 13.0f);
    // The second x*31 reaches 3.0999992 again only if F9 returned the anchor to 0; otherwise the
    // bound would stop it.
    const HeadlessRun regenerated = runHeadless("Enter x*31 F9 x*31");
    EXPECT_FLOAT_BITS(3.0999992f, regenerated.points.x[0]);
}
}  // namespace
