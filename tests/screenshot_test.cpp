// Screenshots: named by the local time, written whole, never replacing an
// earlier shot of the same second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "output/output_file.h"
#include "output/screenshot.h"
#include "run_support.h"

namespace {
// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(Screenshot, ShotsOfOneSecondGetNamesOfTheirOwnAndThePngOfTheScreen) {
    // With TZ fixed to UTC, the local time of `when` matches the stamp in the expected names on
    // any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    char folder[] = "/tmp/pointspin-shots-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so folder then holds the created directory's path.
    ASSERT_TRUE(mkdtemp(folder));
    const HeadlessRun run = runHeadless("Enter 3 Idle*10");
    const std::time_t when = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
    const std::string taken = std::string(folder) + "/pointspin-20231114-221320.png";
    // Taking the plain name first forces both saves below onto suffixed names.
    std::ofstream(taken) << "an earlier shot";
    // Each save in the same second takes the next free suffix: -2 beside the planted file, then
    // -3.
    for (const char* name : {"pointspin-20231114-221320-2.png", "pointspin-20231114-221320-3.png"}) {
        const Result<std::string> saved = saveScreenshot(run.platform->screen, folder, when);
        ASSERT_FALSE(failureOf(saved)) << failureOf(saved)->message;
        EXPECT_EQ(std::get<std::string>(saved), std::string(folder) + "/" + name);
        EXPECT_EQ(readFile(std::get<std::string>(saved)), encodeScreenPng(run.platform->screen));
    }
    // The planted shot keeps its contents, so no save replaced it.
    EXPECT_EQ(readFile(taken), "an earlier shot");
    for (const char* name : {"pointspin-20231114-221320.png", "pointspin-20231114-221320-2.png",
                             "pointspin-20231114-221320-3.png"})
        EXPECT_EQ(unlink((std::string(folder) + "/" + name).c_str()), 0) << name;
    // rmdir fails on a non-empty directory, so success shows nothing beyond the three shots was
    // left behind.
    EXPECT_EQ(rmdir(folder), 0) << "no temporary file left";

    // A missing folder fails with a message naming the folder and the system's error text.
    const Result<std::string> nowhere = saveScreenshot(run.platform->screen, "/nonexistent/shots", when);
    ASSERT_TRUE(failureOf(nowhere));
    EXPECT_EQ(failureOf(nowhere)->message, "cannot save a screenshot in /nonexistent/shots: No such file or directory");
}
}  // namespace
