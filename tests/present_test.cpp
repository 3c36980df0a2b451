// The present step of the back-end contract: a back end is handed each
// complete frame once, before the keys of the next pass are collected, and
// nothing while the picture stands still.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_support.h"

namespace {
// Wraps a back end and writes down, in order, what it was asked to do.
class CallLog final : public BackendWrapper {
public:
    using BackendWrapper::BackendWrapper;

    void present(const GraphicsScreen& screen) override {
        calls.push_back(screen.graphicsDrawn ? "frame" : "text");
        frames.push_back(screen.pixels);
        BackendWrapper::present(screen);
    }
    void collectKeys(KeyboardBuffer& keyboard) override {
        calls.push_back("keys");
        BackendWrapper::collectKeys(keyboard);
    }
    void waitForKeyPress(KeyboardBuffer& keyboard) override {
        calls.push_back("wait");
        BackendWrapper::waitForKeyPress(keyboard);
    }

    std::vector<std::string> calls;
    std::vector<std::array<ColourIndex, screenWidth * screenHeight>> frames;
};

struct LoggedRun {
    ProgramRun run;
    std::vector<std::string> mainLoopCalls;  // from the first picture of the object on
    std::vector<std::array<ColourIndex, screenWidth * screenHeight>> frames;
};

LoggedRun runLogged(const std::string& keys) {
    HeadlessBackend headless(scriptOf(keys), 0);
    CallLog log(headless);
    LoggedRun logged{runProgramOn(log, 1.0), {}, {}};
    auto first = std::find(log.calls.begin(), log.calls.end(), "frame");
    logged.mainLoopCalls.assign(first, log.calls.end());
    logged.frames = log.frames;
    return logged;
}

TEST(Present, EveryFrameOnceBeforeTheNextPassTakesItsKeys) {
    const LoggedRun logged = runLogged("Enter Idle*3");
    // The first frame, then one per pass; the last poll ends the script.
    const std::vector<std::string> expected = {"frame", "keys", "frame", "keys", "frame", "keys", "frame", "keys"};
    EXPECT_EQ(logged.mainLoopCalls, expected);
    // Turning frames all differ, and the last one shown is the final picture.
    for (std::size_t i = logged.frames.size() - 3; i < logged.frames.size(); ++i)
        EXPECT_NE(logged.frames[i], logged.frames[i - 1]) << i;
    EXPECT_EQ(logged.frames.back(), logged.run.platform->screen.pixels);
}

TEST(Present, APauseShowsNothingNewUntilItEnds) {
    const LoggedRun logged = runLogged("Enter p Idle*4 x");
    // 'p' pauses before its pass draws anything, so the wait shows nothing
    // new; the Idle steps type nothing; 'x' ends the pause and is dropped,
    // and only then does the pass draw its frame.
    const std::vector<std::string> expected = {"frame", "keys", "wait", "keys", "frame", "keys"};
    EXPECT_EQ(logged.mainLoopCalls, expected);
}

TEST(Present, TheIntroIsPresentedAsTextAtEachBlink) {
    HeadlessBackend headless(scriptOf("Idle*120 Enter"), 0);
    CallLog log(headless);
    runProgramOn(log, 1.0);
    const auto textFrames = std::count(log.calls.begin(), log.calls.end(), "text");
    // The prompt blinks every half second of the virtual clock; each poll of
    // the intro reads the clock 51 times, so each Idle step is one phase.
    EXPECT_GE(textFrames, 100);
    EXPECT_EQ(log.calls.back(), "keys");
}
}  // namespace
