// The results the program fixes to the last bit of single precision.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "core/main_loop.h"
#include "core/numbers.h"
#include "objects/presets.h"
#include "render/view_transform.h"
#include "run_support.h"

namespace {
SceneState defaultScene() {
    return runHeadless("Enter").scene;
}

TEST(Arithmetic, StartUpValuesAreExact) {
    const SceneState scene = defaultScene();
    // Compares bit patterns, so a pi that is off by one unit in the last place fails. 3.14159274f
    // is pi rounded to single precision, the value the Trigonometry test below also gets from 4 *
    // arctangentOf(1).
    EXPECT_EQ(std::bit_cast<std::uint32_t>(scene.piValue), std::bit_cast<std::uint32_t>(3.14159274f));
    // The scripted cases below end at angle 180 with a cosine factor of -100, so the factors are
    // on a scale of 100. That makes 50 and 86.6025390625 the float-rounded sine and cosine of a
    // 30-degree vision angle times 100.
    EXPECT_FLOAT_BITS(50.0f, scene.visionSinScaled);
    EXPECT_FLOAT_BITS(86.6025390625f, scene.visionCosScaled);
}

TEST(Arithmetic, FrameCoefficientsAtAngleZeroKeepPiResidue) {
    const SceneState scene = defaultScene();
    // At rotation angle 0, x maps to the window with the full scale of 100 and y with the sine
    // factor of 50.
    const FrameCoefficients c = computeFrameCoefficients(scene);
    EXPECT_FLOAT_BITS(100.0f, c.xToWindowX);
    EXPECT_FLOAT_BITS(0.0f, c.xToWindowY);
    // A term that is exactly zero in real arithmetic keeps a small residue because pi is rounded
    // to float. The tolerance pins it near -0.0000044, and the EXPECT_NE on the next line makes
    // sure nothing snaps it to zero.
    EXPECT_NEAR(c.yToWindowX, -0.0000044f, 0.0000001f);
    EXPECT_NE(c.yToWindowX, 0.0f);
    EXPECT_FLOAT_BITS(50.0f, c.yToWindowY);

    // A unit x point lands at window x 100 on the ground line. A unit z point does not move
    // sideways: it is lifted by the cosine factor, and its projection stays at y 0.
    const MappedPoint onX = mapPoint(1, 0, 0, c, scene.visionCosScaled);
    const MappedPoint onZ = mapPoint(0, 0, 1, c, scene.visionCosScaled);
    EXPECT_FLOAT_BITS(100.0f, onX.windowX);
    EXPECT_FLOAT_BITS(0.0f, onX.pointY);
    EXPECT_FLOAT_BITS(0.0f, onZ.windowX);
    EXPECT_FLOAT_BITS(86.6025390625f, onZ.pointY);
    EXPECT_FLOAT_BITS(0.0f, onZ.projectionY);
}

TEST(Arithmetic, RotationAngleIsNotReduced) {
    SceneState scene = defaultScene();
    // -90 and 270 are the same direction. They are compared with a tolerance, not by bits, because
    // the angle reaches the trigonometry unreduced: 270 degrees in radians rounds differently from
    // -90.
    scene.rotationAngle = -90.0f;
    const FrameCoefficients minus90 = computeFrameCoefficients(scene);
    scene.rotationAngle = 270.0f;
    const FrameCoefficients plus270 = computeFrameCoefficients(scene);
    EXPECT_NEAR(minus90.xToWindowY, plus270.xToWindowY, 1e-4f);
    EXPECT_NEAR(minus90.yToWindowX, plus270.yToWindowX, 1e-4f);
}

// One row of the scripted table. field is a pointer to member, so one test body can check any
// float of the scene, and the expected value is compared bit for bit.
struct ScriptedValueCase {
    const char* description;
    const char* keys;
    float SceneState::*field;
    float expected;
};

// Each limit is passed by one step: the test is made before the change.
const ScriptedValueCase scriptedValueCases[] = {
    {"13th '*' starts below 340 and overshoots", "Enter **13", &SceneState::pictureSize, 345.22723f},
    {"14th '*' changes nothing", "Enter **14", &SceneState::pictureSize, 345.22723f},
    {"'*' rescales the sine factor in place", "Enter **13", &SceneState::visionSinScaled, 172.61362f},
    {"25th '/' starts above 10 and undershoots", "Enter /*25", &SceneState::pictureSize, 9.229593f},
    {"26th '/' changes nothing", "Enter /*26", &SceneState::pictureSize, 9.229593f},
    {"'+' stops at 180", "Enter +*31", &SceneState::visionAngle, 180.0f},
    {"'+' at 180 still recomputes: z drawn downward", "Enter +*31", &SceneState::visionCosScaled, -100.0f},
    {"'+' at 180 leaves the pi residue in the sine", "Enter +*31", &SceneState::visionSinScaled, -8.742278e-06f},
    {"'-' stops at -180", "Enter -*43", &SceneState::visionAngle, -180.0f},
    {"'m' stops at 100000", "Enter m*11", &SceneState::delayCount, 100000.0f},
    {"'l' stops at 0", "Enter l*11", &SceneState::delayCount, 0.0f},
    {"Right stops at 15", "Enter Right*15", &SceneState::rotationStep, 15.0f},
    {"Left stops at 1", "Enter Right*3 Left*5", &SceneState::rotationStep, 1.0f},
    {"Up stops at 13", "Enter Up*8", &SceneState::pointCount, 13.0f},
    {"Down stops at 3", "Enter Down*4", &SceneState::pointCount, 3.0f},
    {"1080 turns bring the angle back to 0", "Enter Idle*1080", &SceneState::rotationAngle, 0.0f},
    {"1079 turns", "Enter Idle*1079", &SceneState::rotationAngle, 1079.0f},
    {"'.' runs the angle negative", "Enter . Idle*1079", &SceneState::rotationAngle, -1079.0f},
    {"and back to 0 at -1080", "Enter . Idle*1080", &SceneState::rotationAngle, 0.0f},
    {"step 15 wraps through 1080", "Enter Right*14 Idle*73", &SceneState::rotationAngle, 15.0f},
};

// Names each case by its script in test listings.
void PrintTo(const ScriptedValueCase& c, std::ostream* out) {
    *out << c.description;
}

class ScriptedValue : public testing::TestWithParam<ScriptedValueCase> {};

// Each case replays its whole script from a fresh start. For example, "Enter Right*14 Idle*73"
// raises the step from 1 to 15, and 73 turns of 15 make 1095, whose remainder past 1080 (three
// turns of 360) is 15.
TEST_P(ScriptedValue, EndsExactly) {
    const ScriptedValueCase& c = GetParam();
    const HeadlessRun run = runHeadless(c.keys);
    EXPECT_FLOAT_BITS(c.expected, run.scene.*c.field) << c.description << " [" << c.keys << "]";
}

// ValuesIn makes one test per table row. The PrintTo above gives each row its description in test
// listings.
INSTANTIATE_TEST_SUITE_P(Commands, ScriptedValue, testing::ValuesIn(scriptedValueCases));

// '*' multiplies the vision factors where they stand, while '+' followed by '-' moves the angle
// away and back, which recomputes them from the angle. The recomputed factors must match
// computeVisionFactors bit for bit after every count of presses from 1 to 13.
TEST(Arithmetic, VisionKeysMakeRescaledFactorsFreshAgain) {
    int leftBehind = 0;
    for (int presses = 1; presses <= 13; ++presses) {
        const std::string enlarge = "Enter **" + std::to_string(presses);
        const HeadlessRun rescaled = runHeadless(enlarge);
        SceneState fresh = rescaled.scene;
        computeVisionFactors(fresh);
        // Counts the press counts for which the in-place rescale differs from a fresh computation.
        // The final check needs at least one, or the recompute would not be shown to matter.
        leftBehind += fresh.visionSinScaled != rescaled.scene.visionSinScaled ||
                      fresh.visionCosScaled != rescaled.scene.visionCosScaled;
        const HeadlessRun recomputed = runHeadless(enlarge + " + -");
        EXPECT_FLOAT_BITS(fresh.visionSinScaled, recomputed.scene.visionSinScaled) << presses;
        EXPECT_FLOAT_BITS(fresh.visionCosScaled, recomputed.scene.visionCosScaled) << presses;
    }
    EXPECT_GT(leftBehind, 0) << "'*' rescales in place and should leave rounding behind somewhere";
}

// advanceRotation adds direction times step, then keeps the remainder of 1080 (three turns),
// truncated toward zero. So 1070 + 15 = 1085 becomes 5, -1070 - 15 = -1085 becomes -5 with its
// sign kept, and 0 - 1 stays -1 rather than becoming 1079.
TEST(Arithmetic, AdvanceRotationRemainderTruncatesTowardZero) {
    struct Case {
        float angle, step, direction, expected;
    };
    const Case cases[] = {
        {1079, 1, 1, 0}, {-1079, 1, -1, 0}, {1070, 15, 1, 5}, {-1070, 15, -1, -5}, {0, 1, -1, -1}, {-1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SceneState scene;
        scene.turnsPerCycle = 3;
        scene.rotationAngle = c.angle;
        scene.rotationStep = c.step;
        scene.rotationDirection = c.direction;
        advanceRotation(scene);
        EXPECT_FLOAT_BITS(c.expected, scene.rotationAngle) << c.angle << " + " << c.direction * c.step;
    }
}

// Halves round to the even neighbour, so 2.5 gives 2 and -1.5 gives -2, not away from zero.
TEST(Arithmetic, RoundingTiesGoToEven) {
    EXPECT_EQ(roundToInt32(0.5f), 0);
    EXPECT_EQ(roundToInt32(1.5f), 2);
    EXPECT_EQ(roundToInt32(2.5f), 2);
    EXPECT_EQ(roundToInt32(-0.5f), 0);
    EXPECT_EQ(roundToInt32(-1.5f), -2);
    EXPECT_EQ(roundToInt32(13.0f), 13);
}

// The reference loop counts float increments while the counter is at most the delay. A delay d
// therefore takes d + 1 passes, and every whole number up to 100000 is exact in a float, so 50000
// gives 50001.
TEST(Arithmetic, BusyWaitCountsLikeTheFloatLoop) {
    for (float delay = 0.0f; delay <= 100000.0f; delay = delay + 5000.0f) {
        float counter = 0.0f;
        std::uint32_t iterations = 0;
        while (counter <= delay) {
            counter = counter + 1.0f;
            ++iterations;
        }
        EXPECT_EQ(busyWaitIterations(delay), iterations) << delay;
    }
    EXPECT_EQ(busyWaitIterations(50000.0f), 50001u);
}

// A pass is due when the angle is within one step of ±1080. At 1079 with step 1 the gap is 1 ≤ 1,
// so it is due; at 1078 the gap is 2, so it is not. At 1065 with step 15 the gap is 15, so it is
// due; at 1064 the gap is 16, so it is not. At 1078 with step 7 the gap is 2, so it is due; at
// 1071 the gap is 9, so it is not.
TEST(Arithmetic, AutoGenerationFiresWithinOneStepOfThreeTurns) {
    struct Case {
        float angle, step;
        bool due;
    };
    const Case cases[] = {{1079, 1, true}, {1078, 1, false}, {-1079, 1, true}, {1065, 15, true},
                          {1064, 15, false}, {1078, 7, true}, {1071, 7, false}};
    for (const Case& c : cases) {
        SceneState scene;
        scene.turnsPerCycle = 3;
        scene.autoGenerate = 1;
        scene.rotationAngle = c.angle;
        scene.rotationStep = c.step;
        EXPECT_EQ(autoGenerationDue(scene), c.due) << c.angle << " step " << c.step;
        // With automatic generation off, no angle is ever due.
        scene.autoGenerate = 0;
        EXPECT_FALSE(autoGenerationDue(scene));
    }
}
}  // namespace

// Sine and cosine are rounded once from double precision, so every C library
// gives the same single-precision result as long as the double result lies
// well away from a point half-way between two floats: a double routine
// accurate to within a unit of its last bit cannot then round the other
// way. Checked for every whole degree the program can reach, with a margin
// of 64 units of the last double bit.
TEST(Trigonometry, EveryWholeDegreeRoundsTheSameInEveryLibrary) {
    SceneState scene;
    // Pi is formed the same way the program forms it, so every angle below converts to radians
    // with the program's float pi.
    scene.piValue = 4.0f * arctangentOf(1.0f);
    EXPECT_EQ(scene.piValue, 3.14159274f);
    constexpr double margin = 64;
    int checked = 0;
    for (int degrees = -100000; degrees <= 100000; ++degrees) {
        const float radians = degreesToRadians(scene, static_cast<float>(degrees));
        for (const double exact : {std::sin(static_cast<double>(radians)), std::cos(static_cast<double>(radians))}) {
            const float rounded = static_cast<float>(exact);
            const double error = exact - rounded;
            // A float that holds the double exactly cannot sit near a rounding boundary, so it is
            // skipped and not counted.
            if (error == 0.0) continue;
            // neighbour is the float on the far side of the exact value. The midpoint between it
            // and rounded is the boundary where rounding would flip.
            const float neighbour = std::nextafter(rounded, error > 0 ? 2.0f : -2.0f);
            const double halfWay = (static_cast<double>(rounded) + neighbour) / 2;
            // lastBit is the spacing of doubles at exact, so the margin is 64 such units.
            const double lastBit = std::fabs(std::nextafter(exact, 2.0) - exact);
            ASSERT_GT(std::fabs(exact - halfWay), margin * lastBit) << degrees << " degrees";
            ++checked;
        }
    }
    // Two values for each of 200001 degrees give 400002 candidates. The bound ensures the exact
    // cases skipped are only a few.
    EXPECT_GT(checked, 390000);
}
